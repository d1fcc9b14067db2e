// Halloween in the whole game on seed 1337, dated 31 October: the log names the pumpkins and
// the haunted house; at night the house shows its sign, purple light and bats; a pumpkin's
// face is plain at noon and glows at midnight; the door says BOO!, a punch breaks a pumpkin,
// a costumed walker asks for a treat and G pays it; and rockets burst over the big wheel.
// With QUILL_SHOT_DIR set the pictures are kept there: halloween_house_night.png,
// halloween_pumpkin_noon.png, halloween_pumpkin_midnight.png, halloween_street_night.png and
// fireworks_burst.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "fireworks/fireworks.h"
#include "halloween/halloween.h"
#include "hud/hud.h"
#include "landmark_sites/landmark_sites.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/game.h"

namespace {

using namespace std::chrono;
using test::Heard;

glm::vec3 mean_at(const eng::Screenshot& shot, glm::vec2 p, int half) {
    const glm::ivec2 c(p);
    return test::mean_colour(shot, c - glm::ivec2(half), c + glm::ivec2(half));
}

class HalloweenGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        log_ = std::make_unique<eng::LogCapture>();
        entry::Options options;
        options.date = 2026y / October / 31d;
        start(options);
        if (!started()) return;
        test::Game& game = shared_game();
        test::quiet_progress(game.world());
        test::empty_streets(game.world());
        test::software_shadows(game.app);
    }
    static void TearDownTestSuite() {
        GameSuite::TearDownTestSuite();
        log_.reset();
        halloween::SEASON_ON = false;
    }

protected:
    static std::unique_ptr<eng::LogCapture> log_;

    eng::World& w() { return shared_game().world(); }
    void at_time(float t) {
        sky::TimeOfDay& clock = *w().resource_mut<sky::TimeOfDay>();
        clock.time = t;
        clock.speed = 0.0f;
    }
    void teleport(glm::vec3 to) {
        const eng::Entity body = *w().resource<player::PlayerState>()->body;
        w().get_mut<eng::Transform>(body)->translation = to;
        if (eng::Position* p = w().get_mut<eng::Position>(body)) p->value = to;
        if (eng::LinearVelocity* v = w().get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    }
    template <typename T>
    std::vector<eng::Entity> all() {
        std::vector<eng::Entity> out;
        for (eng::Entity e : w().query<eng::Entity, eng::With<T>>()) out.push_back(e);
        return out;
    }
    std::optional<eng::Entity> named(std::string_view name) {
        for (const auto& [e, n] : w().query<eng::Entity, const eng::Name&>())
            if (n.text == name) return e;
        return std::nullopt;
    }
};

std::unique_ptr<eng::LogCapture> HalloweenGameGl::log_;

}  // namespace

TEST_F(HalloweenGameGl, TheHauntedHouseAtNightAndThePumpkinsFaces) {
    test::Game& game = shared_game();
    // The faces are read off the world's picture: no HUD piece may stand over one.
    w().resource_mut<hud::HudState>()->hidden = true;
    struct ShowHud {
        eng::World& w;
        ~ShowHud() { w.resource_mut<hud::HudState>()->hidden = false; }
    } show_hud{w()};
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, " pumpkins on the front steps; the haunted house in "));
    EXPECT_TRUE(halloween::SEASON_ON.load());
    const halloween::Halloween* season = w().resource<halloween::Halloween>();
    ASSERT_TRUE(season && season->haunted_house);
    EXPECT_TRUE(log_->contains(eng::LogLevel::Info, season->haunted_house->town + " at ["));

    // The house from out front at t 0.9: the sign, the purple light on the yard, the bats.
    at_time(0.9f);
    const std::optional<eng::Entity> sign = named("HAUNTED (PROBABLY)"), light = named("The haunted house's light");
    ASSERT_TRUE(sign && light);
    const glm::vec3 sign_at = w().get<eng::Transform>(*sign)->translation;
    const glm::vec3 light_at = w().get<eng::Transform>(*light)->translation;
    const glm::vec3 middle = w().get<halloween::HauntGhost>(all<halloween::HauntGhost>().at(0))->centre;
    glm::vec3 out = sign_at - middle;
    out.y = 0.0f;
    out = glm::normalize(out);
    game.look(sign_at + 9.0f * out + glm::vec3(0.0f, 3.5f, 0.0f), middle + glm::vec3(0.0f, 4.0f, 0.0f));
    game.frames(4);
    for (const eng::Entity b : all<halloween::Bat>()) EXPECT_EQ(w().get<eng::Visibility>(b)->mode, eng::Visibility::Inherited);
    const std::optional<eng::Screenshot> house = game.shot("halloween_house_night");
    ASSERT_TRUE(house);
    const std::optional<glm::vec2> board = game.pixel_of(sign_at + glm::vec3(0.0f, 1.45f, 0.0f));
    // The pavement a few metres out from under the light, where the glow is not burnt white.
    const std::optional<glm::vec2> yard = game.pixel_of(light_at - glm::vec3(0.0f, 2.5f, 0.0f) + 4.0f * out);
    ASSERT_TRUE(board && yard);
    const glm::vec3 lit = mean_at(*house, *yard, 6);
    EXPECT_GT(lit.b, lit.g * 1.3f) << "the yard under the light is purple";
    const glm::vec3 wood = mean_at(*house, *board, 3);
    EXPECT_GT(wood.r + wood.g + wood.b, 0.05f) << "the sign's board shows in the light";
    int bats_seen = 0;
    for (const eng::Entity b : all<halloween::Bat>()) {
        const std::optional<glm::vec2> px = game.pixel_of(w().get<eng::GlobalTransform>(b)->translation());
        if (!px || px->x < 4 || px->y < 4 || px->x > float(house->width) - 5 || px->y > float(house->height) - 5) continue;
        const glm::vec3 bat = mean_at(*house, *px, 1), round = mean_at(*house, *px + glm::vec2(0.0f, -14.0f), 2);
        if (bat.r + bat.g + bat.b < round.r + round.g + round.b - 0.01f) ++bats_seen;
    }
    EXPECT_GE(bats_seen, 1) << "a bat dark against the sky";

    // A pumpkin's face, well away from the house's purple light: plain at noon, glowing at midnight.
    const glm::vec3 me = game.player_position();
    std::optional<eng::Entity> near;
    for (const eng::Entity p : all<halloween::Pumpkin>()) {
        const glm::vec3 at = w().get<eng::Transform>(p)->translation;
        if (glm::distance(at, light_at) < 60.0f) continue;
        if (!near || glm::distance(at, me) < glm::distance(w().get<eng::Transform>(*near)->translation, me)) near = p;
    }
    ASSERT_TRUE(near);
    const eng::Transform pumpkin = *w().get<eng::Transform>(*near);
    const glm::vec3 looks = pumpkin.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 nose = pumpkin.translation + pumpkin.rotation * (pumpkin.scale * glm::vec3(0.0f, 0.255f, -0.345f));
    game.look(pumpkin.translation + 2.0f * looks + glm::vec3(0.0f, 0.7f, 0.0f), pumpkin.translation + glm::vec3(0.0f, 0.3f, 0.0f));
    // How much brighter the nose is than the orange beside it.
    const glm::vec3 cheek = pumpkin.translation + pumpkin.rotation * (pumpkin.scale * glm::vec3(0.2f, 0.2f, -0.27f));
    float glow[2] = {0.0f, 0.0f};
    for (const float t : {0.5f, 0.0f}) {
        at_time(t);
        game.frames(3);
        const std::optional<eng::Screenshot> shot = game.shot(t > 0.0f ? "halloween_pumpkin_noon" : "halloween_pumpkin_midnight");
        ASSERT_TRUE(shot);
        const std::optional<glm::vec2> px = game.pixel_of(nose), beside = game.pixel_of(cheek);
        ASSERT_TRUE(px && beside);
        const glm::vec3 face = mean_at(*shot, *px, 1), body = mean_at(*shot, *beside, 1);
        glow[t > 0.0f ? 0 : 1] = (face.r + face.g + face.b) - (body.r + body.g + body.b);
        if (t == 0.0f) {
            EXPECT_GT(face.r, 0.6f) << "an orange glow";
        }
    }
    EXPECT_GT(glow[1], 0.5f) << "the carved face glows at midnight";
    EXPECT_LT(glow[0], glow[1] - 0.3f) << "and not at noon";

    // Down the street at t 0.9 the neighbours' faces glow as well.
    at_time(0.9f);
    const glm::vec3 along = glm::normalize(glm::cross(looks, glm::vec3(0.0f, 1.0f, 0.0f)));
    game.look(pumpkin.translation + 6.0f * looks + glm::vec3(0.0f, 1.8f, 0.0f) - 4.0f * along,
              pumpkin.translation + 20.0f * along + glm::vec3(0.0f, 0.3f, 0.0f));
    game.frames(3);
    const std::optional<eng::Screenshot> street = game.shot("halloween_street_night");
    ASSERT_TRUE(street);
    int glowing = 0;
    for (const auto& [p, place] : w().query<const halloween::Pumpkin&, const eng::Transform&>()) {
        if (p.smashed != 0 || glm::distance(place.translation, pumpkin.translation) > 45.0f) continue;
        const auto at = [&](glm::vec3 local) { return place.translation + place.rotation * (place.scale * local); };
        const std::optional<glm::vec2> face = game.pixel_of(at({0.0f, 0.255f, -0.345f}));
        const std::optional<glm::vec2> side = game.pixel_of(at({0.2f, 0.2f, -0.27f}));
        if (!face || !side || face->x < 2 || face->y < 2 || face->x > float(street->width) - 3 ||
            face->y > float(street->height) - 3 || side->x < 2 || side->y < 2 || side->x > float(street->width) - 3 ||
            side->y > float(street->height) - 3)
            continue;
        const glm::vec3 f = mean_at(*street, *face, 1), b = mean_at(*street, *side, 1);
        if ((f.r + f.g + f.b) - (b.r + b.g + b.b) > 0.3f) ++glowing;
    }
    EXPECT_GE(glowing, 2) << "glowing faces along the street";
}

TEST_F(HalloweenGameGl, TheDoorScaresAPunchBreaksAndAWalkerAsksForATreat) {
    test::Game& game = shared_game();
    game.draw_world(false);
    Heard<feedback::Stamp> stamps;
    Heard<economy::Earn> earnings;
    Heard<common::Notify> notices;
    game.each_frame = [&] { stamps.take(w()), earnings.take(w()), notices.take(w()); };
    const glm::vec3 door = w().resource<halloween::Halloween>()->haunted_house->door;

    at_time(0.9f);
    teleport(door + glm::vec3(0.0f, 1.2f, 0.0f));
    game.frames(6);
    EXPECT_TRUE(stamps.any([](const feedback::Stamp& s) { return s.text == "BOO!"; }));
    EXPECT_EQ(w().resource<economy::Stats>()->haunted, 1u);

    std::optional<eng::Entity> whole;
    for (const auto& [e, p] : w().query<eng::Entity, const halloween::Pumpkin&>())
        if (p.smashed == 0) whole = e;
    ASSERT_TRUE(whole);
    const glm::vec3 at = w().get<eng::Transform>(*whole)->translation;
    teleport(at + glm::vec3(0.6f, 0.9f, 0.0f));
    game.frames(3);
    game.click(eng::MouseButton::Left);
    game.frames(3);
    EXPECT_TRUE(earnings.any([](const economy::Earn& e) { return e.reason == "PUMPKIN!"; }));
    EXPECT_EQ(w().get<halloween::Pumpkin>(*whole)->smashed, 1u);

    // 20:00: someone new comes out in costume, walks up, asks, and G pays.
    at_time(20.0f / 24.0f);
    const glm::vec3 me = game.player_position();
    std::optional<eng::Entity> asker;
    // The costume goes by the entity's index, which a despawned person hands on to the next:
    // the passed-over stay until one is dressed, so each try is a new index.
    std::vector<eng::Entity> plain;
    for (int tries = 0; tries < 12 && !asker; ++tries) {
        const float ground = game.ground(me.x + 8.0f, me.z);
        const eng::Entity e = game.person({me.x + 8.0f, ground, me.z}, 0.0f);
        npc::Pedestrian walk;
        walk.home = walk.target = {me.x + 8.0f, me.z};
        walk.roam_radius = 3.0f;
        w().insert(e, walk);
        game.frames(2);
        if (w().get<halloween::TrickOrTreater>(e))
            asker = e;
        else
            plain.push_back(e);
    }
    for (const eng::Entity e : plain) w().despawn(e);
    ASSERT_TRUE(asker) << "one in the costumes' two in five";
    for (int i = 0; i < 32 * 12 && w().get<halloween::TrickOrTreater>(*asker)->state < 2; ++i) game.frames(1);
    ASSERT_EQ(w().get<halloween::TrickOrTreater>(*asker)->state, 2u) << "walked up and asks";
    const std::int64_t money = w().resource<economy::Stats>()->money;
    game.tap(eng::KeyCode::KeyG);
    game.frames(3);
    EXPECT_TRUE(notices.any([](const common::Notify& n) { return n.text == "TREAT! -$3"; }));
    EXPECT_EQ(w().resource<economy::Stats>()->money, money - 3);
}

TEST_F(HalloweenGameGl, RocketsBurstOverTheWheelAtNight) {
    test::Game& game = shared_game();
    const landmarks::LandmarkSites& sites = *w().resource<landmarks::LandmarkSites>();
    const auto wheel = std::find_if(sites.sites.begin(), sites.sites.end(),
                                    [](const auto& s) { return s.kind == landmarks::LandmarkKind::FerrisWheel; });
    ASSERT_NE(wheel, sites.sites.end());
    at_time(0.9f);
    w().resource_mut<fireworks::Show>()->cooldown = 0.0f;
    const glm::vec3 c = wheel->position;
    game.look(c + glm::vec3(0.0f, 25.0f, 110.0f), c + glm::vec3(0.0f, 40.0f, 0.0f));
    game.draw_world(false);
    std::optional<glm::vec3> burst;
    for (int i = 0; i < 32 * 6 && !burst; ++i) {
        game.frames(1);
        for (const auto& [spark, place] : w().query<const fireworks::Spark&, const eng::Transform&>())
            if (spark.size > 0.8f) burst = place.translation;
    }
    ASSERT_TRUE(burst) << "a rocket burst within six seconds";
    game.draw_world(true);
    game.frames(16);
    std::vector<glm::vec3> sparks;
    for (const auto& [spark, place] : w().query<const fireworks::Spark&, const eng::Transform&>())
        if (spark.size > 0.8f) sparks.push_back(place.translation);
    const std::optional<eng::Screenshot> shot = game.shot("fireworks_burst");
    ASSERT_TRUE(shot);
    int bright = 0;
    for (const glm::vec3& s : sparks)
        if (const std::optional<glm::vec2> px = game.pixel_of(s);
            px && px->x >= 2 && px->y >= 2 && px->x < float(shot->width) - 3 && px->y < float(shot->height) - 3) {
            const glm::vec3 m = mean_at(*shot, *px, 1);
            if (std::max({m.r, m.g, m.b}) > 0.6f) ++bright;
        }
    EXPECT_GE(bright, 10) << "glowing sparks where the burst is";
    EXPECT_GT(burst->y, c.y + 30.0f) << "high over the wheel";
}
