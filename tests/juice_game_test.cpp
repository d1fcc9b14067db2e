// Game feel in the whole game, on a concrete deck raised over the spawn of seed 1337: the
// player's car driven at 140 km/h shows its speed lines, and into a wall it freezes the clock
// for a blink and stamps "KA-BLAM!"; a burning car explodes with a flash and throws itself and the people beside it;
// a blast that digs sinks the island's ground. With QUILL_SHOT_DIR set the pictures are kept
// there: juice_crash_before.png, juice_speed_lines.png, juice_crash_freeze.png, juice_crash_stamp.png,
// juice_blast_before.png, juice_blast_flash.png, juice_blast_after.png, juice_crater_before.png
// and juice_crater_after.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "characters/ragdoll.h"
#include "common/common.h"
#include "effects/blast.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "juice/juice.h"
#include "support/game.h"
#include "support/gl.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"

namespace {

namespace ui = eng::ui;
using vehicles::VehicleKind;

constexpr float kDeckLift = 25.0f;  // above the spawn's ground: clear of houses and trees
constexpr float kRunSpeed = 39.0f;  // m/s: 140 km/h, streaking, and a stamp short of the bigger one

std::string stamp_text(test::Game& game) {
    if (game.world().query<const juice::StampUi&>().count() == 0) return {};
    std::string shown;
    game.world().query<const ui::Text&>().each([&](const ui::Text& t) {
        if (t.text == "KA-BLAM!" || t.text == "SPECTACULAR") shown = t.text;
    });
    return shown;
}

// Coral card pixels in the middle band of the screen, where the stamps land.
int coral_pixels(const eng::Screenshot& shot) {
    int n = 0;
    for (std::uint32_t y = shot.height * 3 / 10; y < shot.height * 7 / 10; y += 2)
        for (std::uint32_t x = shot.width / 4; x < shot.width * 3 / 4; x += 2) {
            const std::size_t i = (std::size_t(y) * shot.width + x) * 4;
            n += shot.rgba[i] > 220 && shot.rgba[i + 1] > 70 && shot.rgba[i + 1] < 140 && shot.rgba[i + 2] > 50 &&
                 shot.rgba[i + 2] < 120;
        }
    return n;
}

// Around the middle of the picture, where the camera looks at the car.
float brightness(const eng::Screenshot& shot) {
    const glm::ivec2 size(int(shot.width), int(shot.height));
    const glm::vec3 c = test::mean_colour(shot, size * 2 / 5, size * 3 / 5);
    return c.r + c.g + c.b;
}

// One game for the suite, on a grey slab 80 m long along z over the spawn.
class JuiceGameGl : public test::GameSuite {
public:
    static void SetUpTestSuite() {
        start();
        if (!started()) return;
        test::Game& game = shared_game();
        // Its stamps and flashes only: no starter task's TASK DONE among them.
        test::quiet_progress(game.world());
        const glm::vec3 spawn = game.player_position();
        centre_ = {spawn.x, game.ground(spawn.x, spawn.z) + kDeckLift, spawn.z};
        game.box(centre_ - glm::vec3(0.0f, 0.5f, 0.0f), {16.0f, 1.0f, 80.0f}, {0.5f, 0.5f, 0.52f});
        game.keep();
    }

protected:
    static glm::vec3 centre_;  // on the slab's top
};

glm::vec3 JuiceGameGl::centre_{0.0f};

TEST_F(JuiceGameGl, SpeedLinesAtSpeedThenAHardCrashFreezesTheClockAndStampsKaBlam) {
    test::Game& game = shared_game();
    const glm::vec3 c = centre_;
    const glm::vec3 wall = c + glm::vec3(0.0f, 2.0f, -24.0f);
    game.box(wall, {10.0f, 4.0f, 1.0f}, {0.62f, 0.6f, 0.58f});
    const eng::Entity car = game.vehicle(VehicleKind::BeigeSedan, c + glm::vec3(0.0f, 0.0f, 34.0f), c.y, 0.0f);
    game.frames(2);
    game.drive(car);
    game.look(c + glm::vec3(14.0f, 4.0f, -10.0f), wall + glm::vec3(0.0f, -1.0f, 6.0f));
    game.seconds(1.0f);  // settled on its springs
    const std::optional<eng::Screenshot> calm = game.shot("juice_crash_before");
    ASSERT_TRUE(calm);

    // Flat out at the wall until the crash stops it.
    const auto impacted = [&] { return game.world().get<vehicles::Vehicle>(car)->last_impact > 0.0f; };
    game.each_frame = [&] {
        auto* v = game.world().get_mut<eng::LinearVelocity>(car);
        if (v && !impacted()) v->value = {0.0f, v->value.y, -kRunSpeed};
    };
    game.seconds(0.9f);
    ASSERT_FALSE(impacted()) << "still on its way";
    const std::optional<eng::Screenshot> fast = game.shot("juice_speed_lines");
    ASSERT_TRUE(fast);
    int streaks = 0;
    game.world().query<const juice::SpeedLine&, const ui::BackgroundColor&>().each(
        [&](const juice::SpeedLine&, const ui::BackgroundColor& colour) { streaks += colour.color.a > 0.08f; });
    EXPECT_GE(streaks, 5) << "speed lines at " << kRunSpeed * 3.6f << " km/h";
    // Across the sky, where nothing else moves, the white streaks lighten what lay under them.
    int lighter = 0;
    for (std::uint32_t y = 0; y < fast->height / 5; ++y)
        for (std::uint32_t x = 0; x < fast->width; ++x) {
            const auto sum = [&](const eng::Screenshot& s) {
                const std::size_t i = (std::size_t(y) * s.width + x) * 4;
                return int(s.rgba[i]) + s.rgba[i + 1] + s.rgba[i + 2];
            };
            lighter += sum(*fast) > sum(*calm) + 15;
        }
    EXPECT_GT(lighter, 60) << "streaks on the screen";

    bool froze = false;
    double game_secs = 0.0;
    int frozen_frames = 0;
    for (int i = 0; i < 64; ++i) {
        const double before = game.world().resource<eng::VirtualTime>()->elapsed_secs();
        // The crash's own frame ran at full pace: count the frames that began frozen.
        const bool frozen_now = game.world().resource<juice::TimeFx>()->hitstop > 0.0f;
        game.frames(1);
        if (frozen_now) {
            ++frozen_frames;
            game_secs += game.world().resource<eng::VirtualTime>()->elapsed_secs() - before;
        }
        if (game.world().resource<juice::TimeFx>()->hitstop > 0.0f) froze = true;
        else if (froze) break;
    }
    game.each_frame = nullptr;
    ASSERT_TRUE(froze) << "the crash froze the clock (impact " << game.world().get<vehicles::Vehicle>(car)->last_impact
                       << " m/s)";
    // At a twenty-fifth of the pace, the frozen frames passed well under their real length.
    ASSERT_GE(frozen_frames, 1);
    EXPECT_LT(game_secs, 0.25 * frozen_frames * test::Game::kFrameSecs);
    const std::optional<eng::Screenshot> frozen = game.shot("juice_crash_freeze");
    ASSERT_TRUE(frozen);
    game.seconds(0.4f);  // the stamp has slammed down
    EXPECT_EQ(stamp_text(game), "KA-BLAM!");
    const std::optional<eng::Screenshot> stamped = game.shot("juice_crash_stamp");
    ASSERT_TRUE(stamped);
    EXPECT_GT(coral_pixels(*stamped), 400) << "the stamp's coral card";
    game.seconds(2.0f);
    EXPECT_EQ(stamp_text(game), "") << "gone again";
}

TEST_F(JuiceGameGl, ABurningCarExplodesWithAFlashAndThrowsItselfAndThePeopleBeside) {
    test::Game& game = shared_game();
    const glm::vec3 c = centre_ + glm::vec3(0.0f, 0.0f, 25.0f);
    const eng::Entity car = game.vehicle(VehicleKind::BeigeSedan, c, c.y, 0.0f);
    const eng::Entity people[] = {game.person(c + glm::vec3(3.5f, 0.0f, 0.0f), 0.0f),
                                  game.person(c + glm::vec3(-3.0f, 0.0f, 2.0f), 0.0f),
                                  game.person(c + glm::vec3(0.0f, 0.0f, 4.5f), 0.0f)};
    game.look(c + glm::vec3(16.0f, 5.0f, 14.0f), c + glm::vec3(0.0f, 1.0f, 0.0f));
    game.seconds(1.0f);
    const std::optional<eng::Screenshot> calm = game.shot("juice_blast_before");
    ASSERT_TRUE(calm);

    // Burnt out: nothing left of the body, and nearly the whole seven seconds of fire behind it.
    {
        vehicles::Vehicle& v = *game.world().get_mut<vehicles::Vehicle>(car);
        v.health = 0.0f;
        v.fire_time = 6.6f;
    }
    std::optional<eng::Screenshot> flash;
    for (int i = 0; i < 40 && !flash; ++i) {
        game.frames(1);
        if (game.world().query<const effects::FlashLight&>().count() > 0) flash = game.shot("juice_blast_flash");
    }
    ASSERT_TRUE(flash) << "the blast's flash";
    EXPECT_TRUE(game.world().get<vehicles::Vehicle>(car)->wrecked);
    game.seconds(0.3f);
    const glm::vec3 thrown = game.world().get<eng::LinearVelocity>(car)->value;
    EXPECT_GT(thrown.y, 2.0f) << "the car flies up";
    int down = 0;
    for (eng::Entity p : people) down += game.world().get<characters::Ragdoll>(p) != nullptr;
    EXPECT_EQ(down, 3) << "everyone beside it knocked over";
    game.seconds(1.0f);
    const std::optional<eng::Screenshot> after = game.shot("juice_blast_after");
    ASSERT_TRUE(after);
    EXPECT_GT(brightness(*flash), brightness(*calm) + 0.05f) << "the flash lights the car's surroundings";
}

TEST_F(JuiceGameGl, ABlastThatDigsLeavesACraterInTheGround) {
    test::Game& game = shared_game();
    const eng::PhysicsWorld& physics = *game.world().resource<eng::PhysicsWorld>();
    // What a ray straight down meets first: roads and pavements lie over the ground and keep
    // their shape, so only a spot where the ground itself is on top shows the crater.
    const auto down = [&](glm::vec3 p) { return physics.raycast(p + glm::vec3(0.0f, 40.0f, 0.0f), {0.0f, -1.0f, 0.0f}, 80.0f); };
    const auto on_ground = [&](glm::vec3 p) {
        const std::optional<eng::RayHit> hit = down(p);
        return hit && game.world().get<terrain::TerrainColliderChunk>(hit->entity) != nullptr;
    };
    // Off the deck's side, on a grid point of the island's heights (where the bowl is deepest)
    // with bare ground all round it.
    std::optional<glm::vec3> spot;
    for (float dx = 30.0f; dx < 90.0f && !spot; dx += 4.0f)
        for (float dz = -40.0f; dz <= 40.0f && !spot; dz += 4.0f) {
            glm::vec3 p = centre_ + glm::vec3(dx, 0.0f, dz);
            p.x = 2.0f * std::round(p.x / 2.0f);
            p.z = 2.0f * std::round(p.z / 2.0f);
            p.y = game.ground(p.x, p.z);
            if (on_ground(p) && on_ground(p + glm::vec3(3.0f, 0.0f, 0.0f)) && on_ground(p - glm::vec3(3.0f, 0.0f, 0.0f)) &&
                on_ground(p + glm::vec3(0.0f, 0.0f, 3.0f)) && on_ground(p - glm::vec3(0.0f, 0.0f, 3.0f)))
                spot = p;
        }
    ASSERT_TRUE(spot) << "bare ground beside the deck";
    const glm::vec3 at = *spot;
    const auto surface = [&] {
        const std::optional<eng::RayHit> hit = down(at);
        return hit ? hit->point.y : -1000.0f;
    };
    game.look(at + glm::vec3(0.0f, 14.0f, 12.0f), at);
    game.seconds(0.3f);
    const float flat = surface();
    EXPECT_NEAR(flat, at.y, 0.05f) << "the ray meets the island's ground";
    ASSERT_TRUE(game.shot("juice_crater_before"));
    const std::size_t craters = game.world().resource<terrain::TerrainEdits>()->craters.size();
    game.send(common::Explosion{at, 4.0f, 1.0f, true});
    game.seconds(1.0f);
    ASSERT_TRUE(game.shot("juice_crater_after"));
    EXPECT_EQ(game.world().resource<terrain::TerrainEdits>()->craters.size(), craters + 1);
    EXPECT_TRUE(on_ground(at)) << "still the ground on top";
    EXPECT_LT(surface(), flat - 0.5f) << "the ground sank where it went off";
}

}  // namespace
