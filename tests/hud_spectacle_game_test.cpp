// The spectacles and the kraken in the whole game: a giant cow 130 m off walks up, moos and
// throws a parked car at a stomp; a thunderstorm strikes with a flash and ends in a rainbow
// with its notice; a kraken asked for shakes the nearest cow and flings it. With
// QUILL_SHOT_DIR set the pictures are kept there: spectacle_giant_cow.png,
// spectacle_bolt.png and spectacle_rainbow.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "spectacle/spectacle.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/hud_game.h"
#include "support/picture.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/layout.h"

namespace {

// Pixels round `p` (clipped to the picture) that pass `test`.
template <typename Test>
int count_near(const eng::Screenshot& shot, glm::vec2 p, int half, Test&& test) {
    int n = 0;
    for (int y = std::max(int(p.y) - half, 0); y < std::min(int(p.y) + half, int(shot.height)); ++y)
        for (int x = std::max(int(p.x) - half, 0); x < std::min(int(p.x) + half, int(shot.width)); ++x) {
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            n += test(glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f);
        }
    return n;
}

using test::heard;

template <typename T>
std::vector<eng::Entity> all(eng::World& w) {
    std::vector<eng::Entity> out;
    w.query<eng::Entity, const T&>().each([&](eng::Entity e, const T&) { out.push_back(e); });
    return out;
}

TEST_F(HudGameGl, AGiantCowWalksUpMoosAndThrowsAParkedCarAtAStomp) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    game.draw_world(false);
    test::Heard<common::PlaySfx> sounds;
    game.each_frame = [&] { sounds.take(w); };
    const glm::vec3 me = game.player_position();
    // As the director sends one: 130 m off, walking at the player.
    const glm::vec3 dir(1.0f, 0.0f, 0.0f);
    const glm::vec3 from = me - 130.0f * dir;
    eng::Entity cow;
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        cow = spectacle::spawn_giant_cow(commands, *w.resource<props::PropAssets>(),
                                         *w.resource<worldgen::IslandLayout>(), from, dir);
        queue.apply(w);
    }
    // A parked car where the fourth stomp comes down.
    const glm::vec3 spot = from + (8.0f + 3.2f * 3.7f) * dir + glm::vec3(0.0f, 0.0f, 2.0f);
    const float ground = std::max(game.ground(spot.x, spot.z), 0.0f);
    const eng::Entity car = game.vehicle(vehicles::VehicleKind::BeigeSedan, {spot.x, ground, spot.z}, ground, 0.0f);
    game.seconds(1.0f);
    const glm::vec3 start = w.get<eng::GlobalTransform>(cow)->translation();
    EXPECT_NEAR(glm::distance(glm::vec2(start.x, start.z), glm::vec2(me.x, me.z)), 130.0f, 4.0f);

    float highest = 0.0f;
    for (int i = 0; i < 32 * 4; ++i) {
        game.frames(1);
        highest = std::max(highest, w.get<eng::LinearVelocity>(car)->value.y);
    }
    EXPECT_GT(highest, 6.0f) << "a stomp threw the car";
    const glm::vec3 now = w.get<eng::GlobalTransform>(cow)->translation();
    EXPECT_GT(glm::dot(now - start, dir), 3.2f * 3.5f) << "it walks at the player";
    EXPECT_TRUE(sounds.any([](const common::PlaySfx& s) { return s.sound == common::Sfx::Moo && s.volume == 2.5f; }));

    // Mid-stride, seen from its side: its hide fills the middle of the picture, where the
    // same view without it shows the land behind.
    const glm::vec3 body = now + glm::vec3(0.0f, 9.0f, 0.0f);
    game.look(body + glm::vec3(0.0f, 6.0f, 45.0f), body);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("spectacle_giant_cow");
    ASSERT_TRUE(shot);
    const std::optional<glm::vec2> centre = game.pixel_of(body);
    ASSERT_TRUE(centre);
    w.get_mut<eng::Visibility>(cow)->mode = eng::Visibility::Hidden;
    const std::optional<eng::Screenshot> behind = game.shot("spectacle_no_giant_cow");
    ASSERT_TRUE(behind);
    EXPECT_GT(test::mean_difference(*shot, *behind, *centre, 60), 0.1f) << "the cow stands there";
    w.despawn(cow);
}

TEST_F(HudGameGl, AThunderstormStrikesWithAFlashAndEndsInARainbow) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };
    w.resource_mut<sky::TimeOfDay>()->speed = 0.0f;
    w.resource_mut<sky::TimeOfDay>()->time = 0.45f;
    *w.resource_mut<spectacle::Storm>() = spectacle::Storm{70.0f, 4.0f, 0.0f, false};
    w.resource_mut<sky::Weather>()->rain_target = 1.0f;
    for (int i = 0; i < 32 * 5 && all<spectacle::Bolt>(w).empty(); ++i) game.frames(1);
    const std::vector<eng::Entity> bolts = all<spectacle::Bolt>(w);
    ASSERT_EQ(bolts.size(), 1u) << "the first bolt 4 s in";
    const glm::vec3 strike = w.get<eng::Transform>(bolts[0])->translation;

    // The bolt and the flash held for their picture, looked at from the side.
    w.resource_mut<spectacle::Storm>()->strike_timer = 100.0f;
    game.each_frame = [&] {
        notices.take(w);
        for (const eng::Entity b : all<spectacle::Bolt>(w)) w.get_mut<spectacle::Bolt>(b)->age = 0.0f;
        w.resource_mut<spectacle::Storm>()->flash = 1.0f;
    };
    const glm::vec3 mid = strike + glm::vec3(0.0f, 60.0f, 0.0f);
    game.look(mid + glm::vec3(0.0f, 10.0f, 140.0f), mid);
    game.frames(2);
    const std::optional<eng::Screenshot> lit = game.shot("spectacle_bolt");
    ASSERT_TRUE(lit);
    const auto white = [](glm::vec3 c) { return std::min({c.r, c.g, c.b}) > 0.85f; };
    // A point of the zigzag half way up.
    const std::vector<glm::vec3> zigzag = spectacle::bolt_points();
    const glm::vec3 kink = zigzag[zigzag.size() / 2];
    const std::optional<glm::vec2> on_bolt = game.pixel_of(strike + kink);
    ASSERT_TRUE(on_bolt);
    const int glowing = count_near(*lit, *on_bolt, 30, white);
    const glm::vec3 flashed = test::mean_colour(*lit, {0, 0}, {int(lit->width), int(lit->height)});
    game.each_frame = [&] { notices.take(w); };
    for (const eng::Entity b : all<spectacle::Bolt>(w)) w.despawn(b);
    w.resource_mut<spectacle::Storm>()->flash = 0.0f;
    const std::optional<eng::Screenshot> dark = game.shot("spectacle_no_bolt");
    ASSERT_TRUE(dark);
    EXPECT_GT(glowing, count_near(*dark, *on_bolt, 30, white) + 20) << "the bolt glows white";
    const glm::vec3 plain = test::mean_colour(*dark, {0, 0}, {int(dark->width), int(dark->height)});
    EXPECT_GT(flashed.r + flashed.g + flashed.b, plain.r + plain.g + plain.b + 0.3f) << "the screen flashes";

    // The rest of the storm cut short: the rain stops, then the rainbow rises with its notice.
    w.resource_mut<spectacle::Storm>()->remaining = 0.05f;
    game.frames(3);
    EXPECT_EQ(w.resource<sky::Weather>()->rain_target, 0.0f);
    const std::vector<eng::Entity> rainbows = all<spectacle::Rainbow>(w);
    ASSERT_EQ(rainbows.size(), 1u);
    game.seconds(10.0f);
    EXPECT_TRUE(heard(notices, "THE STORM HAS PASSED. HERE IS A RAINBOW. YOU'RE WELCOME."));
    const eng::Transform arc = *w.get<eng::Transform>(rainbows[0]);
    EXPECT_FLOAT_EQ(arc.scale.x, 1.0f) << "grown in";
    // Looking at the arc's top from the player's side of it.
    const glm::vec3 top = arc.translation + glm::vec3(0.0f, 294.0f, 0.0f);
    const glm::vec3 toward = glm::normalize(glm::vec3(arc.translation.x, 0.0f, arc.translation.z) -
                                            glm::vec3(game.player_position().x, 0.0f, game.player_position().z));
    game.look(top - 600.0f * toward + glm::vec3(0.0f, -100.0f, 0.0f), top);
    game.frames(2);
    const std::optional<eng::Screenshot> with = game.shot("spectacle_rainbow");
    ASSERT_TRUE(with);
    const std::optional<glm::vec2> band = game.pixel_of(top);
    ASSERT_TRUE(band);
    const glm::ivec2 p(*band);
    const glm::vec3 seen = test::mean_colour(*with, p - glm::ivec2(12), p + glm::ivec2(12));
    w.get_mut<eng::Visibility>(rainbows[0])->mode = eng::Visibility::Hidden;
    const std::optional<eng::Screenshot> without = game.shot("spectacle_no_rainbow");
    ASSERT_TRUE(without);
    const glm::vec3 sky = test::mean_colour(*without, p - glm::ivec2(12), p + glm::ivec2(12));
    EXPECT_GT(seen.r - sky.r, 0.04f) << "the red outer band adds to the sky";
    for (const eng::Entity r : rainbows) w.despawn(r);
}

TEST_F(HudGameGl, AKrakenAskedForShakesTheNearestCowAndFlingsIt) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    game.draw_world(false);
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };
    const glm::vec3 me = game.player_position();
    const glm::vec3 spot = me + glm::vec3(5.5f, 0.0f, 0.0f);
    eng::Entity cow;
    {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        cow = props::spawn_cow(commands, *w.resource<props::PropAssets>(),
                               {spot.x, std::max(game.ground(spot.x, spot.z), 0.0f) + 0.2f, spot.z}, 0.0f)
                  .id();
        queue.apply(w);
    }
    game.frames(4);
    w.resource_mut<glitches::Glitches>()->kraken_requested = true;
    game.frames(2);
    ASSERT_TRUE(w.get<glitches::KrakenGrip>(cow)) << "the nearest cow is taken";
    game.seconds(0.6f);
    EXPECT_TRUE(w.get<glitches::KrakenGrip>(cow)) << "shaken for most of a second";
    float highest = 0.0f;
    for (int i = 0; i < 24; ++i) {
        game.frames(1);
        highest = std::max(highest, w.get<eng::LinearVelocity>(cow)->value.y);
    }
    EXPECT_FALSE(w.get<glitches::KrakenGrip>(cow));
    EXPECT_GT(highest, 30.0f) << "flung high";
    EXPECT_TRUE(heard(notices, "THE KRAKEN STIRS"));
    w.despawn(cow);
}

}  // namespace
