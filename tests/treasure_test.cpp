// The treasure hunt: the clue's words, the planned site and each reason a candidate is
// refused, the bottles on a beach fixture, reading one, the chest a punch digs up.
#include <gtest/gtest.h>

#include <cmath>

#include "economy/economy.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "support/app.h"
#include "support/layout.h"
#include "terrain_parts/terrain_parts.h"
#include "treasure/treasure.h"

namespace {

TEST(TreasureWords, PacesRoundToTensAndTheCompassHasEightPoints) {
    struct Pace {
        float d;
        std::string words;
    };
    for (const Pace& c : {Pace{0.0f, "ten paces"}, Pace{14.0f, "ten paces"}, Pace{15.0f, "twenty paces"},
                          Pace{94.9f, "ninety paces"}, Pace{95.0f, "100 paces"}, Pace{1234.0f, "1230 paces"}}) {
        EXPECT_EQ(treasure::paces_words(c.d), c.words) << c.d;
    }
    struct Bearing {
        float degrees;
        std::string_view word;
    };
    for (const Bearing& c : {Bearing{0.0f, "north"}, Bearing{22.4f, "north"}, Bearing{22.6f, "north-east"},
                             Bearing{90.0f, "east"}, Bearing{180.0f, "south"}, Bearing{270.0f, "west"},
                             Bearing{359.0f, "north"}}) {
        const float a = c.degrees * 3.14159265f / 180.0f;
        // North is -z, east +x.
        EXPECT_EQ(treasure::compass_word(std::sin(a), -std::cos(a)), c.word) << c.degrees;
    }
    struct Warm {
        float d;
        std::string_view word;
    };
    for (const Warm& c : {Warm{5.99f, "RIGHT HERE. PUNCH THE GROUND!"}, Warm{6.0f, "very hot"}, Warm{199.9f, "cool"},
                          Warm{200.0f, "cold"}})
        EXPECT_EQ(treasure::warmth_word(c.d), c.word) << c.d;
}

TEST(TreasureChests, FarSitesPayMoreAndAJackpotSixTimesAsMuch) {
    struct Case {
        float base;
        std::int64_t low, high;
    };
    for (const Case& c : {Case{140.0f, 204, 353}, Case{1400.0f, 960, 1109}}) {
        bool jackpot = false, plain = false;
        for (std::uint32_t count = 1; count <= 300; ++count) {
            const treasure::ChestLoot loot = treasure::open_chest(count, 12.5f, c.base);
            const std::int64_t lo = loot.jackpot ? 6 * c.low : c.low, hi = loot.jackpot ? 6 * c.high : c.high;
            EXPECT_GE(loot.amount, lo) << count;
            EXPECT_LE(loot.amount, hi) << count;
            if (loot.jackpot) {
                EXPECT_EQ(loot.amount % 6, 0) << count;
            }
            EXPECT_GE(loot.gold, 1u);
            EXPECT_LE(loot.gold, 3u);
            jackpot |= loot.jackpot;
            plain |= !loot.jackpot;
        }
        EXPECT_TRUE(jackpot && plain);
    }
    const treasure::ChestLoot a = treasure::open_chest(4, -301.25f, 500.0f), b = treasure::open_chest(4, -301.25f, 500.0f);
    EXPECT_EQ(a.amount, b.amount);
    EXPECT_EQ(a.parrot, b.parrot);
}

constexpr float kInland = 6.0f;

// The sea west of x = 0, a low beach to x = 30, higher ground beyond, and one town.
worldgen::IslandLayout shore(std::uint64_t seed = 42) {
    worldgen::IslandLayout l =
        test::grid_layout(worldgen::island_cells, worldgen::island_cells, [](std::size_t c, std::size_t r) {
            const float x = test::cell_position(c, r).x;
            return x < 0.0f ? -2.0f : (x < 30.0f ? 1.0f : kInland);
        });
    l.seed = seed;
    worldgen::Town town;
    town.name = "Testwick";
    town.centre = {300.0f, 0.0f};
    town.radius = 60.0f;
    l.towns.push_back(town);
    return l;
}

TEST(TreasureBeaches, SpotsLieOnTheLowFlatStripNextToTheSeaFortyMetresApart) {
    const worldgen::IslandLayout l = shore();
    const std::vector<glm::vec3> spots = treasure::survey_beaches(l);
    ASSERT_GE(spots.size(), 5u);
    EXPECT_LE(spots.size(), 60u);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        EXPECT_GE(spots[i].x, 0.0f);
        EXPECT_LT(spots[i].x, 8.0f);
        EXPECT_FLOAT_EQ(spots[i].y, 1.0f);
        for (std::size_t j = 0; j < i; ++j) EXPECT_GE(glm::length(glm::vec2(spots[i].x - spots[j].x, spots[i].z - spots[j].z)), 40.0f);
    }
    EXPECT_EQ(treasure::survey_beaches(l), spots);
}

TEST(TreasurePlan, TheSameDrawsGiveTheSameSiteAndEachRuleCanRefuse) {
    const worldgen::IslandLayout l = shore();
    SplitMix64 a{99}, b{99};
    const auto one = treasure::plan_treasure(l, {}, 5.0f, 0.0f, a);
    const auto two = treasure::plan_treasure(l, {}, 5.0f, 0.0f, b);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->message, two->message);
    EXPECT_EQ(one->position, two->position);
    EXPECT_EQ(a.state, b.state);
    EXPECT_FLOAT_EQ(one->position.y, kInland);
    EXPECT_GE(one->base_distance, 140.0f);
    EXPECT_LE(one->base_distance, 1400.0f);
    EXPECT_LT(glm::length(glm::vec2(one->position.x, one->position.z) - glm::vec2(300.0f, 0.0f)), 260.0f);
    const float off = glm::length(one->mark - glm::vec2(one->position.x, one->position.z));
    EXPECT_GE(off, 5.0f);
    EXPECT_LE(off, 22.0f);
    EXPECT_NE(one->message.find("of the middle of Testwick."), std::string::npos) << one->message;

    struct Case {
        const char* what;
        std::function<void(worldgen::IslandLayout&)> spoil;
    };
    const std::vector<Case> refusals{
        {"no place within 260 m", [](worldgen::IslandLayout& x) { x.towns[0].centre = {-900.0f, -900.0f}; }},
        {"all low ground", [](worldgen::IslandLayout& x) { std::fill(x.heights.begin(), x.heights.end(), 1.5f); }},
        {"all built on", [](worldgen::IslandLayout& x) { x.occupancy.assign(x.heights.size(), 1); }},
        {"all road", [](worldgen::IslandLayout& x) {
             std::fill(x.ground_kinds.begin(), x.ground_kinds.end(), worldgen::GroundKind::Road);
         }},
        {"a lot over the town",
         [](worldgen::IslandLayout& x) {
             worldgen::Lot lot;
             lot.centre = {300.0f, 0.0f};
             lot.size = {700.0f, 700.0f};
             x.lots.push_back(lot);
         }},
        {"steep everywhere",
         [](worldgen::IslandLayout& x) {
             for (std::size_t i = 0; i < x.heights.size(); ++i)
                 x.heights[i] = 10.0f + static_cast<float>(i % x.grid_width);
         }},
    };
    for (const Case& c : refusals) {
        worldgen::IslandLayout spoilt = l;
        c.spoil(spoilt);
        SplitMix64 rng{99};
        EXPECT_FALSE(treasure::plan_treasure(spoilt, {}, 5.0f, 0.0f, rng)) << c.what;
    }
}

// The treasure plugin on the beach fixture with the player far inland.
struct Hunt {
    test::HeadlessApp app{std::chrono::milliseconds(100)};
    eng::Entity body;
    explicit Hunt(worldgen::IslandLayout layout = shore(), glm::vec3 at = {500.0f, kInland, 500.0f}) {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>()
            .init_resource<common::UiFocus>()
            .init_resource<eng::Assets<eng::Mesh>>()
            .init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(props::PropAssets{});
        app.insert_resource(std::move(layout));
        app.add_plugins(treasure::TreasurePlugin{});
        app.collect<common::Notify>().collect<feedback::Stamp>().collect<economy::Earn>();
        body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
    }
    treasure::Treasure& t() { return *app.world().resource_mut<treasure::Treasure>(); }
    std::size_t bottles() { return app.world().query<const treasure::Bottle&>().count(); }
    eng::Entity bottle(glm::vec3 at) {
        const eng::Entity e = app.world().spawn(treasure::Bottle{0.0f, at}, eng::Transform::from_translation(at));
        t().washed_up.push_back({e, at});
        return e;
    }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.frames(1);
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
};

TEST(TreasureBottles, TheFirstWashesUpTwentyFiveSecondsIntoPlay) {
    Hunt h;
    h.app.frames(245);
    EXPECT_TRUE(h.t().surveyed);
    EXPECT_EQ(h.bottles(), 0u);
    h.app.frames(10);
    ASSERT_EQ(h.bottles(), 1u);
    ASSERT_EQ(h.t().washed_up.size(), 1u);
    EXPECT_LT(h.t().washed_up[0].at.x, 8.0f);
}

TEST(TreasureBottles, ThreeLyingAboutHoldTheTimer) {
    Hunt h;
    h.app.frames(60);  // surveyed
    ASSERT_FALSE(h.t().spots.empty());
    for (float z : {-300.0f, 0.0f, 300.0f}) h.bottle({3.0f, 1.0f, z});
    h.t().bottle_timer = 149.0f;
    h.app.frames(30);
    EXPECT_EQ(h.bottles(), 3u);
    EXPECT_FLOAT_EQ(h.t().bottle_timer, 149.0f);
}

TEST(TreasureBottles, GReadsTheOlderOfTwoAndAnActiveSiteKeepsTheBottle) {
    Hunt h(shore(), {3.0f, 1.0f, 0.0f});
    const eng::Entity older = h.bottle({4.0f, 1.0f, 1.0f});
    const eng::Entity newer = h.bottle({3.5f, 1.0f, -0.5f});
    h.press_g();
    h.app.frames(1);
    EXPECT_FALSE(h.app.world().alive(older));
    EXPECT_TRUE(h.app.world().alive(newer));
    ASSERT_TRUE(h.t().current);
    EXPECT_EQ(h.app.world().resource<economy::Stats>()->bottles, 1u);
    const std::string clue = h.t().current->message;
    EXPECT_EQ(h.notices(), (std::vector<std::string>{"A MESSAGE IN A BOTTLE", clue,
                                                     "THERE'S AN X ON YOUR MAP NOW. ROUGHLY."}));
    h.app.collected<common::Notify>().clear();
    h.press_g();
    h.app.frames(1);
    EXPECT_TRUE(h.app.world().alive(newer));
    EXPECT_EQ(h.notices(), (std::vector<std::string>{"ONE TREASURE AT A TIME. THE LAST MAP SAYS:", clue}));
    EXPECT_EQ(h.t().current->message, clue);
}

TEST(TreasureBottles, WithNoPlaceToNameTheMessageIsSoggyAndNotCounted) {
    worldgen::IslandLayout nowhere = shore();
    nowhere.towns.clear();
    Hunt h(std::move(nowhere), {3.0f, 1.0f, 0.0f});
    const eng::Entity b = h.bottle({3.5f, 1.0f, 0.0f});
    h.press_g();
    h.app.frames(1);
    EXPECT_FALSE(h.app.world().alive(b));
    EXPECT_FALSE(h.t().current);
    EXPECT_EQ(h.app.world().resource<economy::Stats>()->bottles, 0u);
    EXPECT_EQ(h.notices(),
              (std::vector<std::string>{"THE MESSAGE IS SOGGY. YOU CAN MAKE OUT 'ARR' AND A DRAWING OF A COW."}));
}

TEST(TreasureChests, APunchIntoTheGroundWithinThreeMetresDigsOneChest) {
    struct Case {
        const char* what;
        float away;
        bool ground;
        int punches;
        std::uint32_t chests;
    };
    for (const Case& c : {Case{"at 3 m", 3.0f, true, 1, 1}, Case{"at 3.01 m", 3.01f, true, 1, 0},
                          Case{"into a wall", 0.5f, false, 1, 0}, Case{"two in a frame", 1.0f, true, 2, 1}}) {
        Hunt h;
        h.t().current = treasure::TreasureSite{"Arr.", {110.0f, 0.0f}, {100.0f, kInland, 0.0f}, 140.0f};
        const eng::Entity ground = h.app.world().spawn(terrain::TerrainColliderChunk{});
        const eng::Entity wall = h.app.world().spawn(eng::Transform{});
        for (int i = 0; i < c.punches; ++i)
            h.app.world().write_message(common::Punch{c.ground ? ground : wall, {100.0f + c.away, kInland, 0.0f}});
        h.app.frames(2);
        EXPECT_EQ(h.app.world().resource<economy::Stats>()->chests, c.chests) << c.what;
        EXPECT_EQ(h.t().current.has_value(), c.chests == 0) << c.what;
        EXPECT_EQ(h.app.world().query<const treasure::Chest&>().count(), c.chests) << c.what;
        if (c.chests == 0) continue;
        ASSERT_EQ(h.app.collected<feedback::Stamp>().size(), 1u) << c.what;
        EXPECT_EQ(h.app.collected<feedback::Stamp>()[0].text.rfind("X MARKS THE SPOT", 0), 0u);
        EXPECT_GE(h.app.world().resource<economy::Stats>()->resources[3], 1u);
    }
}

}  // namespace
