// Getting the player up again after a knock-down: a tap of Space, or coming to rest.
#include <gtest/gtest.h>

#include <cmath>

#include "support/foot_world.h"

namespace {

using player::Rising;
using test::FootWorld;
using test::kStandingHeight;

constexpr common::Sfx kRollSound = common::Sfx::Whoosh;
const std::string kRolled = "ROLLED OUT OF IT";
const std::string kHint = "Down? Space rolls you out of it and back on your feet.";

TEST(PlayerKnockdown, ATapRollsOutOnceDownAWhileAndSlowEnoughAndRestGetsUpAfterTheTimer) {
    struct Case {
        const char* name;
        float down, request, timer, speed;
        Rising expect;
    };
    const Case cases[] = {
        {"tapped 0.29 s down", 0.29f, 1.0f, 2.0f, 0.0f, Rising::StayDown},
        {"tapped 0.31 s down", 0.31f, 1.0f, 2.0f, 0.0f, Rising::RollOut},
        {"the tap almost forgotten", 0.5f, 0.01f, 2.0f, 15.9f, Rising::RollOut},
        {"no tap, timer running", 0.5f, 0.0f, 2.0f, 0.0f, Rising::StayDown},
        {"tapped while flying along, timer running", 1.0f, 1.0f, 2.0f, 16.0f, Rising::StayDown},
        {"tapped while flying along, timer out", 1.0f, 1.0f, -0.5f, 16.0f, Rising::StayDown},
        {"tapped while flying along, 1.5 s past", 1.0f, 1.0f, -1.6f, 20.0f, Rising::GetUp},
        {"at rest, timer out", 1.0f, 0.0f, -0.01f, 5.9f, Rising::GetUp},
        {"at rest, timer exactly out", 1.0f, 0.0f, 0.0f, 0.0f, Rising::GetUp},
        {"sliding, timer out", 1.0f, 0.0f, -1.0f, 6.0f, Rising::StayDown},
        {"sliding, 1.5 s past", 1.0f, 0.0f, -1.51f, 30.0f, Rising::GetUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player::rising(c.down, c.request, c.timer, c.speed), c.expect);
    }
}

// A body knocked over where it stands on flat ground, not pushed anywhere.
struct DownWorld : FootWorld {
    DownWorld() {
        spawn_player({-50, 0, 0});
        seconds(0.5f);
    }
    int rolled() { return notices(kRolled, 1); }
};

TEST(PlayerKnockdown, RollingOutWorksFromThreeTenthsOfASecondDown) {
    DownWorld app;
    app.knock_down(glm::vec3(0.0f), 3.0f);
    app.tap_space();
    app.frames(18);  // 0.297 s down
    ASSERT_NE(app.ragdoll(), nullptr);
    EXPECT_GT(app.ragdoll()->timer, 2.0f);
    EXPECT_EQ(app.rolled(), 0);

    app.update();  // 0.313 s
    EXPECT_EQ(app.rolled(), 1);
    ASSERT_EQ(app.sounds(kRollSound), 1);
    for (const common::PlaySfx& s : app.collected<common::PlaySfx>()) {
        if (s.sound != kRollSound) continue;
        EXPECT_FALSE(s.at.has_value());
        EXPECT_FLOAT_EQ(s.volume, 0.5f);
        EXPECT_FLOAT_EQ(s.pitch, 1.4f);
    }
    app.frames(2);
    EXPECT_EQ(app.ragdoll(), nullptr);
    app.seconds(1.0f);
    EXPECT_NEAR(app.at().y, kStandingHeight, 0.05f);
}

TEST(PlayerKnockdown, SpaceDoesNotCountWhileAMenuHasTheKeys) {
    DownWorld app;
    app.knock_down(glm::vec3(0.0f), 3.0f);
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.tap_space();
    app.seconds(0.4f);
    app.tap_space();
    app.seconds(0.4f);
    EXPECT_NE(app.ragdoll(), nullptr);
    EXPECT_EQ(app.rolled(), 0);

    app.world().resource_mut<common::UiFocus>()->ui_open = false;
    app.seconds(0.2f);
    EXPECT_NE(app.ragdoll(), nullptr);
    app.tap_space();
    EXPECT_EQ(app.rolled(), 1);
}

TEST(PlayerKnockdown, ATapInTheAirCountsForASecondSoOneJustBeforeLandingIsHonoured) {
    struct Case {
        const char* name;
        float drop;  // metres above where it stands when knocked over
        float tap_at;
        bool rolls;
    };
    // From 12.4 m the body lands after 1.3 s at 19 m/s, from 3.4 m after 0.68 s at 10 m/s.
    const Case cases[] = {
        {"0.9 s before landing", 12.43f, 0.4f, true},
        {"1.1 s before landing", 12.43f, 0.2f, false},
        {"0.3 s before landing slowly enough", 3.4f, 0.35f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownWorld app;
        app.place({-50, kStandingHeight + c.drop, 0});
        app.knock_down(glm::vec3(0.0f), 5.0f);
        const float landing = std::sqrt(2.0f * c.drop / 14.715f);
        app.seconds(c.tap_at);
        app.tap_space();
        app.seconds(landing - 0.1f - c.tap_at);
        ASSERT_GT(app.at().y, kStandingHeight + 0.5f) << "landed early";
        EXPECT_EQ(app.rolled(), 0);
        // Not while it still drops through the last metre, only once it lies on the ground.
        float rolled_at = -1.0f;
        for (int i = 0; i < 26; ++i) {
            app.update();
            if (rolled_at < 0.0f && app.rolled() > 0) rolled_at = app.at().y;
        }
        ASSERT_LT(app.at().y, 1.0f) << "still falling";
        EXPECT_EQ(app.rolled(), c.rolls ? 1 : 0);
        if (c.rolls) {
            EXPECT_LT(rolled_at, kStandingHeight + 0.05f);
        }
        EXPECT_EQ(app.ragdoll() == nullptr || app.ragdoll()->timer < -4.0f, c.rolls);
    }
}

TEST(PlayerKnockdown, ASlidingBodyStaysDownWhileItsTimerRunsAndGetsUpOnceItSlows) {
    DownWorld app;
    // Ice, far from everything, where nothing slows the slide but the body's own recovery.
    app.world().spawn(eng::Collider::cuboid(2000, 2, 40), eng::RigidBody::Static,
                      eng::Friction{0.0f, eng::CombineRule::Min}, eng::Transform::from_xyz(500, 19, 500));
    app.place({0, 20 + kStandingHeight, 500});
    app.update();
    app.knock_down({20, 0, 0}, 2.5f);
    // Tapped time and again while it slides at 20 m/s.
    for (int i = 0; i < 5; ++i) {
        app.seconds(0.25f);
        app.tap_space();
        EXPECT_NEAR(glm::length(app.velocity()), 20.0f, 1.0f);
    }
    // Then left alone until the timer is nearly out and the last tap long forgotten.
    app.seconds(1.0f);
    ASSERT_NE(app.ragdoll(), nullptr);
    EXPECT_GT(app.ragdoll()->timer, 0.0f);
    // Lying flat, its turn about the vertical has fallen below what keeps a body down by
    // itself, and nothing on the ice brakes a turn: spun like a top, only the slide counts.
    app.world().get_mut<eng::AngularVelocity>(app.body())->value = {0.0f, 4.0f, 0.0f};
    // Once out, the body slows from 20 m/s to below 6 m/s in about 0.3 s.
    app.seconds(0.25f);
    ASSERT_NE(app.ragdoll(), nullptr);
    EXPECT_LT(app.ragdoll()->timer, 0.0f);
    EXPECT_GE(glm::length(app.velocity()), 6.0f);
    EXPECT_GE(glm::length(app.world().get<eng::AngularVelocity>(app.body())->value), 3.0f);
    app.seconds(0.5f);
    EXPECT_EQ(app.ragdoll(), nullptr);
    EXPECT_EQ(app.rolled(), 0);
}

TEST(PlayerKnockdown, TheHintShowsOnceSixTenthsOfASecondIntoTheFirstKnockdown) {
    DownWorld app;
    app.knock_down(glm::vec3(0.0f), 1.0f);
    app.frames(38);  // 0.594 s
    EXPECT_EQ(app.notices(kHint, 2), 0);
    app.update();
    EXPECT_EQ(app.notices(kHint, 2), 1);
    // Up once the timer is out and it lies still, without a word.
    app.seconds(1.0f);
    EXPECT_EQ(app.ragdoll(), nullptr);
    EXPECT_EQ(app.rolled(), 0);

    app.seconds(0.5f);
    app.knock_down(glm::vec3(0.0f), 2.0f);
    app.seconds(1.5f);
    EXPECT_NE(app.ragdoll(), nullptr);
    EXPECT_EQ(app.notices(kHint, 2), 1);
}

}  // namespace
