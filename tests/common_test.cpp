#include <gtest/gtest.h>

#include <limits>

#include "common/common.h"
#include "difficulty/difficulty.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;

struct LifetimeApp : test::HeadlessApp {
    LifetimeApp() : HeadlessApp(250ms) { add_systems(eng::Update, eng::systems<common::tick_lifetimes>()); }
};

}  // namespace

TEST(Common, LifetimesShrinkAtTheEndAndDespawnWithTheirChildren) {
    LifetimeApp app;
    eng::World& w = app.world();
    const eng::Entity e = w.spawn(eng::Transform{}.with_scale(glm::vec3(2.0f)), common::Lifetime{2.0f, 0.5f});
    const eng::Entity child = w.spawn(eng::Transform{}, eng::ChildOf{e});
    const eng::Entity forever =
        w.spawn(eng::Transform{}, common::Lifetime{std::numeric_limits<float>::max(), 1.0f});
    const eng::Entity no_shrink = w.spawn(eng::Transform{}.with_scale(glm::vec3(3.0f)), common::Lifetime{0.5f, 0.0f});
    // Spawned at scale 1: the shrink follows the timer and never compounds on itself.
    const eng::Entity unit = w.spawn(eng::Transform{}, common::Lifetime{2.0f, 1.0f});
    for (int i = 0; i < 7; ++i) app.update();  // 1.75 s
    EXPECT_FLOAT_EQ(w.get<eng::Transform>(e)->scale.x, 1.0f);  // 2 × 0.25 / 0.5
    EXPECT_FLOAT_EQ(w.get<eng::Transform>(unit)->scale.x, 0.25f);
    EXPECT_FALSE(w.alive(no_shrink));
    app.update();  // 2 s
    EXPECT_FALSE(w.alive(e));
    EXPECT_FALSE(w.alive(child));
    EXPECT_TRUE(w.alive(forever));
    EXPECT_EQ(w.get<eng::Transform>(forever)->scale, glm::vec3(1.0f));
}

TEST(Common, ABigBallsThreeSecondShrinkRunsLinearlyFromItsOwnScale) {
    LifetimeApp app;  // 0.25 s a frame
    eng::World& w = app.world();
    const eng::Entity ball = w.spawn(eng::Transform{}.with_scale(glm::vec3(6.0f)), common::Lifetime{3.0f, 3.0f});
    for (int frame = 1; frame < 12; ++frame) {
        app.update();
        ASSERT_TRUE(w.alive(ball)) << frame;
        // Taken from the spawn scale each frame, never from the frame before's.
        EXPECT_NEAR(w.get<eng::Transform>(ball)->scale.x, 6.0f * (3.0f - 0.25f * float(frame)) / 3.0f, 1e-5f) << frame;
        EXPECT_EQ(w.get<common::Lifetime>(ball)->base_scale, glm::vec3(6.0f));
    }
    app.update();
    EXPECT_FALSE(w.alive(ball));

    // The last frames before the end stop at 1 % of the spawn scale: 0.06.
    LifetimeApp fine;
    eng::World& v = fine.world();
    const eng::Entity tiny = v.spawn(eng::Transform{}.with_scale(glm::vec3(6.0f)), common::Lifetime{0.26f, 3.0f});
    fine.update();  // 0.01 s left of 3
    EXPECT_FLOAT_EQ(v.get<eng::Transform>(tiny)->scale.x, 0.06f);
}

TEST(Common, DifficultyStaysWithinItsThreeLevels) {
    struct Case {
        int start, step, expect;
    };
    for (const Case& c : {Case{2, 1, 2}, Case{0, -1, 0}, Case{1, 1, 2}, Case{2, -5, 0}}) {
        difficulty::set_level(std::uint8_t(c.start));
        difficulty::step_level(c.step);
        EXPECT_EQ(difficulty::level(), c.expect) << c.start << " " << c.step;
    }
    for (auto [stored, expect] : {std::pair{0, 0}, {2, 2}, {5, 1}, {1, 1}}) {
        difficulty::set_level(std::uint8_t(stored));
        EXPECT_EQ(difficulty::level(), expect);
    }
    eng::App app;
    app.add_plugins(difficulty::DifficultyPlugin{});
    EXPECT_EQ(difficulty::level(), 1);
}

TEST(Common, TheSharedMessagesAreRegisteredTogether) {
    test::HeadlessApp app;
    app.with_shared_messages();
    const eng::World& w = app.world();
    EXPECT_TRUE(w.has_resource<eng::Messages<common::GameEvent>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::PlaySfx>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::HoldSfx>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::SpawnFx>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::Explosion>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::Notify>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::Hit>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::Punch>>());
    EXPECT_TRUE(w.has_resource<eng::Messages<common::CarJacked>>());
    EXPECT_FALSE(w.has_resource<eng::Messages<common::Shake>>()) << "the camera rig owns it";
}

TEST(Common, EffectKindsFromOutsideBytesStopAfterPaper) {
    struct Case {
        int code;
        std::optional<common::FxKind> kind;
    };
    for (const Case& c : {Case{0, common::FxKind::Smoke}, Case{8, common::FxKind::Confetti},
                          Case{19, common::FxKind::Paper}, Case{20, std::nullopt}, Case{255, std::nullopt}})
        EXPECT_EQ(eng::kind_from<common::FxKind>(c.code), c.kind) << c.code;
}
