// The generator's phases on hand-made terrain, where their rules can be seen.
#include "worldgen/island_state.h"
#include "worldgen/worldgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace worldgen;

namespace {

IslandBuild build_on(const std::function<float(float x, float z)>& ground, std::uint64_t seed = 9) {
    IslandBuild b;
    b.seed = seed;
    b.gen = 2;
    b.stream = LayoutStream(seed);
    b.heights.resize(island_cells * island_cells);
    for (std::size_t r = 0; r < island_cells; ++r)
        for (std::size_t c = 0; c < island_cells; ++c)
            b.heights[r * island_cells + c] =
                ground(2.0f * static_cast<float>(c) - 1024.0f, 2.0f * static_cast<float>(r) - 1024.0f);
    b.level_weight.assign(b.heights.size(), 0.0f);
    b.level_target.assign(b.heights.size(), 0.0f);
    return b;
}

// Land of 10 m within `radius` of the origin, deep sea around it.
std::function<float(float, float)> disc(float radius) {
    return [radius](float x, float z) { return std::sqrt(x * x + z * z) < radius ? 10.0f : -28.0f; };
}

LayoutStream advanced(std::uint64_t seed, int draws) {
    LayoutStream s(seed);
    for (int i = 0; i < draws; ++i) s.next_u64();
    return s;
}

Town town_at(glm::vec2 centre, float radius, TownKind kind = TownKind::Capital) {
    Town t;
    t.centre = centre;
    t.radius = radius;
    t.base_height = 10.0f;
    t.kind = kind;
    return t;
}

}  // namespace

TEST(WorldgenPhases, TownsOnFlatLand) {
    IslandBuild b = build_on([](float, float) { return 10.0f; });
    place_towns(b);
    ASSERT_EQ(b.towns.size(), 6u);
    // One draw per lattice site (47 x 47), 13 for the name shuffle, one angle per town.
    EXPECT_EQ(b.stream.state, advanced(9, 47 * 47 + 13 + 6).state);
    const char* factory = "Factory District 7";
    EXPECT_EQ(b.towns[3].name, factory);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < i; ++j) EXPECT_GT(glm::length(b.towns[i].centre - b.towns[j].centre), 400.0f);
    // The plateaus are waiting for the blend: full weight inside each town.
    const Town& t = b.towns[0];
    EXPECT_EQ(b.level_weight[island_cells * static_cast<std::size_t>((t.centre.y + 1024.0f) / 2.0f) +
                             static_cast<std::size_t>((t.centre.x + 1024.0f) / 2.0f)],
              1.0f);
}

TEST(WorldgenPhases, NoTownSitesNoTowns) {
    IslandBuild b = build_on([](float, float) { return 60.0f; });  // everything too high for a town
    place_towns(b);
    EXPECT_TRUE(b.towns.empty());
    EXPECT_EQ(b.stream.state, advanced(9, 13).state);  // the shuffle still draws
    build_road_network(b);
    EXPECT_TRUE(b.roads.empty());
}

TEST(WorldgenPhases, AirportAlwaysDraws1200) {
    IslandBuild land = build_on([](float, float) { return 10.0f; });
    place_airport(land);
    EXPECT_EQ(land.stream.state, advanced(9, 1200).state);
    EXPECT_EQ(land.airport.level, 10.0f);

    // Sea everywhere: every attempt fails and the airport keeps its fallback.
    IslandBuild sea = build_on([](float, float) { return -5.0f; });
    place_airport(sea);
    EXPECT_EQ(sea.stream.state, advanced(9, 1200).state);
    EXPECT_EQ(sea.airport.centre, glm::vec2(0.0f));
    EXPECT_EQ(sea.airport.angle, 0.0f);
    EXPECT_EQ(sea.airport.level, 4.0f);

    // A high plateau with a ditch across it: candidates over the ditch are refused.
    IslandBuild ditch = build_on([](float x, float) { return std::fabs(x) < 3.0f ? 0.5f : 30.0f; });
    place_airport(ditch);
    const glm::vec2 axis{std::cos(ditch.airport.angle), std::sin(ditch.airport.angle)};
    for (int k = -6; k <= 6; ++k)
        EXPECT_GE(std::fabs((ditch.airport.centre + axis * static_cast<float>(k * 48)).x), 2.0f);

    blend_levelling(land);
    EXPECT_TRUE(land.level_weight.empty());  // no phase after the blend reads them
}

TEST(WorldgenPhases, IsletsOffTheCorners) {
    IslandBuild b = build_on(disc(600.0f));
    b.airport.centre = {0.0f, 0.0f};
    const std::vector<float> before = b.heights;
    raise_islets(b);
    // All four corners qualify at equal cost: corner order decides the first three.
    ASSERT_EQ(b.islets.size(), 3u);
    EXPECT_EQ(b.islets[0].centre, glm::vec2(815.0f, 815.0f));
    EXPECT_EQ(b.islets[1].centre, glm::vec2(-815.0f, 815.0f));
    EXPECT_EQ(b.islets[2].centre, glm::vec2(815.0f, -815.0f));
    const IsletKind kinds[] = {IsletKind::Speedway, IsletKind::Dunes, IsletKind::Chilly};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(b.islets[k].kind, kinds[k]);
        EXPECT_EQ(b.islets[k].radius, 165.0f);
        EXPECT_EQ(b.islets[k].base_height, 3.2f);
        EXPECT_GE(island_cell_height(b.heights, b.islets[k].centre.x, b.islets[k].centre.y), 3.2f);
        EXPECT_LE(glm::length(b.islets[k].landing), 603.0f);  // on the island's coast, to the cell
    }
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_GE(b.heights[i], before[i]) << i;  // never lowered

    // A town near a corner keeps islets off it; ground near the ring keeps them off everywhere.
    IslandBuild crowded = build_on(disc(600.0f));
    crowded.towns.push_back(town_at({560.0f, 560.0f}, 85.0f));  // 361 m off, within 85 + 315
    raise_islets(crowded);
    for (const Islet& i : crowded.islets) EXPECT_NE(i.centre, glm::vec2(815.0f, 815.0f));
    IslandBuild big = build_on(disc(1000.0f));
    raise_islets(big);
    EXPECT_TRUE(big.islets.empty());
}

TEST(WorldgenPhases, OneTownGetsEveryRoad) {
    IslandBuild b = build_on(disc(600.0f));
    b.towns.push_back(town_at({0.0f, 0.0f}, 165.0f, TownKind::Capital));
    b.airport = Airport{{-300.0f, 300.0f}, 0.5f, 10.0f};
    raise_islets(b);
    ASSERT_FALSE(b.islets.empty());
    const LayoutStream start = b.stream;
    build_road_network(b);
    EXPECT_EQ(b.stream.state, start.state);  // no pairs, so no extra-link draws
    ASSERT_GT(b.roads.size(), 1u);
    EXPECT_EQ(b.roads[0].from, 0);  // the airport road comes first: there are no links
    EXPECT_EQ(b.roads[0].to, no_town);
    for (const Islet& islet : b.islets) {
        const Road& bridge = b.roads[islet.bridge_road];
        EXPECT_EQ(bridge.from, islet_end);
        EXPECT_EQ(bridge.to, 0);
        // The deck arches over the strait.
        float top = 0.0f;
        for (const glm::vec3& p : bridge.points) top = std::max(top, p.y);
        EXPECT_GT(top, 8.0f);
    }
    std::size_t streets = 0;
    for (const Road& r : b.roads) streets += r.has_pavement;
    EXPECT_EQ(streets, 14u);
}

TEST(WorldgenPhases, ExtraLinksStopAtTwo) {
    IslandBuild b = build_on([](float, float) { return 10.0f; });
    // Four towns close together: the tree takes three links; of the other
    // three pairs, draws are made only until two extras were added.
    for (const glm::vec2 c : {glm::vec2{0, 0}, glm::vec2{450, 0}, glm::vec2{0, 450}, glm::vec2{450, 450}})
        b.towns.push_back(town_at(c, 85.0f, TownKind::Village));
    LayoutStream probe = b.stream;  // replays the draws the rule should make
    int expected_draws = 0, extras = 0;
    build_road_network(b);
    std::size_t links = 0;
    while (links < b.roads.size() && b.roads[links].to >= 0 && !b.roads[links].has_pavement) ++links;
    EXPECT_GE(links, 3u);
    EXPECT_LE(links, 5u);
    for (std::size_t i = 0; i < 4 && extras < 2; ++i)
        for (std::size_t j = i + 1; j < 4 && extras < 2; ++j) {
            bool in_tree = false;
            for (std::size_t k = 0; k < 3; ++k) {
                const Road& r = b.roads[k];
                if ((r.from == static_cast<std::int64_t>(i) && r.to == static_cast<std::int64_t>(j)) ||
                    (r.from == static_cast<std::int64_t>(j) && r.to == static_cast<std::int64_t>(i)))
                    in_tree = true;
            }
            if (in_tree) continue;
            ++expected_draws;
            if (probe.next_unit() < 0.6f) ++extras;
        }
    EXPECT_EQ(links, 3u + static_cast<std::size_t>(extras));
    EXPECT_EQ(b.stream.state, advanced(9, expected_draws).state);
}
