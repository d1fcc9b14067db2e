// The player on foot and in the water, on the body the game spawns and on real physics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/foot_world.h"

namespace {

using test::FootWorld;
using test::kStandingHeight;
using test::kStepSecs;

constexpr common::Sfx kSplashSound = common::Sfx::Splash;
constexpr common::Sfx kThudSound = common::Sfx::Thud;
constexpr common::Sfx kJumpSound = common::Sfx::SwimLeap;
constexpr std::uint32_t kBigSplash = 26;
constexpr std::uint32_t kWake = 4;
const std::string kSwimHint = "You're swimming! WASD to swim, Shift to swim faster, Ctrl to dive, Space to leap out.";

void walk_east(FootWorld& app, bool sprint = false) {
    app.state().move_input = {0.0f, 1.0f};
    app.state().sprint = sprint;
}

// Whether the frame just run began a jump.
bool jumped(FootWorld& app, int sounds_before) {
    return app.sounds(kJumpSound) == sounds_before + 1 && app.velocity().y > 6.5f;
}

TEST(PlayerOnFoot, StandsStillOnFlatGroundAndWalksAlongTheCamerasHeading) {
    FootWorld app;
    app.spawn_player({-50, 0, 0});
    app.seconds(1.0f);
    EXPECT_NEAR(app.at().y, kStandingHeight, 0.02f);
    EXPECT_LT(glm::length(app.velocity()), 0.05f);
    EXPECT_TRUE(app.character().grounded);

    // The camera looks north-east; walking forward and running follow it.
    app.world().resource_mut<camera::CamRig>()->yaw = -0.25f * glm::pi<float>();
    for (const bool sprint : {false, true}) {
        walk_east(app, sprint);
        app.seconds(1.0f);
        const glm::vec3 v = app.velocity();
        const float along = glm::dot(v, glm::normalize(glm::vec3(1, 0, -1)));
        EXPECT_NEAR(along, sprint ? 10.5f : 6.0f, 0.1f);
        EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), along, 0.05f);
        // It faces where it walks.
        EXPECT_NEAR(app.character().target_yaw, -0.25f * glm::pi<float>(), 1e-4f);
    }
}

TEST(PlayerOnFoot, SteeringIsQuickOnTheGroundSlowerInTheAirAndSlowestInTheWater) {
    struct Case {
        const char* name;
        glm::vec3 feet;
        float speed;  // along the heading after six steps, 0.094 s
    };
    const Case cases[] = {
        {"on the ground", {-50, 0, 0}, 5.625f},
        {"high in the air", {-50, 60, 0}, 1.5f},
        {"afloat", {150, -0.55f - kStandingHeight, 0}, 0.9375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FootWorld app;
        app.spawn_player(c.feet);
        app.seconds(c.feet.y > 10.0f ? 0.5f : 3.0f);
        walk_east(app);
        app.frames(6);
        EXPECT_NEAR(app.velocity().x, c.speed, 0.05f);
    }
}

TEST(PlayerOnFoot, JumpsWithinTheGraceTimeAfterWalkingOffALedge) {
    struct Case {
        const char* name;
        int steps_off;  // fixed steps in the air when the jump is taken; 0 on the ledge
        bool jumps;
    };
    const Case cases[] = {
        {"on the ledge", 0, true},
        {"0.125 s off the ledge", 8, true},
        {"0.141 s off the ledge", 9, false},
        {"half a second off the ledge", 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FootWorld app;
        app.spawn_player({-10, 5, 20});
        app.seconds(0.5f);
        walk_east(app);
        if (c.steps_off == 0) {
            app.seconds(0.5f);
        } else {
            // Until the step before the one with the jump.
            for (int i = 0; i < 200 && app.state().air_time < (c.steps_off - 1) * kStepSecs - 1e-5f; ++i) app.update();
            ASSERT_GT(app.at().x, 5.0f);
            ASSERT_GT(app.at().y, 2.0f) << "landed before the jump";
        }
        const int before = app.sounds(kJumpSound);
        app.state().jump_pressed = true;
        app.update();
        EXPECT_EQ(jumped(app, before), c.jumps);
        EXPECT_FALSE(app.state().jump_pressed);
        // A jump takes the grace time away: pressing again in the air does nothing.
        if (c.jumps) {
            app.seconds(0.25f);
            app.state().jump_pressed = true;
            app.update();
            EXPECT_EQ(app.sounds(kJumpSound), before + 1);
        }
    }
}

TEST(PlayerOnFoot, HopsOntoAKerbByItselfButNotOntoAWall) {
    struct Case {
        const char* name;
        float lane;
        float top;  // the height it ends on
        bool over;
    };
    for (const Case& c : {Case{"0.3 m kerb", -40.0f, 0.3f, true}, Case{"0.5 m wall", -20.0f, 0.0f, false}}) {
        SCOPED_TRACE(c.name);
        FootWorld app;
        app.spawn_player({0, 0, c.lane});
        app.seconds(0.5f);
        walk_east(app, true);
        app.seconds(2.0f);
        EXPECT_EQ(app.at().x > 10.5f, c.over);
        EXPECT_NEAR(app.at().y, c.top + kStandingHeight, 0.05f);
        EXPECT_EQ(app.sounds(kJumpSound), 0);
    }
}

TEST(PlayerOnFoot, RunningDownhillAtFullSpeedKeepsTheFeetOnTheSlope) {
    FootWorld app;
    app.spawn_player({-15, test::kSlopeTop, 60});
    app.seconds(0.5f);
    walk_east(app, true);
    float widest_gap = 0.0f;
    float longest_air = 0.0f;
    for (int i = 0; i < 64 * 5 && app.at().x < 20.0f; ++i) {
        app.update();
        const glm::vec3 p = app.at();
        widest_gap = std::max(widest_gap, p.y - kStandingHeight - test::slope_surface(p.x));
        longest_air = std::max(longest_air, app.state().air_time);
    }
    ASSERT_GT(app.at().x, 20.0f) << "never reached the bottom";
    // Flying off the crest at 10.5 m/s would leave the slope some 0.8 m below the feet.
    EXPECT_LT(widest_gap, 0.2f);
    EXPECT_LT(longest_air, 0.02f);
}

TEST(PlayerOnFoot, TheGroundSnapStaysOffForAThirdOfASecondAfterAJump) {
    struct Case {
        const char* name;
        float jump_timer;
        bool pulled;
    };
    const Case cases[] = {
        {"no jump", -1.0f, true},
        {"0.27 s after a jump", 0.25f, false},
        {"0.32 s after a jump", 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FootWorld app;
        app.spawn_player({-50, 0, 0});
        app.seconds(0.5f);
        // A hand's width above the ground, still.
        app.place({-50, kStandingHeight + 0.15f, 0});
        app.state().jump_timer = c.jump_timer;
        app.update();
        // Pulled, it falls at 12 m/s for every metre of the gap past the slack, besides gravity.
        EXPECT_EQ(app.velocity().y < -1.0f, c.pulled) << app.velocity().y;
    }
}

TEST(PlayerOnFoot, AHardLandingKnocksThePlayerDownAndTakesNoJump) {
    struct Case {
        const char* name;
        float height;
        bool knocked;
    };
    for (const Case& c : {Case{"from 30 m", 30.0f, true}, Case{"from 8 m", 8.0f, false}}) {
        SCOPED_TRACE(c.name);
        FootWorld app;
        app.spawn_player({-50, c.height, 0});
        walk_east(app);
        app.seconds(0.5f);
        // Space hammered the rest of the way down, until it jumps or falls over.
        for (int i = 0; i < 64 * 3 && !app.ragdoll() && app.sounds(kJumpSound) == 0; ++i) {
            app.state().jump_pressed = true;
            app.update();
        }
        if (c.knocked) {
            ASSERT_NE(app.ragdoll(), nullptr);
            // Knocked over for 1.8 s, of which this frame has passed, sliding on at half its
            // walk, less a step of the fallen body's friction.
            EXPECT_NEAR(app.ragdoll()->timer, 1.8f - kStepSecs, 1e-4f);
            EXPECT_GT(app.velocity().x, 2.4f);
            EXPECT_LT(app.velocity().x, 3.0f);
            EXPECT_EQ(app.notices("OOF", 1), 1);
            EXPECT_EQ(app.sounds(kThudSound), 1);
            for (int i = 0; i < 32; ++i) {
                app.state().jump_pressed = true;
                app.update();
            }
            EXPECT_EQ(app.sounds(kJumpSound), 0);
            EXPECT_NE(app.ragdoll(), nullptr);
        } else {
            // It lands on its feet and takes the jump.
            EXPECT_EQ(app.sounds(kJumpSound), 1);
            EXPECT_LT(app.at().y, kStandingHeight + 0.3f);
            EXPECT_EQ(app.ragdoll(), nullptr);
            EXPECT_EQ(app.notices("OOF", 1), 0);
            EXPECT_EQ(app.sounds(kThudSound), 0);
        }
    }
}

TEST(PlayerOnFoot, FallingFastIntoTheSeaSplashesOnceAndSlippingInDoesNot) {
    struct Case {
        const char* name;
        float from;  // the centre's height when let go
        int splashes;
    };
    for (const Case& c : {Case{"from 5 m up", 5.0f, 1}, Case{"slipping in at the surface", -0.3f, 0}}) {
        SCOPED_TRACE(c.name);
        FootWorld app;
        app.spawn_player({150, c.from - kStandingHeight, 0});
        // Down, up and bobbing at the surface for a while.
        app.seconds(5.0f);
        EXPECT_TRUE(app.state().swimming);
        EXPECT_EQ(app.splashes(kBigSplash), c.splashes);
        EXPECT_EQ(app.sounds(kSplashSound), c.splashes);
        EXPECT_EQ(app.splashes(kWake), 0);
        EXPECT_FLOAT_EQ(app.character().swim, 1.0f);
    }
}

TEST(PlayerOnFoot, SwimmingLeavesAWakeAboutThreeTimesASecond) {
    FootWorld app;
    app.spawn_player({150, -0.3f - kStandingHeight, 0});
    app.seconds(3.0f);
    ASSERT_EQ(app.splashes(kWake), 0);
    for (const bool sprint : {false, true}) {
        walk_east(app, sprint);
        app.seconds(0.5f);
        EXPECT_NEAR(glm::length(glm::vec2(app.velocity().x, app.velocity().z)), sprint ? 5.6f : 3.4f, 0.3f);
        app.collected<common::SpawnFx>().clear();
        app.seconds(2.0f);
        EXPECT_GE(app.splashes(kWake), 5);
        EXPECT_LE(app.splashes(kWake), 7);
    }
}

TEST(PlayerOnFoot, CtrlDivesAndLettingGoFloatsBackToTheSurface) {
    FootWorld app;
    app.spawn_player({150, -0.55f - kStandingHeight, 0});
    app.seconds(3.0f);
    app.state().dive = true;
    app.seconds(0.5f);
    const float from = app.at().y;
    app.seconds(1.0f);
    EXPECT_NEAR(from - app.at().y, 2.8f, 0.25f);

    app.state().dive = false;
    app.seconds(5.0f);
    EXPECT_NEAR(app.at().y, -0.55f, 0.08f);
    EXPECT_LT(std::abs(app.velocity().y), 0.2f);
    EXPECT_TRUE(app.state().swimming);
}

TEST(PlayerOnFoot, SpaceInTheWaterLeapsOut) {
    FootWorld app;
    app.spawn_player({150, -0.55f - kStandingHeight, 0});
    app.seconds(3.0f);
    const int before = app.sounds(kJumpSound);
    app.state().jump_pressed = true;
    app.update();
    EXPECT_TRUE(jumped(app, before));
    app.seconds(0.3f);
    EXPECT_GT(app.at().y, 0.5f);
    EXPECT_FALSE(app.state().swimming);
}

TEST(PlayerOnFoot, BelowTheSeaInsideTheRoomsThePlayerWalks) {
    FootWorld app;
    app.spawn_player({0, -300, 0});
    app.seconds(0.5f);
    walk_east(app);
    app.seconds(1.0f);
    EXPECT_FALSE(app.state().swimming);
    EXPECT_NEAR(app.velocity().x, 6.0f, 0.1f);
    EXPECT_NEAR(app.at().y, -300.0f + kStandingHeight, 0.05f);
    EXPECT_EQ(app.character().swim, 0.0f);
    EXPECT_EQ(app.notices(kSwimHint, 2), 0);
}

TEST(PlayerOnFoot, TheSwimmingHintShowsTheFirstTimeOnly) {
    for (const bool shown_before : {false, true}) {
        SCOPED_TRACE(shown_before ? "shown in an earlier swim" : "first swim");
        FootWorld app;
        app.state().swim_hint_shown = shown_before;
        app.spawn_player({150, -0.3f - kStandingHeight, 0});
        app.seconds(1.0f);
        // Out on the ground and back into the sea.
        app.place({50, kStandingHeight, 0});
        app.seconds(0.5f);
        ASSERT_FALSE(app.state().swimming);
        app.place({150, -0.6f, 0});
        app.seconds(1.0f);
        ASSERT_TRUE(app.state().swimming);
        EXPECT_EQ(app.notices(kSwimHint, 2), shown_before ? 0 : 1);
        EXPECT_TRUE(app.state().swim_hint_shown);
    }
}

TEST(PlayerOnFoot, SuperJumpLiftsAJumpWhileSpaceIsHeld) {
    struct Case {
        const char* name;
        bool owned, switched_off, held;
        bool higher;
    };
    const Case cases[] = {
        {"not owned", false, false, true, false},
        {"owned, Space held", true, false, true, true},
        {"owned, Space let go", true, false, false, false},
        {"owned but switched off", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FootWorld app;
        economy::Stats& stats = *app.world().resource_mut<economy::Stats>();
        stats.upgrades[economy::upgrade::kSuperJump] = c.owned ? 1 : 0;
        stats.upgrades[economy::upgrade::kSwitchedOff] = c.switched_off ? 1 : 0;
        app.spawn_player({-50, 0, 0});
        app.seconds(0.5f);
        app.state().jump_pressed = true;
        app.state().jump_held = c.held;
        float top = 0.0f;
        for (int i = 0; i < 64 * 2; ++i) {
            app.update();
            top = std::max(top, app.at().y - kStandingHeight);
        }
        // 7.5 m/s at 1.5 g rises 1.9 m. Lifted at 40 m/s² for 0.28 s, it leaves that at 14.6 m/s,
        // 3.1 m up, and coasts 7.2 m higher.
        EXPECT_NEAR(top, c.higher ? 10.3f : 1.9f, c.higher ? 0.5f : 0.1f);
    }
}

TEST(PlayerOnFoot, NothingMovesWithoutABodyAndAPendingJumpIsDropped) {
    FootWorld app;
    const eng::Entity body = app.spawn_player({-50, 0, 0});
    app.seconds(0.5f);
    app.state().body.reset();
    app.state().jump_pressed = true;
    walk_east(app);
    app.seconds(0.5f);
    EXPECT_FALSE(app.state().jump_pressed);
    EXPECT_LT(glm::length(app.world().get<eng::LinearVelocity>(body)->value), 0.05f);
    EXPECT_EQ(app.sounds(kJumpSound), 0);
}

}  // namespace
