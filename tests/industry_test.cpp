// The Auto-Miners: their pace, what they dig on and off ore, the drones and their sales, the
// reports, and the industry line of the save.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "industry/industry.h"
#include "props/props.h"
#include "save/save.h"
#include "sky/sky.h"
#include "support/app.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace {

using industry::Industry;

constexpr float kMidnight = 0.0f, kNoon = 0.5f;

struct MineWorld {
    test::HeadlessApp app;
    eng::World& w = app.world();

    MineWorld() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>();
        app.collect<common::Notify>().collect<economy::Earn>();
        app.init_resource<economy::Stats>();
        app.add_plugins(industry::IndustryPlugin{});
        worldgen::IslandLayout layout;
        worldgen::Town factory{.name = "Factory District 7", .centre = {400.0f, 300.0f}, .base_height = 12.0f};
        factory.kind = worldgen::TownKind::Factory;
        layout.towns = {worldgen::Town{.name = "Snorbury"}, factory};
        w.insert_resource(layout);
        sky::TimeOfDay clock;
        clock.time = kNoon;
        w.insert_resource(clock);
    }
    Industry& works() { return *w.resource_mut<Industry>(); }
    economy::Stats& stats() { return *w.resource_mut<economy::Stats>(); }
    eng::Entity miner(glm::vec3 at, std::uint32_t number = 1) {
        return w.spawn(props::AutoMiner{number, 0.0f, false}, eng::Transform::from_translation(at));
    }
    void boulder(glm::vec3 at, std::uint8_t kind) {
        voxel::VoxelBody body;
        body.kind = kind;
        eng::GlobalTransform g;
        g.m[3] = glm::vec4(at, 1.0f);
        w.spawn(std::move(body), g);
    }
    std::size_t drones() { return w.query<const industry::Drone&>().count(); }
    void seconds(float s) { app.frames(static_cast<int>(std::lround(s / 0.016f))); }
};

}  // namespace

TEST(Industry, ThePaceFollowsEfficiencyAndTheNightShift) {
    struct Case {
        std::uint32_t efficiency;
        bool night_shift;
        float time;
        float period;  // s between units
    } cases[] = {
        {0, false, kNoon, 9.0f},     {5, false, kNoon, 3.0f},     {5, true, kMidnight, 1.5f},
        {5, true, kNoon, 3.0f},      {0, true, kMidnight, 4.5f},  {0, false, kMidnight, 9.0f},
        {9, false, kNoon, 3.0f},  // beyond the top level counts as the top
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(industry::miner_period(c.efficiency) / industry::pace(c.night_shift, c.time), c.period)
            << c.efficiency << (c.night_shift ? " with" : " without") << " the night shift at " << c.time;

    // In play: a unit every 1.5 s, the timer starting afresh at each.
    MineWorld game;
    game.works().efficiency = 5;
    game.works().night_shift = true;
    game.w.resource_mut<sky::TimeOfDay>()->time = kMidnight;
    game.miner({0.0f, 0.0f, 0.0f});
    game.app.frames(93);
    EXPECT_EQ(game.works().produced, 0u);
    game.app.frames(2);
    EXPECT_EQ(game.works().produced, 1u);
    game.app.frames(94);
    EXPECT_EQ(game.works().produced, 2u);
}

TEST(Industry, FiftyMinersFlyAtMostTwentyFourDronesAndSellEverything) {
    MineWorld game;
    game.works().logistics = true;
    game.works().efficiency = 5;
    for (std::uint32_t i = 0; i < 50; ++i) game.miner({float(i) * 3.0f, 0.0f, 0.0f}, i + 1);
    const std::array<std::uint32_t, 6> stock = game.stats().resources;
    game.seconds(3.1f);
    EXPECT_EQ(game.works().produced, 50u);
    EXPECT_EQ(game.drones(), 24u);
    std::uint32_t pending = 0;
    for (const std::uint32_t p : game.works().pending) pending += p;
    EXPECT_EQ(pending, 50u) << "units beyond the drones wait too";
    EXPECT_EQ(game.stats().resources, stock) << "nothing goes to the stock with the drones on";
    EXPECT_EQ(game.works().pending[0] + game.works().pending[2] + game.works().pending[3] + game.works().pending[4], 0u)
        << "off ore: Stone and Stuff only";
    for (const industry::Drone& d : game.w.query<const industry::Drone&>()) {
        EXPECT_EQ(d.to, glm::vec3(400.0f, 20.0f, 300.0f)) << "above the factory district";
        EXPECT_GE(d.duration, 6.0f);
        EXPECT_LE(d.duration, 60.0f);
    }

    const std::uint32_t stone = game.works().pending[1], stuff = game.works().pending[5];
    game.works().report_timer = 44.99f;
    game.app.frames(1);
    const std::vector<economy::Earn>& paid = game.app.collected<economy::Earn>();
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].reason, "DRONE LOGISTICS");
    EXPECT_EQ(paid[0].amount, std::int64_t(float(stone) * 1.5f) + std::int64_t(float(stuff) * 4.5f));
    EXPECT_EQ(game.works().earned, paid[0].amount);
    EXPECT_EQ(game.works().pending, (std::array<std::uint32_t, 6>{}));
    EXPECT_EQ(game.works().report_timer, 0.0f);
}

TEST(Industry, OreGivesStoneIronAndGoldAndElsewhereStoneAndStuff) {
    struct Case {
        std::uint32_t seed;
        bool on_ore;
        std::array<float, 6> share;  // roughly, over 4000 units
    } cases[] = {
        {1, true, {0.0f, 0.38f, 0.5f, 0.12f, 0.0f, 0.0f}},
        {77, true, {0.0f, 0.38f, 0.5f, 0.12f, 0.0f, 0.0f}},
        {1, false, {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f}},
        {4242, false, {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        std::array<int, 6> counts{};
        for (std::uint64_t n = 1; n <= 4000; ++n) ++counts[industry::roll_material(c.seed, n, c.on_ore)];
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_NEAR(counts[k] / 4000.0f, c.share[k], c.share[k] == 0.0f ? 0.0f : 0.03f)
                << "seed " << c.seed << (c.on_ore ? " on ore" : " off ore") << ", material " << k;
        }
        EXPECT_EQ(industry::roll_material(c.seed, 12, c.on_ore), industry::roll_material(c.seed, 12, c.on_ore));
    }
}

TEST(Industry, ABoulderWithinThirtyFiveMetresIsOreAndABuildingIsNot) {
    struct Case {
        float distance;
        std::uint8_t kind;
        bool ore;
    } cases[] = {{34.9f, 2, true}, {35.0f, 2, false}, {10.0f, 0, false}, {10.0f, 1, false}, {10.0f, 3, false}};
    for (const Case& c : cases) {
        MineWorld game;
        game.boulder({c.distance, 0.0f, 0.0f}, c.kind);
        const eng::Entity m = game.miner({0.0f, 0.0f, 0.0f});
        game.seconds(9.1f);
        ASSERT_EQ(game.works().produced, 1u);
        EXPECT_EQ(game.w.get<props::AutoMiner>(m)->flag, c.ore) << c.distance << " m, kind " << int(c.kind);
        game.app.frames(1);
        EXPECT_EQ(game.works().miners_on_ore, c.ore ? 1u : 0u);
    }
}

TEST(Industry, SalesPayTheDronesRateCutPerKind) {
    std::array<std::uint32_t, 6> pending{0, 1, 0, 3, 0, 0};
    const industry::Sale sale = industry::sell_pending(pending);
    EXPECT_EQ(sale.total, 113);
    // The pieces go in material order, Stone before Gold.
    EXPECT_EQ(sale.text, "Your drones sold 1 Stone, 3 Gold for $113.");
    EXPECT_EQ(pending, (std::array<std::uint32_t, 6>{}));

    std::array<std::uint32_t, 6> big{0, 0, 12, 1000, 0, 1};
    EXPECT_EQ(industry::sell_pending(big).text, "Your drones sold 12 Iron, 1000 Gold, 1 Stuff for $37,612.");
    std::array<std::uint32_t, 6> none{};
    const industry::Sale nothing = industry::sell_pending(none);
    EXPECT_EQ(nothing.total, 0);
    EXPECT_TRUE(nothing.text.empty());
}

TEST(Industry, ReportsComeEveryFortyFiveSecondsOnlyWhileAMinerRuns) {
    MineWorld game;
    game.works().pending[3] = 2;
    game.seconds(50.0f);
    EXPECT_TRUE(game.app.collected<common::Notify>().empty()) << "no miner, no report";
    EXPECT_GT(game.works().report_timer, 45.0f) << "the timer keeps growing";
    EXPECT_EQ(game.works().pending[3], 2u) << "pending units stay pending";

    game.miner({0.0f, 0.0f, 0.0f});
    game.app.frames(2);
    const std::vector<common::Notify>& said = game.app.collected<common::Notify>();
    ASSERT_EQ(said.size(), 1u) << "the first frame with a miner reports";
    EXPECT_EQ(said[0].text, "Industrial report: 1 Auto-Miner(s) running (0 on real ore). The empire grows.");
    EXPECT_EQ(said[0].kind, 2);
    EXPECT_EQ(game.works().pending[3], 2u) << "without the drones nothing is sold";

    // Without the drones every unit goes into the stock.
    const std::uint32_t stone = game.stats().resources[1], stuff = game.stats().resources[5];
    game.seconds(9.0f);
    EXPECT_EQ(game.stats().resources[1] + game.stats().resources[5], stone + stuff + 1);
    game.stats().resources[1] = game.stats().resources[5] = 0xFFFFFFFFu;
    game.seconds(9.0f);
    EXPECT_EQ(game.stats().resources[1], 0xFFFFFFFFu) << "the stock saturates";
    EXPECT_EQ(game.stats().resources[5], 0xFFFFFFFFu);
}

TEST(Industry, DronesArcToTheHubFacingTheirWay) {
    const industry::Drone near = industry::drone_for({0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
    EXPECT_EQ(near.duration, 6.0f);
    EXPECT_EQ(near.from, glm::vec3(0.0f, 2.5f, 0.0f));
    EXPECT_EQ(near.to, glm::vec3(10.0f, 8.0f, 0.0f));
    EXPECT_EQ(industry::drone_for({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5000.0f}).duration, 60.0f);
    EXPECT_FLOAT_EQ(industry::drone_for({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 560.0f}).duration, 20.0f);

    industry::Drone d{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -100.0f}, 0.5f, 10.0f};
    const eng::Transform mid = industry::drone_pose(d, 0.0f);
    EXPECT_NEAR(mid.translation.y, 6.0f + 40.0f + 5.0f, 1e-3f);
    EXPECT_NEAR(mid.translation.z, -50.0f, 1e-3f);
    const glm::vec3 nose = mid.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    EXPECT_LT(nose.z, -0.9f) << "facing its way";
    EXPECT_LT(nose.y, -0.2f) << "nose down";
    // Straight up: no heading, so the fixed one.
    const industry::Drone up{{0.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}, 0.0f, 6.0f};
    const glm::vec3 fixed = industry::drone_pose(up, 0.0f).rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    const float yaw = std::atan2(-1.0f, 0.0f);
    EXPECT_NEAR(fixed.x, -std::sin(yaw) * std::cos(0.25f), 1e-4f);

    // A drone goes when it arrives.
    MineWorld game;
    game.w.spawn(near, eng::Transform{});
    game.seconds(5.9f);
    EXPECT_EQ(game.drones(), 1u);
    game.seconds(0.2f);
    EXPECT_EQ(game.drones(), 0u);
}

TEST(Industry, TheSaveLineKeepsFiveValuesAndCutsATooHighLevel) {
    Industry works;
    works.efficiency = 3;
    works.logistics = true;
    works.night_shift = false;
    works.produced = 123456789012ull;
    works.earned = -45;
    works.pending[2] = 7;
    economy::Stats stats;
    save::SaveState state;
    state.stats = &stats;
    state.industry = save::industry_values(works);
    const std::string text = save::save_text(state);
    EXPECT_NE(text.find("\nindustry 3 1 0 123456789012 -45\n"), std::string::npos);
    const std::optional<save::SaveData> read = save::parse_save_text(text);
    ASSERT_TRUE(read);
    Industry back;
    back.report_timer = 3.0f;
    save::apply_industry(read->industry, back);
    EXPECT_EQ(back.efficiency, 3u);
    EXPECT_TRUE(back.logistics);
    EXPECT_FALSE(back.night_shift);
    EXPECT_EQ(back.produced, 123456789012ull);
    EXPECT_EQ(back.earned, -45);
    EXPECT_EQ(back.pending, (std::array<std::uint32_t, 6>{})) << "pending units are not saved";

    eng::LogCapture log;
    Industry clamped;
    save::apply_industry(save::IndustryValues{9, false, true, 1, 2}, clamped);
    EXPECT_EQ(clamped.efficiency, 5u);
    EXPECT_TRUE(clamped.night_shift);
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "Miner Efficiency 9"));
}
