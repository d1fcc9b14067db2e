// Town discovery and the explored map: the cells that open around the player, the money for the
// 5 % steps and the towns, the fog over the map picture as a function of its bytes, and the
// discoveries' save text and its restore.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "economy/economy.h"
#include "engine/transform.h"
#include "explore/explore.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/saves.h"

namespace {

using explore::Discoveries;

// The island grid at full size, every point at `height`.
worldgen::IslandLayout flat_island(float height) { return test::flat_layout(1025, 1025, height); }

// Ready for checks over `layout`, nothing revealed.
Discoveries prepared(const worldgen::IslandLayout& layout) {
    Discoveries found;
    economy::Stats stats;
    explore::prepare(found, layout, nullptr, stats);
    return found;
}

std::vector<std::size_t> revealed_cells(const Discoveries& found) {
    std::vector<std::size_t> out;
    for (std::size_t cell = 0; cell < explore::kCells; ++cell)
        if (explore::is_revealed(found, cell)) out.push_back(cell);
    return out;
}

TEST(ExploreReveal, CellsOpenWithinTheRadiusOfTheAltitudeAndNoneWrapAtTheEdges) {
    struct Case {
        float ground;
        glm::vec3 probe;
        float radius;  // the cells whose centres lie within it, plus half a cell, open
    };
    for (const Case& c : {
             Case{10.0f, {-8.0f, 10.0f, 24.0f}, 75.0f},         // on the ground
             Case{10.0f, {100.0f, 410.0f, -300.0f}, 435.0f},    // 400 m up
             Case{10.0f, {100.0f, 5000.0f, -300.0f}, 435.0f},   // higher still sees no farther
             Case{-40.0f, {0.0f, 0.0f, 0.0f}, 75.0f},           // on the sea: from the water, not the bed
             Case{-40.0f, {0.0f, 100.0f, 0.0f}, 165.0f},        // 100 m over the water
             Case{10.0f, {-1020.0f, 10.0f, 1019.0f}, 75.0f},    // a corner: cut off, not wrapped
             Case{10.0f, {1023.0f, 310.0f, -1023.0f}, 345.0f},  // the other corner, 300 m up
         }) {
        const worldgen::IslandLayout layout = flat_island(c.ground);
        Discoveries found = prepared(layout);
        found.dirty = false;
        economy::Stats stats;
        explore::discover_at(found, layout, stats, c.probe);
        std::vector<std::size_t> expected;
        for (std::size_t cell = 0; cell < explore::kCells; ++cell)
            if (glm::length(explore::cell_centre(cell) - glm::vec2(c.probe.x, c.probe.z)) <= c.radius + 16.0f)
                expected.push_back(cell);
        EXPECT_EQ(revealed_cells(found), expected) << c.probe.x << " " << c.probe.y;
        EXPECT_EQ(found.to_paint.size(), expected.size());
        EXPECT_TRUE(found.dirty);
    }
}

TEST(ExploreReveal, OutsideTheSquareOrNotANumberNothingOpensAndNoTownIsEntered) {
    worldgen::IslandLayout layout = flat_island(10.0f);
    worldgen::Town north;
    north.name = "Frostby";
    north.centre = {1500.0f, 0.0f};
    north.radius = 200.0f;
    layout.towns = {north};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const glm::vec3 probe :
         {glm::vec3(1500.0f, 10.0f, 0.0f), glm::vec3(1024.0f, 10.0f, 0.0f), glm::vec3(0.0f, 10.0f, -1024.5f),
          glm::vec3(nan, 10.0f, 0.0f), glm::vec3(0.0f, nan, 0.0f), glm::vec3(-1000.0f, 10.0f, nan)}) {
        Discoveries found = prepared(layout);
        found.dirty = false;
        economy::Stats stats;
        const explore::Finds finds = explore::discover_at(found, layout, stats, probe);
        EXPECT_TRUE(revealed_cells(found).empty()) << probe.x << " " << probe.y << " " << probe.z;
        EXPECT_EQ(finds.towns, 0u);
        EXPECT_FALSE(found.dirty);
    }
}

TEST(ExploreReveal, LandIsWhereAnyOfFiveSamplesStandsAboveTheWater) {
    // A sea with one spike of ground, under each of a cell's five samples in turn.
    constexpr std::size_t cell = 20 * 64 + 33;
    const glm::vec2 centre = explore::cell_centre(cell);
    struct Case {
        glm::vec2 off;
        float height;
        bool land;
    };
    for (const Case& c : {Case{{0, 0}, 5.0f, true}, Case{{10, 10}, 5.0f, true}, Case{{-10, -10}, 5.0f, true},
                          Case{{10, -10}, 5.0f, true}, Case{{-10, 10}, 5.0f, true}, Case{{12, 0}, 5.0f, false},
                          Case{{0, 0}, 0.3f, false}, Case{{0, 0}, 0.31f, true}}) {
        const glm::vec2 spike = centre + c.off;
        const auto col = std::size_t((spike.x + 1024.0f) / 2.0f), row = std::size_t((spike.y + 1024.0f) / 2.0f);
        const worldgen::IslandLayout layout = test::grid_layout(
            1025, 1025, [&](std::size_t x, std::size_t z) { return x == col && z == row ? c.height : -3.0f; });
        Discoveries found;
        explore::mark_land_cells(found, layout);
        EXPECT_EQ(found.land[cell] != 0, c.land) << c.off.x << " " << c.off.y << " " << c.height;
        EXPECT_EQ(found.land_cells, c.land ? 1u : 0u);
    }
}

TEST(ExploreReveal, SeaCellsOpenAndWaitForTheMapButNeverCount) {
    // Land west of x = 0, sea east of it.
    const worldgen::IslandLayout layout =
        test::grid_layout(1025, 1025, [](std::size_t x, std::size_t) { return x < 512 ? 5.0f : -5.0f; });
    Discoveries found = prepared(layout);
    EXPECT_EQ(found.land_cells, 64u * 32u);
    economy::Stats stats;
    explore::discover_at(found, layout, stats, {0.0f, 5.0f, 0.0f});
    std::uint64_t land = 0, sea = 0;
    for (const std::size_t cell : revealed_cells(found)) (found.land[cell] ? land : sea) += 1;
    EXPECT_GT(sea, 0u);
    EXPECT_EQ(found.revealed_land_cells, land);
    EXPECT_EQ(found.to_paint.size(), land + sea);
}

// Land only in the `side` × `side` cells of the grid's north-west corner.
Discoveries with_land(std::size_t side) {
    Discoveries found;
    found.revealed.assign(explore::kWords, 0);
    found.land.assign(explore::kCells, 0);
    for (std::size_t r = 0; r < side; ++r)
        for (std::size_t c = 0; c < side; ++c) found.land[r * 64 + c] = 1;
    found.land_cells = side * side;
    found.ready = true;
    return found;
}

TEST(ExploreSteps, EachFurtherFivePercentIsPaidOnceAndAJumpPaysOnlyItsHighestStep) {
    // 100 land cells in the corner; a probe on the ground there opens 8 of them.
    const worldgen::IslandLayout layout = flat_island(0.0f);
    Discoveries found = with_land(10);
    economy::Stats stats;
    const explore::Finds corner = explore::discover_at(found, layout, stats, {-1020.0f, 0.0f, -1020.0f});
    EXPECT_EQ(corner.new_land, found.revealed_land_cells);
    ASSERT_EQ(found.revealed_land_cells, 8u);
    EXPECT_EQ(corner.step_percent, 5u);
    EXPECT_EQ(stats.explored, 8u);
    // Opening nothing new pays nothing.
    EXPECT_FALSE(explore::discover_at(found, layout, stats, {-1020.0f, 0.0f, -1020.0f}).step_percent);
    // From 400 m up the rest of the land opens at once: 100 %, and only that step is paid.
    const explore::Finds high = explore::discover_at(found, layout, stats, {-900.0f, 400.0f, -900.0f});
    EXPECT_EQ(found.revealed_land_cells, 100u);
    EXPECT_EQ(high.step_percent, 100u);
    EXPECT_EQ(found.announced_steps, 20u);
    EXPECT_EQ(stats.explored, 100u);
}

TEST(ExploreSteps, TheExploredCounterNeverGoesDown) {
    const worldgen::IslandLayout layout = flat_island(0.0f);
    Discoveries found = with_land(10);
    economy::Stats stats;
    stats.explored = 40;
    explore::discover_at(found, layout, stats, {-1020.0f, 0.0f, -1020.0f});
    EXPECT_EQ(stats.explored, 40u);
}

// ---- the system, with its messages ----

eng::GlobalTransform placed_at(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

// The plugin on its own over `layout`, the player's body at `at`, in a saves folder of its own
// (the save text goes into the process-wide slot).
struct Played {
    test::TempSaves saves;
    test::HeadlessApp app{std::chrono::milliseconds(100)};
    eng::Entity body;

    explicit Played(worldgen::IslandLayout layout, glm::vec3 at) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>().init_resource<economy::Stats>();
        app.collect<economy::Earn>().collect<common::Notify>().collect<feedback::Stamp>();
        app.add_plugins(explore::ExplorePlugin{});
        app.insert_resource(std::move(layout));
        body = app.world().spawn(placed_at(at));
        player::PlayerState state;
        state.body = body;
        app.insert_resource(state);
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    void move_to(glm::vec3 at) { *app.world().get_mut<eng::GlobalTransform>(body) = placed_at(at); }
};

TEST(ExploreChecks, AllOfTheIslandPaysItsStepWithTheStampAndTheWholeIslandNoticeOnly) {
    // An islet of land around the middle, all of it seen from where the player stands.
    const worldgen::IslandLayout islet = test::grid_layout(1025, 1025, [](std::size_t x, std::size_t z) {
        return std::abs(int(x) - 512) < 20 && std::abs(int(z) - 512) < 20 ? 4.0f : -6.0f;
    });
    Played game(islet, {0.0f, 4.0f, 0.0f});
    game.app.frames(2);
    const Discoveries& found = *game.app.world().resource<Discoveries>();
    ASSERT_TRUE(found.ready);
    ASSERT_GT(found.land_cells, 0u);
    EXPECT_EQ(found.revealed_land_cells, found.land_cells);
    const auto& earned = game.app.collected<economy::Earn>();
    ASSERT_EQ(earned.size(), 1u);
    EXPECT_EQ(earned[0].reason, "ISLAND 100% EXPLORED");
    EXPECT_EQ(earned[0].amount, 115);
    EXPECT_FALSE(earned[0].at);
    EXPECT_FALSE(earned[0].chaos);
    EXPECT_EQ(game.notices(), std::vector<std::string>{"YOU'VE SEEN THE WHOLE ISLAND. (HAVE YOU, THOUGH?)"});
    const auto& stamps = game.app.collected<feedback::Stamp>();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps[0].text, "ALL OF IT!");
    EXPECT_EQ(stamps[0].color, glm::vec4(0.32f, 0.93f, 0.64f, 1.0f));
}

TEST(ExploreChecks, AStepBelowAllOfItIsNoticedAndPaidAndTheChecksComeEveryFewTenths) {
    Played game(flat_island(2.0f), {0.0f, 2.0f, 0.0f});
    game.app.frames(1);
    EXPECT_TRUE(game.app.collected<economy::Earn>().empty()) << "the first check opens under 1 %";
    // From 380 m up: about 15 % of a square island of land.
    game.move_to({0.0f, 382.0f, 0.0f});
    game.app.frames(3);
    EXPECT_TRUE(game.app.collected<economy::Earn>().empty()) << "0.3 s later: no check yet";
    game.app.frames(2);
    const auto& earned = game.app.collected<economy::Earn>();
    ASSERT_EQ(earned.size(), 1u);
    EXPECT_EQ(earned[0].reason, "ISLAND 10% EXPLORED");
    EXPECT_EQ(earned[0].amount, 25);
    EXPECT_EQ(game.notices(), std::vector<std::string>{"ISLAND EXPLORED: 10%"});
    EXPECT_TRUE(game.app.collected<feedback::Stamp>().empty());
}

TEST(ExploreChecks, EveryTownEnteredIsGreetedAndPaidOnceUpToTheSixtyFourth) {
    // Sixty-five towns on one spot, the player inside all of them from the start.
    worldgen::IslandLayout layout = flat_island(2.0f);
    for (int i = 0; i < 65; ++i) {
        worldgen::Town town;
        town.name = "Town " + std::to_string(i);
        town.centre = {300.0f, -200.0f};
        town.radius = 90.0f;
        layout.towns.push_back(town);
    }
    worldgen::Town far;
    far.name = "Elsewhere";
    far.centre = {-600.0f, 0.0f};
    far.radius = 50.0f;
    layout.towns.insert(layout.towns.begin() + 1, far);
    Played game(layout, {330.0f, 2.0f, -180.0f});
    game.app.frames(1);
    std::vector<std::string> greeted;
    for (const std::string& text : game.notices()) greeted.push_back(text);
    ASSERT_EQ(greeted.size(), 63u) << "the 65th and 66th of the list are never entered";
    EXPECT_EQ(greeted.front(), "WELCOME TO Town 0");
    EXPECT_EQ(greeted[1], "WELCOME TO Town 1");
    EXPECT_EQ(greeted.back(), "WELCOME TO Town 62");
    const auto& earned = game.app.collected<economy::Earn>();
    ASSERT_EQ(earned.size(), 63u);
    for (const economy::Earn& e : earned) EXPECT_EQ(e.amount, 25);
    EXPECT_EQ(earned[1].reason, "NEW TOWN: Town 1");
    EXPECT_EQ(game.app.world().resource<economy::Stats>()->towns, 63u);

    // A walk to the town far off greets it; back in the crowd nobody is greeted again.
    game.move_to({-600.0f, 2.0f, 20.0f});
    game.app.frames(5);
    game.move_to({330.0f, 2.0f, -180.0f});
    game.app.frames(5);
    EXPECT_EQ(game.notices().size(), 64u);
    EXPECT_EQ(game.notices().back(), "WELCOME TO Elsewhere");
    const Discoveries& found = *game.app.world().resource<Discoveries>();
    EXPECT_EQ(found.visited, ~std::uint64_t(0));
    EXPECT_EQ(game.app.world().resource<economy::Stats>()->towns, 64u);
}

TEST(ExploreChecks, AVehicleDrivenIsTheProbeAndWithoutAnyBodyNothingOpens) {
    Played game(flat_island(2.0f), {-900.0f, 2.0f, -900.0f});
    const eng::Entity car = game.app.world().spawn(placed_at({500.0f, 2.0f, 500.0f}));
    game.app.world().resource_mut<player::PlayerState>()->vehicle = car;
    game.app.frames(1);
    const Discoveries& found = *game.app.world().resource<Discoveries>();
    EXPECT_TRUE(explore::is_revealed(found, *explore::cell_at(500.0f, 500.0f)));
    EXPECT_FALSE(explore::is_revealed(found, *explore::cell_at(-900.0f, -900.0f)));
    game.app.world().despawn(car);
    game.app.world().despawn(game.body);
    const std::size_t before = revealed_cells(found).size();
    game.app.frames(8);
    EXPECT_EQ(revealed_cells(*game.app.world().resource<Discoveries>()).size(), before);
}

// ---- the save ----

TEST(ExploreSave, TheTextHoldsEveryWordInHexAndTheSetsInDecimal) {
    Discoveries found;
    found.revealed.assign(explore::kWords, 0);
    found.revealed[0] = 0xff;
    found.revealed[63] = 0x8000000000000001ull;
    found.visited = 5;
    found.secrets = ~std::uint64_t(0);
    found.sightings = 16;
    const std::string text = explore::save_text(found);
    const std::string hex = "00000000000000ff" + std::string(62 * 16, '0') + "8000000000000001";
    EXPECT_EQ(text, "explored " + hex + "\nvisited 5\nsecrets 18446744073709551615\nsightings 16\n");
    EXPECT_EQ(explore::read_revealed(hex), found.revealed);
    EXPECT_EQ(explore::save_text(Discoveries{}), "explored \nvisited 0\nsecrets 0\nsightings 0\n");
}

TEST(ExploreSave, EachPieceOfSixteenDigitsReadsOnItsOwn) {
    struct Case {
        std::string hex;
        std::array<std::uint64_t, 3> first;  // words 0, 1 and 2
    };
    const std::string zeros(16, '0');
    for (const Case& c : {
             Case{"", {0, 0, 0}},
             Case{"00000000000000ff", {0xff, 0, 0}},
             Case{"00000000000000FF"
                  "ABCDEFabcdef0123",
                  {0xff, 0xabcdefabcdef0123ull, 0}},
             Case{"+000000000000abc"
                  "fffffffffffffffe",
                  {0xabc, 0xfffffffffffffffeull, 0}},
             Case{"0000000000000zz1"
                  "0000000000000002",
                  {0, 2, 0}},  // a bad piece reads 0 alone
             Case{"-000000000000001"
                  "0000000000000003",
                  {0, 3, 0}},
             Case{"+" + std::string(15, ' ') + "0000000000000004", {0, 4, 0}},
             Case{zeros + zeros + "abc", {0, 0, 0xabc}},  // a short last piece
             Case{zeros + "0000000000000001" + "+", {0, 1, 0}},
         }) {
        const std::vector<std::uint64_t> words = explore::read_revealed(c.hex);
        ASSERT_EQ(words.size(), 64u);
        EXPECT_EQ((std::array<std::uint64_t, 3>{words[0], words[1], words[2]}), c.first) << c.hex;
        for (std::size_t k = 3; k < 64; ++k) EXPECT_EQ(words[k], 0u) << c.hex;
    }
    // Pieces past the 64th are ignored.
    std::string long_text;
    for (int k = 0; k < 66; ++k) long_text += "0000000000000007";
    const std::vector<std::uint64_t> words = explore::read_revealed(long_text);
    EXPECT_EQ(words, std::vector<std::uint64_t>(64, 7));
}

save::SaveData saved_world(std::uint64_t seed, std::string explored) {
    save::SaveData saved;
    saved.seed = seed;
    saved.explored = std::move(explored);
    saved.visited = 6;
    saved.secrets = 9;
    saved.sightings = 3;
    return saved;
}

TEST(ExploreSave, AWorldOfTheSameSeedComesBackAndNoEarlierStepIsPaidAgain) {
    worldgen::IslandLayout layout = flat_island(2.0f);
    layout.seed = 1337;
    // The whole top quarter of the grid seen: 25 %.
    std::string hex;
    for (int k = 0; k < 16; ++k) hex += "ffffffffffffffff";
    const save::SaveData saved = saved_world(1337, hex);
    Discoveries found;
    economy::Stats stats;
    stats.explored = 3;  // the counter line was older than the map
    explore::prepare(found, layout, &saved, stats);
    EXPECT_EQ(found.revealed_land_cells, 1024u);
    EXPECT_EQ(found.announced_steps, 5u);
    EXPECT_EQ(stats.explored, 25u);
    EXPECT_EQ(found.visited, 6u);
    EXPECT_EQ(found.secrets, 9u);
    EXPECT_EQ(found.sightings, 3u);
    EXPECT_EQ(found.to_paint.size(), 1024u);
    EXPECT_EQ(found.to_paint.front(), 0u);
    EXPECT_EQ(found.to_paint.back(), 1023u);
    EXPECT_TRUE(found.dirty) << "the restored map goes back into the save text";

    // Just below the seen quarter: more land opens, still under 30 %.
    const explore::Finds finds = explore::discover_at(found, layout, stats, {0.0f, 2.0f, -500.0f});
    EXPECT_GT(finds.new_land, 0u);
    EXPECT_FALSE(finds.step_percent);

    // Another seed's save, or one without a seed, restores nothing.
    for (const save::SaveData& other : {saved_world(1338, hex), save::SaveData{}}) {
        Discoveries fresh;
        economy::Stats kept;
        explore::prepare(fresh, layout, &other, kept);
        EXPECT_EQ(fresh.revealed_land_cells, 0u);
        EXPECT_EQ(fresh.visited, 0u);
        EXPECT_EQ(fresh.secrets, 0u);
        EXPECT_TRUE(fresh.to_paint.empty());
        EXPECT_EQ(fresh.announced_steps, 0u);
    }
}

TEST(ExploreSave, WhatThePlayerFoundComesBackThroughTheSaveFileAfterARestart) {
    // A drive and two towns in one run, the file written as the game saves it.
    worldgen::IslandLayout layout = flat_island(2.0f);
    layout.seed = 1337;
    for (const glm::vec2 centre : {glm::vec2(-300.0f, 0.0f), glm::vec2(300.0f, 0.0f)}) {
        worldgen::Town town;
        town.name = "Town";
        town.centre = centre;
        town.radius = 60.0f;
        layout.towns.push_back(town);
    }
    std::string file;
    Discoveries before;
    {
        Played run(layout, {-300.0f, 2.0f, 0.0f});
        for (int step = 0; step <= 12; ++step) {
            run.move_to({-300.0f + 50.0f * float(step), 2.0f + 20.0f * float(step), 0.0f});
            run.app.frames(5);
        }
        run.app.world().resource_mut<Discoveries>()->secrets = 1u << 29;  // as the secrets module would
        run.app.world().resource_mut<Discoveries>()->dirty = true;
        run.app.frames(31);
        before = *run.app.world().resource<Discoveries>();
        const economy::Stats stats = *run.app.world().resource<economy::Stats>();
        ASSERT_EQ(stats.towns, 2u);
        save::SaveState state;
        state.seed = 1337;
        state.stats = &stats;
        file = save::save_text(state);
    }
    const std::optional<save::SaveData> read = save::parse_save_text(file);
    ASSERT_TRUE(read);
    economy::Stats stats;
    save::apply_counters(read->counters, stats);
    Played again(layout, {-300.0f, 2.0f, 0.0f});
    again.app.world().insert_resource(save::LoadedSave{*read});
    *again.app.world().resource_mut<economy::Stats>() = stats;
    again.app.frames(2);
    const Discoveries& after = *again.app.world().resource<Discoveries>();
    EXPECT_EQ(after.revealed, before.revealed);
    EXPECT_EQ(after.visited, 3u);
    EXPECT_EQ(after.secrets, 1u << 29);
    EXPECT_EQ(after.announced_steps, before.announced_steps);
    EXPECT_EQ(again.app.world().resource<economy::Stats>()->explored, before.revealed_land_cells * 100 / 4096);
    // Back where the first town is: no greeting, no step paid again.
    EXPECT_TRUE(again.app.collected<economy::Earn>().empty());
    EXPECT_TRUE(again.notices().empty());
    // Nothing new opened, yet the next save must keep the map.
    EXPECT_EQ(save::context().exploration.copy(), explore::save_text(after));
}

TEST(ExploreSave, TheSlotIsRewrittenOnlyWhenSomethingChangedAndAtMostEveryThreeSeconds) {
    Played game(flat_island(2.0f), {0.0f, 2.0f, 0.0f});
    game.app.frames(1);
    const std::string first = save::context().exploration.copy();
    EXPECT_EQ(first, explore::save_text(*game.app.world().resource<Discoveries>()));
    EXPECT_NE(first.find("explored "), std::string::npos);
    // Somewhere new at once: the slot waits out its three seconds.
    game.move_to({600.0f, 2.0f, 600.0f});
    game.app.frames(25);
    EXPECT_EQ(save::context().exploration.copy(), first);
    game.app.frames(6);
    const std::string second = save::context().exploration.copy();
    EXPECT_NE(second, first);
    EXPECT_EQ(second, explore::save_text(*game.app.world().resource<Discoveries>()));
    // Standing still changes nothing, so nothing is rewritten.
    save::context().exploration.publish("kept");
    game.app.frames(40);
    EXPECT_EQ(save::context().exploration.copy(), "kept");
}

// ---- the fog ----

std::vector<std::uint8_t> picture_of(glm::u8vec4 colour) {
    std::vector<std::uint8_t> out(explore::kPictureBytes);
    for (std::size_t i = 0; i < out.size(); i += 4)
        for (int k = 0; k < 4; ++k) out[i + std::size_t(k)] = colour[k];
    return out;
}

TEST(ExploreFog, TheDarkeningShadesEachChannelAndKeepsAlpha) {
    struct Case {
        glm::u8vec4 in, out;
    };
    for (const Case& c : {Case{{0, 0, 0, 255}, {18, 23, 35, 255}}, Case{{255, 255, 255, 7}, {74, 79, 91, 7}},
                          Case{{100, 50, 200, 0}, {40, 34, 79, 0}}, Case{{1, 1, 1, 1}, {18, 23, 36, 1}}}) {
        std::vector<std::uint8_t> px{c.in.r, c.in.g, c.in.b, c.in.a};
        explore::darken_picture(px);
        EXPECT_EQ(glm::u8vec4(px[0], px[1], px[2], px[3]), c.out) << int(c.in.r);
    }
}

TEST(ExploreFog, TheFirstTimeDarkensTheWholePictureThenOnlyTheNewBlocksAreCopiedBack) {
    const glm::u8vec4 bright{200, 220, 120, 255};
    std::vector<std::uint8_t> picture = picture_of(bright);
    Discoveries found;
    found.to_paint = {0, 64 * 5 + 3};
    std::vector<eng::ImageRegion> changed{{1, 1, 1, 1}};
    ASSERT_TRUE(explore::paint_fog(found, picture, changed));
    ASSERT_TRUE(found.pristine_map);
    EXPECT_EQ(*found.pristine_map, picture_of(bright));
    EXPECT_TRUE(found.to_paint.empty());
    EXPECT_TRUE(changed.empty()) << "the whole picture goes up the first time";
    const auto pixel = [&](std::size_t x, std::size_t y) {
        const std::uint8_t* p = &picture[(y * 512 + x) * 4];
        return glm::u8vec4(p[0], p[1], p[2], p[3]);
    };
    const glm::u8vec4 dark{62, 71, 62, 255};
    EXPECT_EQ(pixel(0, 0), bright);
    EXPECT_EQ(pixel(7, 7), bright);
    EXPECT_EQ(pixel(8, 0), dark);
    EXPECT_EQ(pixel(0, 8), dark);
    // Cell column 3, row 5: pixels 24 … 31 across, 40 … 47 down.
    EXPECT_EQ(pixel(24, 40), bright);
    EXPECT_EQ(pixel(31, 47), bright);
    EXPECT_EQ(pixel(23, 40), dark);
    EXPECT_EQ(pixel(32, 47), dark);
    EXPECT_EQ(pixel(24, 48), dark);
    EXPECT_EQ(pixel(300, 300), dark);

    found.to_paint = {4095, 64};
    ASSERT_TRUE(explore::paint_fog(found, picture, changed));
    EXPECT_EQ(changed, (std::vector<eng::ImageRegion>{{504, 504, 8, 8}, {0, 8, 8, 8}}));
    EXPECT_EQ(pixel(511, 511), bright);
    EXPECT_EQ(pixel(503, 511), dark);
    EXPECT_EQ(pixel(0, 15), bright);
    EXPECT_EQ(pixel(0, 16), dark);
}

TEST(ExploreFog, APictureOfTheWrongSizeIsLeftAloneAndTheCellsWait) {
    Discoveries found;
    found.to_paint = {1, 2};
    for (const std::size_t size : {std::size_t(0), explore::kPictureBytes - 4, explore::kPictureBytes + 4}) {
        std::vector<std::uint8_t> picture(size, 200);
        std::vector<eng::ImageRegion> changed;
        EXPECT_FALSE(explore::paint_fog(found, picture, changed));
        EXPECT_EQ(picture, std::vector<std::uint8_t>(size, 200));
        EXPECT_EQ(found.to_paint, (std::vector<std::uint64_t>{1, 2}));
        EXPECT_FALSE(found.pristine_map);
    }
}

TEST(ExploreFog, TheCellsWaitForTheHudsPictureWhichIsDarkenedOnceAndThenSentByTheBlock) {
    Played game(flat_island(2.0f), {0.0f, 2.0f, 0.0f});
    game.app.init_resource<eng::Assets<eng::Image>>();
    game.app.frames(3);
    const std::size_t opened = game.app.world().resource<Discoveries>()->to_paint.size();
    ASSERT_GT(opened, 0u) << "no picture yet: the cells wait";

    eng::Image image = eng::Image::filled(512, 512, {200, 220, 120, 255});
    const eng::Handle<eng::Image> handle = game.app.world().resource_mut<eng::Assets<eng::Image>>()->add(image);
    game.app.insert_resource(hud::IslandMapImage{handle});
    game.app.frames(1);
    const auto picture = [&] { return game.app.world().resource<eng::Assets<eng::Image>>()->get(handle); };
    EXPECT_TRUE(game.app.world().resource<Discoveries>()->to_paint.empty());
    EXPECT_TRUE(picture()->changed_regions.empty());
    const auto red_at = [&](float x, float z) {
        const std::size_t px = std::size_t((x + 1024.0f) / 4.0f), py = std::size_t((z + 1024.0f) / 4.0f);
        return picture()->data[(py * 512 + px) * 4];
    };
    EXPECT_EQ(red_at(0.0f, 0.0f), 200);
    EXPECT_EQ(red_at(600.0f, 600.0f), 62);

    game.move_to({600.0f, 2.0f, 600.0f});
    game.app.frames(5);
    const std::vector<eng::ImageRegion>& blocks = picture()->changed_regions;
    EXPECT_FALSE(blocks.empty());
    for (const eng::ImageRegion& block : blocks) {
        EXPECT_EQ(block.width, 8u);
        EXPECT_EQ(block.height, 8u);
        EXPECT_EQ(block.x % 8, 0u);
    }
    EXPECT_EQ(red_at(600.0f, 600.0f), 200);
    EXPECT_EQ(red_at(0.0f, 0.0f), 200);
    EXPECT_EQ(red_at(-600.0f, 600.0f), 62);
}

}  // namespace
