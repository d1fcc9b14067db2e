// The bounty: who is picked and when, what a collection pays and says, the "!" over the
// target, the HUD chip and the map dot.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "bounty/systems.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "support/app.h"

namespace {

using bounty::Bounty;

// Frames of 1/64 s, exact in a float, so the timers land on their edges.
constexpr eng::Duration kStep = std::chrono::nanoseconds(15625000);
constexpr float kStepSecs = 1.0f / 64.0f;

struct BountyWorld : test::HeadlessApp {
    eng::Entity player;

    BountyWorld() : test::HeadlessApp(kStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(bounty::BountyPlugin{});
        add_systems(eng::Update, eng::systems<ui_kit::calm_panels>());
        collect<common::Notify>();
        collect<feedback::Stamp>();
        collect<economy::Earn>();
        collect<npc::Say>();
        player = world().spawn(eng::GlobalTransform{});
        player::PlayerState state;
        state.body = player;
        insert_resource(state);
    }

    Bounty& bounty() { return *world().resource_mut<Bounty>(); }
    static eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }
    eng::Entity walker(glm::vec3 p) { return world().spawn(npc::Pedestrian{}, at(p)); }
    void move(eng::Entity e, glm::vec3 p) { *world().get_mut<eng::GlobalTransform>(e) = at(p); }
    void knock_over(eng::Entity e) { world().insert(e, characters::Ragdoll{}); }
    // Ready to issue on the next frame.
    void due() { bounty().timer = 0.0f; }
    std::string last_notice() { return collected<common::Notify>().empty() ? "" : collected<common::Notify>().back().text; }
};

TEST(BountyDraw, TheFirstIsTheGuyWhoHonkedAndNoTitleFollowsItself) {
    EXPECT_EQ(bounty::draw_bounty(12.5f, 4, 0, 7).title, 0u);
    std::set<std::uint64_t> rewards;
    for (std::uint32_t i = 0; i < 400; ++i) {
        const float clock = 0.37f * float(i);
        const std::uint64_t previous = i % bounty::kTitles;
        const bounty::Draw d = bounty::draw_bounty(clock, 5, 1 + i, previous);
        EXPECT_NE(d.title, previous) << clock;
        EXPECT_LT(d.title, bounty::kTitles);
        EXPECT_LT(d.candidate, 5u);
        EXPECT_EQ(d.reward % 50, 0u);
        rewards.insert(d.reward);
    }
    EXPECT_EQ(*rewards.begin(), 300u);
    EXPECT_EQ(*rewards.rbegin(), 600u);
}

TEST(BountyDraw, TheNextAfterACollectionComesFrom300To540) {
    struct Case { float clock, expect; };
    for (const Case& c : {Case{100.0f, 400.0f}, Case{0.0f, 300.0f}, Case{18.0f, 534.0f}, Case{NAN, 300.0f}})
        EXPECT_FLOAT_EQ(bounty::next_after_collection(c.clock), c.expect) << c.clock;
}

TEST(BountyMarker, PopsInOvershootingAndSettlesAt1_6) {
    EXPECT_NEAR(bounty::marker_scale(0.0f), 0.0f, 1e-6f);
    EXPECT_GT(bounty::marker_scale(0.35f), 1.6f);
    for (float age : {0.5f, 0.8f, 30.0f}) EXPECT_FLOAT_EQ(bounty::marker_scale(age), 1.6f) << age;
}

TEST(BountyDirector, PicksOnlyStandingPeopleInTheRingAndRetriesEveryTenSeconds) {
    BountyWorld app;
    app.walker({30.0f, 0.0f, 0.0f});
    app.walker({0.0f, 0.0f, 250.0f});
    app.knock_over(app.walker({100.0f, 0.0f, 0.0f}));
    app.due();
    app.frames(1);
    EXPECT_FALSE(app.bounty().target);
    EXPECT_FLOAT_EQ(app.bounty().timer, 10.0f);

    const eng::Entity wanted = app.walker({0.0f, 0.0f, -60.0f});
    app.due();
    app.frames(2);
    ASSERT_EQ(app.bounty().target, wanted);
    EXPECT_EQ(app.last_notice(), "WANTED: The Guy Who Honked  ($" + std::to_string(app.bounty().reward) + ")");
    ASSERT_TRUE(app.bounty().marker);
    EXPECT_TRUE(app.world().get<bounty::Marker>(*app.bounty().marker));
}

TEST(BountyDirector, RunsThroughSecond240AndExpiresAfter) {
    BountyWorld app;
    app.walker({100.0f, 0.0f, 0.0f});
    app.due();
    app.frames(1);
    ASSERT_TRUE(app.bounty().target);
    const eng::Entity marker = *app.bounty().marker;
    app.bounty().elapsed = 240.0f - kStepSecs;
    app.frames(1);
    EXPECT_EQ(app.bounty().elapsed, 240.0f);
    EXPECT_TRUE(app.bounty().target);
    app.frames(1);
    EXPECT_FALSE(app.bounty().target);
    EXPECT_FALSE(app.world().alive(marker));
    EXPECT_FLOAT_EQ(app.bounty().timer, 300.0f);
    EXPECT_EQ(app.last_notice(),
              "The bounty on The Guy Who Honked expired. They'll be back. They always come back.");
}

TEST(BountyDirector, AVanishedTargetEndsItQuietly) {
    BountyWorld app;
    const eng::Entity wanted = app.walker({100.0f, 0.0f, 0.0f});
    app.due();
    app.frames(1);
    const std::size_t notices = app.collected<common::Notify>().size();
    app.world().despawn(wanted);
    app.frames(1);
    EXPECT_FALSE(app.bounty().target);
    EXPECT_FALSE(app.bounty().marker);
    EXPECT_FLOAT_EQ(app.bounty().timer, 120.0f);
    EXPECT_EQ(app.collected<common::Notify>().size(), notices);
}

TEST(BountyCollector, KnockingTheTargetOverPaysAndTheLineFollowsTheCount) {
    struct Case { std::uint32_t earlier; const char* line; };
    for (const Case& c : {Case{0, "I'LL NEVER DO IT AGAIN!"}, Case{2, "I REGRET NOTHING."}, Case{5, "OW! FAIR ENOUGH."}}) {
        BountyWorld app;
        const eng::Entity wanted = app.walker({100.0f, 0.0f, 0.0f});
        app.bounty().count = c.earlier;
        app.bounty().title = 3;
        app.due();
        app.frames(1);
        ASSERT_EQ(app.bounty().target, wanted);
        const std::uint64_t reward = app.bounty().reward;
        app.knock_over(wanted);
        app.frames(1);
        EXPECT_FALSE(app.bounty().target);
        ASSERT_FALSE(app.collected<npc::Say>().empty());
        EXPECT_EQ(app.collected<npc::Say>().back().text, c.line) << c.earlier;
        EXPECT_EQ(app.collected<npc::Say>().back().speaker, wanted);
        ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
        EXPECT_EQ(app.collected<economy::Earn>()[0].amount, std::int64_t(reward));
        EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "BOUNTY");
        ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
        EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "BOUNTY COLLECTED!");
        EXPECT_EQ(app.world().resource<economy::Stats>()->personal_records.bounties, 1u);
        EXPECT_GE(app.bounty().timer, 300.0f);
    }
}

// A HUD column and a map panel for the chip and the dot to hang on.
struct BountyHud : BountyWorld {
    BountyHud() {
        world().spawn(hud::HudColumn{}, eng::ui::Node{});
        world().spawn(hud::Minimap{}, eng::ui::Node{});
        frames(1);
    }
    eng::ui::Display chip_display() {
        std::optional<eng::ui::Display> d;
        for (const eng::ui::Node& node : world().query<const eng::ui::Node&, eng::With<bounty::BountyChip>>())
            d = node.display;
        return d.value();
    }
    eng::ui::Node dot() {
        eng::ui::Node n;
        for (const eng::ui::Node& node : world().query<const eng::ui::Node&, eng::With<bounty::BountyDot>>()) n = node;
        return n;
    }
    std::string chip_text() {
        std::string t;
        for (const eng::ui::Text& text : world().query<const eng::ui::Text&, eng::With<bounty::BountyText>>())
            t = text.text;
        return t;
    }
};

TEST(BountyHud, TheChipHoldsEightSecondsFarAndStaysUpNearAndBothHideAtTheEnd) {
    BountyHud app;
    EXPECT_EQ(app.chip_display(), eng::ui::Display::None);
    EXPECT_EQ(app.dot().display, eng::ui::Display::None);
    const eng::Entity wanted = app.walker({0.0f, 0.0f, 249.0f});
    app.due();
    app.frames(1);
    ASSERT_TRUE(app.bounty().target);
    app.move(app.player, {0.0f, 0.0f, -70.0f});  // 319 m off
    app.frames(2);
    EXPECT_EQ(app.chip_display(), eng::ui::Display::Flex);
    EXPECT_EQ(app.chip_text(), "WANTED: The Guy Who Honked   $" + std::to_string(app.bounty().reward) + "   319 m");
    EXPECT_EQ(app.dot().display, eng::ui::Display::Flex);
    EXPECT_EQ(app.dot().left, eng::ui::Val::percent(50.0f));
    app.frames(int(8.2f * 64.0f));
    EXPECT_EQ(app.chip_display(), eng::ui::Display::None);
    app.move(app.player, {0.0f, 0.0f, 0.0f});
    app.frames(2);
    EXPECT_EQ(app.chip_display(), eng::ui::Display::Flex);

    app.knock_over(wanted);
    app.frames(2);
    EXPECT_EQ(app.chip_display(), eng::ui::Display::None);
    EXPECT_EQ(app.dot().display, eng::ui::Display::None);
}

TEST(BountyHud, AnUnknownPlayerReadsZeroMetres) {
    BountyHud app;
    app.walker({100.0f, 0.0f, 0.0f});
    app.due();
    app.frames(1);
    app.world().resource_mut<player::PlayerState>()->body.reset();
    app.frames(1);
    EXPECT_TRUE(app.chip_text().ends_with("   0 m")) << app.chip_text();
}

}  // namespace
