// Where the island's fifty gnomes hide: the same list for the same island, lots shuffled
// with the draws the order rests on, bridges over dry land only, and the caps that keep
// later steps from crowding out earlier ones.
#include <gtest/gtest.h>

#include <cmath>

#include "gnomes/gnomes.h"
#include "support/layout.h"
#include "worldgen/worldgen.h"

namespace {

using gnomes::HiddenSpot;

worldgen::IslandLayout flat_island(float height, std::uint64_t seed = 7) {
    worldgen::IslandLayout l = test::flat_layout(worldgen::island_cells, worldgen::island_cells, height);
    l.seed = seed;
    return l;
}

bool same(const HiddenSpot& a, const HiddenSpot& b) { return a.x == b.x && a.z == b.z && a.ground_only == b.ground_only; }

bool same_list(const std::vector<HiddenSpot>& a, const std::vector<HiddenSpot>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

worldgen::Road road_through(std::vector<glm::vec3> points) {
    worldgen::Road r;
    r.points = std::move(points);
    return r;
}

TEST(GnomeSpots, TheGeneratedIslandGivesFiftySpotsTheSameEveryTimeAndWellApart) {
    const worldgen::IslandOnly island = worldgen::generate_world(1337, 2).second;
    const auto spots = gnomes::place_gnome_spots(island);
    ASSERT_EQ(spots.size(), gnomes::kGnomeCount);
    EXPECT_TRUE(same_list(spots, gnomes::place_gnome_spots(island)));
    for (std::size_t i = 0; i < spots.size(); ++i) {
        EXPECT_LT(std::abs(spots[i].x), 990.0f);
        EXPECT_LT(std::abs(spots[i].z), 990.0f);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GT(std::hypot(spots[i].x - spots[j].x, spots[i].z - spots[j].z), 40.0f) << i << " and " << j;
    }
}

TEST(GnomeSpots, OneLotDrawsNothingForTheShuffleAndTwoDo) {
    const worldgen::IslandLayout none = flat_island(10.0f);
    worldgen::IslandLayout one = none;
    one.lots.push_back({{100.0f, 100.0f}});
    worldgen::IslandLayout two = one;
    two.lots.push_back({{-300.0f, 200.0f}});

    const auto bare = gnomes::place_gnome_spots(none);
    const auto with_one = gnomes::place_gnome_spots(one);
    ASSERT_FALSE(with_one.empty());
    EXPECT_TRUE(same(with_one[0], {100.0f, 100.0f, false}));
    // The hilltops come from the same draws: the first one is where it was without the lot.
    ASSERT_GE(bare.size(), 1u);
    ASSERT_GE(with_one.size(), 2u);
    EXPECT_TRUE(same(with_one[1], bare[0]));

    const auto with_two = gnomes::place_gnome_spots(two);
    ASSERT_GE(with_two.size(), 3u);
    EXPECT_FALSE(same(with_two[2], bare[0])) << "the shuffle of two lots takes a draw";
}

TEST(GnomeSpots, AFlatDryIslandWithoutBeachesNeverFillsToFiftyOrPlacesAnywhere) {
    const auto spots = gnomes::place_gnome_spots(flat_island(10.0f));
    EXPECT_LT(spots.size(), gnomes::kGnomeCount);
    std::size_t hilltops_apart = 0;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        EXPECT_TRUE(spots[i].ground_only) << "the anywhere rule waits for the beach quota";
        if (i < 6) {
            for (std::size_t j = 0; j < i; ++j)
                hilltops_apart += std::hypot(spots[i].x - spots[j].x, spots[i].z - spots[j].z) > 150.0f;
        }
    }
    EXPECT_EQ(hilltops_apart, 15u) << "six hilltops, each pair over 150 m apart";
}

TEST(GnomeSpots, BridgesCountOnlyHighOverDryLand) {
    struct Case {
        float ground, deck;
        bool used;
    };
    for (const Case& c : {Case{1.0f, 5.5f, false}, Case{1.0f, 5.6f, true}, Case{0.4f, 10.0f, false},
                          Case{0.5f, 10.0f, true}}) {
        worldgen::IslandLayout l = flat_island(c.ground);
        // Only every third point is looked at: the high middle point is skipped.
        l.roads.push_back(road_through({{0.0f, c.deck, 0.0f}, {300.0f, 50.0f, 0.0f}, {600.0f, c.ground, 0.0f}}));
        const auto spots = gnomes::place_gnome_spots(l);
        ASSERT_FALSE(spots.empty());
        EXPECT_EQ(same(spots[0], {0.0f, 0.0f, true}), c.used) << c.ground << " under " << c.deck;
        for (const HiddenSpot& s : spots) EXPECT_FALSE(s.x == 300.0f && s.z == 0.0f);
    }
}

TEST(GnomeSpots, PlacesHaveNoCapButBridgesStopAtTwentySixAndTheListAtFifty) {
    const auto places_grid = [](int count) {
        worldgen::IslandLayout l = flat_island(10.0f);
        for (int i = 0; i < count; ++i)
            l.places.push_back({"Spot", {-900.0f + 41.0f * float(i % 8), -900.0f + 41.0f * float(i / 8)}});
        return l;
    };
    {
        worldgen::IslandLayout l = places_grid(25);
        for (int i = 0; i < 3; ++i) l.roads.push_back(road_through({{500.0f, 30.0f, -600.0f + 300.0f * float(i)}}));
        const auto spots = gnomes::place_gnome_spots(l);
        ASSERT_GE(spots.size(), 27u);
        EXPECT_TRUE(same(spots[25], {500.0f, -600.0f, true}));
        EXPECT_FALSE(spots[26].x == 500.0f) << "the second bridge finds the list full";
    }
    {
        const worldgen::IslandLayout l = places_grid(60);
        const auto spots = gnomes::place_gnome_spots(l);
        ASSERT_EQ(spots.size(), gnomes::kGnomeCount);
        for (std::size_t i = 0; i < spots.size(); ++i)
            EXPECT_TRUE(same(spots[i], {l.places[i].position.x, l.places[i].position.y, false})) << i;
    }
}

}  // namespace
