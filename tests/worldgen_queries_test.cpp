#include "worldgen/geometry.h"
#include "worldgen/road_cells.h"
#include "worldgen/worldgen.h"

#include "noise/noise.h"
#include "support/layout.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace worldgen;

namespace {

// A layout whose cell (c, r) holds f(c, r).
IslandLayout grid_layout(std::size_t width, const test::CellHeight& f) {
    return test::grid_layout(width, island_cells, f);
}

Road straight_road(glm::vec3 a, glm::vec3 b, float half_width, std::uint8_t pavement, std::size_t points = 2) {
    Road r;
    for (std::size_t i = 0; i < points; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(points - 1);
        r.points.push_back(a + (b - a) * t);
    }
    r.lengths = running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = pavement;
    return r;
}

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(WorldgenHeight, ReadsCellsAndClampsOutside) {
    const IslandLayout l = grid_layout(island_cells, [](std::size_t c, std::size_t r) {
        return static_cast<float>(c % 7) * 1.5f + static_cast<float>(r % 5) * 0.25f;
    });
    for (const auto& [c, r] : {std::pair<std::size_t, std::size_t>{0, 0}, {3, 9}, {511, 700}, {1024, 1024}, {1024, 3}}) {
        const float x = 2.0f * static_cast<float>(c) - 1024.0f;
        const float z = 2.0f * static_cast<float>(r) - 1024.0f;
        EXPECT_NEAR(height_at(l, x, z), cell_height(l, c, r), 2e-3f) << c << "," << r;
    }
    // Off the grid the edge heights go on without limit.
    EXPECT_EQ(height_at(l, -5000.0f, -300.0f), height_at(l, -1024.0f, -300.0f));
    EXPECT_NEAR(height_at(l, 9000.0f, 17.0f), height_at(l, 1024.0f, 17.0f), 1e-3f);
    EXPECT_NEAR(height_at(l, 100.0f, 9000.0f), height_at(l, 100.0f, 1024.0f), 1e-3f);
    EXPECT_EQ(cell_height(l, 5000, 5000), cell_height(l, 1024, 1024));
    // NaN lands on the edge rather than anywhere undefined.
    EXPECT_EQ(height_at(l, nan_f, nan_f), cell_height(l, 0, 0));
    // An empty layout answers sea level.
    EXPECT_EQ(height_at(IslandLayout{}, 3.0f, 4.0f), 0.0f);
}

TEST(WorldgenHeight, TrianglesMeetOnTheDiagonal) {
    IslandLayout l = grid_layout(island_cells, [](std::size_t, std::size_t) { return 0.0f; });
    // Cell (10, 10) with four different corners.
    l.heights[10 * island_cells + 10] = 1.0f;
    l.heights[10 * island_cells + 11] = 5.0f;
    l.heights[11 * island_cells + 10] = 3.0f;
    l.heights[11 * island_cells + 11] = 11.0f;
    const float x0 = 2.0f * 10.0f - 1024.0f;
    for (const float f : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        // On the diagonal fx + fz = 1 the two triangles give the same line from h10 to h01.
        const float h = height_at(l, x0 + 2.0f * f, x0 + 2.0f * (1.0f - f));
        EXPECT_NEAR(h, 3.0f + f * (5.0f - 3.0f), 1e-4f) << f;
    }
    EXPECT_NEAR(height_at(l, x0 + 1.0f, x0 + 0.5f), 1.0f + 0.5f * 4.0f + 0.25f * 2.0f, 1e-4f);
    EXPECT_NEAR(height_at(l, x0 + 1.5f, x0 + 1.5f), 11.0f + 0.25f * (3.0f - 11.0f) + 0.25f * (5.0f - 11.0f), 1e-4f);
}

TEST(WorldgenGround, WideAndNarrowLayoutsAndRounding) {
    const auto column = [](std::size_t c, std::size_t) { return static_cast<float>(c); };
    const IslandLayout island = grid_layout(island_cells, column);
    const IslandLayout world = grid_layout(world_columns, column);
    EXPECT_NEAR(height_at(island, 1500.0f, 0.0f), 1024.0f, 1e-3f);
    EXPECT_NEAR(height_at(island, 2000.0f, 0.0f), 1024.0f, 1e-3f);
    EXPECT_NEAR(height_at(world, 1500.0f, 0.0f), 1262.0f, 1e-3f);
    // The world grid's last column, also from far beyond it (its pulled-in
    // edge coordinate rounds to the column itself).
    for (const float x : {7168.0f, 9000.0f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(height_at(world, x, 1024.0f), 4096.0f) << x;
    EXPECT_EQ(height_at(world, -std::numeric_limits<float>::infinity(), 0.0f), 0.0f);

    IslandLayout kinds = grid_layout(island_cells, column);
    kinds.ground_kinds[0] = GroundKind::Field;
    kinds.ground_kinds[1] = GroundKind::Road;
    EXPECT_EQ(ground_kind_at(kinds, -1023.0f, -1024.0f), GroundKind::Road);  // gx = 0.5 rounds away from zero
    EXPECT_EQ(ground_kind_at(kinds, -1023.1f, -1024.0f), GroundKind::Field);
    EXPECT_EQ(ground_kind_at(kinds, -9000.0f, nan_f), GroundKind::Field);

    EXPECT_EQ(occupied_at(kinds, 0.0f, 0.0f), 0);  // no occupancy grid yet
    kinds.occupancy.assign(island_cells * island_cells, 0);
    kinds.occupancy[512 * island_cells + 512] = 1;
    EXPECT_EQ(occupied_at(kinds, 0.0f, 0.0f), 1);
}

TEST(WorldgenGround, NormalsOfFlatAndSlopedGround) {
    const IslandLayout flat = grid_layout(island_cells, [](std::size_t, std::size_t) { return 12.0f; });
    EXPECT_EQ(ground_normal_at(flat, 10.0f, -30.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    // 2 m per cell = 1 m per metre rising towards +x.
    const IslandLayout slope = grid_layout(island_cells, [](std::size_t c, std::size_t) { return 2.0f * static_cast<float>(c); });
    const glm::vec3 n = ground_normal_at(slope, 10.0f, 0.0f);
    const float k = 1.0f / std::sqrt(32.0f);
    EXPECT_NEAR(n.x, -4.0f * k, 1e-5f);
    EXPECT_NEAR(n.y, 4.0f * k, 1e-5f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
}

TEST(WorldgenGround, ForestMaskFollowsItsOctaves) {
    const std::uint32_t seed = 1337;
    int zeros = 0, ones = 0;
    for (int i = 0; i < 400; ++i) {
        const float x = static_cast<float>(i % 20) * 97.0f - 1000.0f;
        const float z = static_cast<float>(i / 20) * 101.0f - 1000.0f;
        const float u = x * 0.0045f, v = z * 0.0045f;
        const float sum = (noise2(u, v, seed + 400) + 0.5f * noise2(2 * u, 2 * v, seed + 1413) +
                           0.25f * noise2(4 * u, 4 * v, seed + 2426)) /
                          1.75f;
        const float m = forest_mask_at(seed, x, z);
        EXPECT_GE(m, 0.0f);
        EXPECT_LE(m, 1.0f);
        if (sum <= -0.05f) {
            EXPECT_EQ(m, 0.0f);
            ++zeros;
        }
        if (sum >= 0.35f) {
            EXPECT_EQ(m, 1.0f);
            ++ones;
        }
    }
    EXPECT_GT(zeros, 0);
    EXPECT_GT(ones, 0);
}

TEST(WorldgenGround, FootprintsAndKeepClearAreas) {
    IslandLayout l = grid_layout(island_cells, [](std::size_t, std::size_t) { return 5.0f; });
    l.runway = Footprint{{0.0f, 0.0f}, {1.0f, 0.0f}, 520.0f, 34.0f, 5.0f};
    l.footprints.push_back(Footprint{{500.0f, 500.0f}, {0.0f, 1.0f}, 200.0f, 40.0f, 5.0f});
    struct Case {
        float x, z, margin;
        bool on, keep_clear;
    };
    for (const Case& c : {
             Case{259.0f, 16.0f, 0.0f, true, true},     // inside the runway
             Case{260.0f, 0.0f, 0.0f, false, false},    // exactly on its end: strict
             Case{265.0f, 0.0f, 6.0f, true, true},      // reached by the margin
             Case{500.0f, 599.0f, 0.0f, true, true},    // on the further footprint
             // Its approach area: axis (0, 1), so Q = (500 - 1 * o, 500) with o = 20 + 105.
             Case{375.0f, 500.0f, 0.0f, false, true},
             Case{375.0f, 709.0f, 0.0f, false, true},
             Case{375.0f, 711.0f, 0.0f, false, false},
             Case{286.0f, 500.0f, 0.0f, false, true},
             Case{284.0f, 500.0f, 0.0f, false, false},
         }) {
        EXPECT_EQ(in_any_footprint(l, c.x, c.z, c.margin), c.on) << c.x << "," << c.z;
        EXPECT_EQ(in_keep_clear_area(l, c.x, c.z, c.margin), c.keep_clear) << c.x << "," << c.z;
    }
}

TEST(WorldgenRoads, PointAtAndNearest) {
    Road r;
    r.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 10}};
    r.lengths = running_lengths(r.points);
    r.half_width = 4.0f;

    const RoadPoint before = road_point_at(r, -5.0f);
    EXPECT_EQ(before.point, glm::vec3(0, 0, 0));
    EXPECT_EQ(before.direction, glm::vec3(1, 0, 0));
    const RoadPoint after = road_point_at(r, 50.0f);
    EXPECT_EQ(after.point, glm::vec3(10, 0, 10));
    EXPECT_EQ(after.direction, glm::vec3(0, 0, 1));
    EXPECT_EQ(road_point_at(r, 10.0f).point, glm::vec3(10, 0, 0));  // an interior length lands on its point
    EXPECT_EQ(road_point_at(r, 15.0f).point, glm::vec3(10, 0, 5));
    EXPECT_EQ(road_point_at(r, nan_f).point, glm::vec3(0, 0, 0));

    Road zero;
    zero.points = {{3, 1, 3}, {3, 1, 3}};
    zero.lengths = running_lengths(zero.points);
    EXPECT_EQ(road_point_at(zero, 0.0f).direction, glm::vec3(0, 0, 1));
    const RoadDistance zn = road_nearest(zero, 6.0f, 7.0f);
    EXPECT_EQ(zn.s, 0.0f);
    EXPECT_EQ(zn.d, 5.0f);

    const RoadDistance n = road_nearest(r, 4.0f, -3.0f);
    EXPECT_FLOAT_EQ(n.s, 4.0f);
    EXPECT_FLOAT_EQ(n.d, 3.0f);
    // Equally near the two legs of the corner: the earlier segment keeps it.
    EXPECT_FLOAT_EQ(road_nearest(r, 13.0f, -3.0f).s, 10.0f);

    // Too few points: defined answers, never a read past the end.
    Road one;
    one.points = {{1, 2, 3}};
    one.lengths = {0.0f};
    EXPECT_EQ(road_nearest(one, 0.0f, 0.0f).d, std::numeric_limits<float>::max());
    EXPECT_EQ(road_point_at(one, 4.0f).point, glm::vec3(1, 2, 3));
    const Road none;
    EXPECT_EQ(road_point_at(none, 4.0f).point, glm::vec3(0.0f));
    EXPECT_EQ(road_nearest(none, 0.0f, 0.0f).d, std::numeric_limits<float>::max());
    EXPECT_EQ(total_length(none), 0.0f);
}

TEST(WorldgenRoads, PolylinePointAt) {
    const std::vector<glm::vec3> line{{0, 0, 0}, {0, 0, 0}, {0, 0, 4}, {3, 0, 4}};
    EXPECT_FALSE(polyline_point_at({}, 1.0f));
    EXPECT_FALSE(polyline_point_at({{1, 1, 1}}, 1.0f));
    const auto mid = polyline_point_at(line, 5.0f);
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->point, glm::vec3(1, 0, 4));
    EXPECT_EQ(mid->direction, glm::vec3(1, 0, 0));
    const auto past = polyline_point_at(line, 100.0f);
    EXPECT_EQ(past->point, glm::vec3(3, 0, 4));
    EXPECT_EQ(past->direction, glm::vec3(1, 0, 0));
    const auto same = polyline_point_at({{2, 0, 2}, {2, 0, 2}}, 1.0f);
    EXPECT_EQ(same->point, glm::vec3(2, 0, 2));
    EXPECT_EQ(same->direction, glm::vec3(0.0f));
}

TEST(WorldgenRoads, NearestTown) {
    IslandLayout l;
    EXPECT_FALSE(nearest_town(l, 0.0f, 0.0f));
    l.towns.resize(3);
    l.towns[0].centre = {100.0f, 0.0f};
    l.towns[1].centre = {-100.0f, 0.0f};
    l.towns[2].centre = {0.0f, 50.0f};
    const auto tie = nearest_town(l, 0.0f, -50.0f * std::sqrt(3.0f));  // as far from 0 as from 1
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->town, 0u);
    EXPECT_EQ(nearest_town(l, 0.0f, 40.0f)->town, 2u);
}

TEST(WorldgenPark, TheCitysParkLiesMidBlockAlongTheTownsOwnAxes) {
    struct Case {
        float angle;
        glm::vec2 centre;
    };
    const float r = 22.0f * std::sqrt(2.0f);
    for (const Case& c : {Case{0.0f, {22, 22}}, Case{1.5707964f, {-22, 22}}, Case{-0.7853982f, {r, 0}},
                          Case{3.1415927f, {-22, -22}}}) {
        IslandLayout l;
        l.towns.resize(2);
        l.towns[0].centre = {100.0f, -40.0f};
        l.towns[0].angle = c.angle;
        const std::optional<ParkFrame> park = city_park(l);
        ASSERT_TRUE(park);
        EXPECT_NEAR(park->centre.x, 100.0f + c.centre.x, 1e-3f) << c.angle;
        EXPECT_NEAR(park->centre.y, -40.0f + c.centre.y, 1e-3f) << c.angle;
        // A park point goes along the axes, and an entity at the park's yaw has its own x and z on them.
        const glm::vec2 p = park->point(3.0f, -2.0f) - park->centre;
        EXPECT_NEAR(p.x, 3.0f * std::cos(c.angle) + 2.0f * std::sin(c.angle), 1e-4f);
        EXPECT_NEAR(p.y, 3.0f * std::sin(c.angle) - 2.0f * std::cos(c.angle), 1e-4f);
        const glm::vec3 own_x = glm::angleAxis(park->yaw, glm::vec3(0, 1, 0)) * glm::vec3(1, 0, 0);
        const glm::vec3 own_z = glm::angleAxis(park->yaw, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, 1);
        EXPECT_NEAR(glm::distance(glm::vec2(own_x.x, own_x.z), park->x_axis), 0.0f, 1e-5f) << c.angle;
        EXPECT_NEAR(glm::distance(glm::vec2(own_z.x, own_z.z), park->z_axis), 0.0f, 1e-5f) << c.angle;
    }
    IslandLayout l;
    EXPECT_FALSE(city_park(l));
    l.towns.resize(1);
    l.towns[0].kind = TownKind::Town;
    EXPECT_FALSE(city_park(l));
}

TEST(WorldgenRoads, PavementHeights) {
    IslandLayout l = grid_layout(island_cells, [](std::size_t, std::size_t) { return 5.0f; });
    l.towns.resize(1);
    l.towns[0].centre = {0.0f, 0.0f};
    l.towns[0].radius = 150.0f;
    Road street = straight_road({-50, 10, 0}, {50, 10, 0}, 4.0f, 1, 26);
    street.from = street.to = 0;
    l.roads.push_back(street);
    struct Case {
        float x, z;
        std::optional<float> top;
    };
    for (const Case& c : {Case{0.0f, 3.0f, std::nullopt}, Case{0.0f, 5.0f, 10.19f}, Case{0.0f, -5.0f, 10.19f},
                          Case{0.0f, 7.2f, std::nullopt}, Case{-49.8f, 5.0f, std::nullopt},
                          Case{49.8f, 5.0f, std::nullopt}, Case{-49.0f, 5.0f, 10.19f}}) {
        const auto got = pavement_height_at(l, c.x, c.z);
        ASSERT_EQ(got.has_value(), c.top.has_value()) << c.x << "," << c.z;
        if (c.top) {
            EXPECT_NEAR(*got, *c.top, 1e-4f) << c.x << "," << c.z;
        }
    }

    // A second, higher street overlapping the first: the higher top wins.
    Road upper = straight_road({-50, 11, 9}, {50, 11, 9}, 4.0f, 1, 26);
    upper.from = upper.to = 0;
    l.roads.push_back(upper);
    EXPECT_NEAR(*pavement_height_at(l, 0.0f, 4.5f), 11.19f, 1e-4f);
    l.roads.pop_back();

    // Far from its town's disc a street is not looked at.
    l.towns[0].centre = {600.0f, 0.0f};
    l.towns[0].radius = 100.0f;
    EXPECT_FALSE(pavement_height_at(l, 0.0f, 5.0f));
    l.towns[0].centre = {0.0f, 0.0f};
    l.towns[0].radius = 150.0f;

    // A main road beside the pavement hides it within half width + 0.6, or
    // only within min(half width, 4) + 0.1 where its segment is marked.
    l.roads.push_back(straight_road({-50, 10, 10}, {50, 10, 10}, 5.0f, 0, 2));
    EXPECT_FALSE(pavement_height_at(l, 0.0f, 5.0f));  // 5 m from the main road's line
    l.marked_segments.insert({1, 0});
    EXPECT_NEAR(*pavement_height_at(l, 0.0f, 5.0f), 10.19f, 1e-4f);
    EXPECT_FALSE(pavement_height_at(l, 0.0f, 7.0f));  // 3 m off the marked road

    // Round places answer first.
    l.round_places.push_back(RoundPlace{0, 1, {0.0f, 2.0f, 5.0f}, {1, 0, 0}, 9.0f});
    EXPECT_FALSE(pavement_height_at(l, 0.0f, 5.0f + 9.05f));
    EXPECT_NEAR(*pavement_height_at(l, 0.0f, 5.0f - 10.0f), 2.19f, 1e-5f);
}

TEST(WorldgenRoads, NearAndOtherRoads) {
    IslandLayout l;
    l.roads.push_back(straight_road({0, 10, 0}, {100, 10, 0}, 5.0f, 0, 21));
    l.roads.push_back(straight_road({50, 14, -50}, {50, 14, 50}, 5.0f, 0, 21));  // a bridge 4 m above
    l.roads.push_back(Road{});                                                  // no points at all
    EXPECT_TRUE(near_road(l, 20.0f, 6.0f, 2.0f));
    EXPECT_FALSE(near_road(l, 20.0f, 7.5f, 2.0f));
    EXPECT_FALSE(other_road_at(l, {50.0f, 10.0f, 0.0f}, l.roads[0], 1.0f));  // the bridge is 4 m up
    EXPECT_TRUE(other_road_at(l, {50.0f, 12.0f, 0.0f}, l.roads[0], 1.0f));
    EXPECT_TRUE(other_road_at(l, {50.0f, 10.0f, 0.0f}, l.roads[1], 1.0f));
    EXPECT_FALSE(segment_marked(l, l.roads[0], 3.0f));
    l.marked_segments.insert({1, 0});
    EXPECT_TRUE(segment_marked(l, l.roads[1], 3.0f));
    EXPECT_FALSE(segment_marked(l, l.roads[0], 3.0f));
    const Road stranger = l.roads[1];  // equal contents, but not one of the layout's roads
    EXPECT_FALSE(segment_marked(l, stranger, 3.0f));
}

TEST(WorldgenRoads, TheCellsAnswerAsTheFullScanDoes) {
    IslandLayout l;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    for (int r = 0; r < 10; ++r) {
        std::vector<glm::vec3> points;
        for (int k = 0; k < 1 + r % 5; ++k) points.push_back({coord(rng), 0.0f, coord(rng)});
        if (r == 3) points.push_back(points.back());  // a zero-length segment
        Road road;
        road.points = points;
        road.lengths = running_lengths(points);
        road.half_width = 2.0f + static_cast<float>(r % 4);
        l.roads.push_back(road);
    }
    l.roads.push_back(Road{});
    l.round_places.push_back(RoundPlace{0, 0, {10.0f, 0.0f, 20.0f}, {1, 0, 0}, 9.0f});
    const RoadCells cells(l.roads, 6.0f);
    std::uniform_real_distribution<float> wide(-400.0f, 400.0f);  // off the cells' grid too
    int near = 0;
    for (int i = 0; i < 3000; ++i) {
        const float x = wide(rng), z = wide(rng);
        for (const float m : {-0.5f, 0.0f, 1.5f, 6.0f, 9.0f}) {
            const bool want = near_road(l, x, z, m);
            ASSERT_EQ(near_road(l, cells, x, z, m), want) << x << ", " << z << " margin " << m;
            near += want;
        }
        // Every road within its half width + the reach has a segment in the point's cell as near
        // as its nearest point, which per-road questions rely on.
        for (std::size_t r = 0; r < l.roads.size(); ++r) {
            const Road& road = l.roads[r];
            const float d = road_nearest(road, x, z).d;
            if (!(d < road.half_width + cells.reach())) continue;
            EXPECT_TRUE(cells.any_segment(x, z, [&](std::size_t k, std::size_t j) {
                return k == r && segment_distance(road, j, x, z) == d;
            })) << "road " << r << " at " << x << ", " << z;
        }
    }
    EXPECT_GT(near, 500);
    EXPECT_FALSE(RoadCells({}, 6.0f).any_segment(0.0f, 0.0f, [](std::size_t, std::size_t) { return true; }));
}

TEST(WorldgenTunnels, ContainmentDepthAndPortals) {
    IslandLayout l = grid_layout(island_cells, [](std::size_t, std::size_t) { return 80.0f; });
    l.tunnels.push_back(Tunnel{{0, 10, 0}, {100, 20, 0}, 5.0f, 6.0f});
    struct Case {
        glm::vec3 p;
        bool inside;
    };
    for (const Case& c : {Case{{50, 15, 0}, true}, Case{{50, 15 + 6.4f, 0}, true}, Case{{50, 15 + 6.6f, 0}, false},
                          Case{{50, 12.6f, 0}, true}, Case{{50, 12.4f, 0}, false}, Case{{50, 15, 5.4f}, true},
                          Case{{50, 15, 5.6f}, false}, Case{{-1, 10, 0}, false}, Case{{101, 20, 0}, false}})
        EXPECT_EQ(tunnel_at(l, c.p) != nullptr, c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;

    EXPECT_NEAR(floor_height_at(l, {50, 15, 0}), 15.0f, 1e-5f);  // the floor, not the hill above
    EXPECT_NEAR(floor_height_at(l, {50, 12.4f, 0}), 80.0f, 1e-5f);

    const Tunnel& t = l.tunnels[0];
    EXPECT_NEAR(tunnel_depth(t, {0, 10, 0}), 0.0f, 1e-5f);
    EXPECT_NEAR(tunnel_depth(t, {50, 15, 0}), 50.0f, 1e-4f);
    EXPECT_EQ(tunnel_depth(t, {50, 40, 0}), 0.0f);

    IslandLayout wide = l;
    wide.tunnels[0].half_width = 14.0f;  // so 39 m before the portal is still within reach
    EXPECT_TRUE(near_tunnel_portal(wide, -39.0f, 0.0f));
    EXPECT_TRUE(near_tunnel_portal(wide, 14.0f, 0.0f));
    EXPECT_FALSE(near_tunnel_portal(wide, 16.0f, 0.0f));
    EXPECT_FALSE(near_tunnel_portal(wide, -41.0f, 0.0f));
    EXPECT_TRUE(near_tunnel_portal(wide, 139.0f, 0.0f));
    EXPECT_FALSE(near_tunnel_portal(wide, 50.0f, 41.0f));
    wide.tunnels[0].end = {30, 10, 0};
    EXPECT_TRUE(near_tunnel_portal(wide, 16.0f, 0.0f));  // the end portal's range covers it

    Road through = straight_road({-200, 10, 0}, {300, 20, 0}, 5.0f, 0, 51);
    l.roads.push_back(through);
    EXPECT_TRUE(tunnel_near_road_distance(l, l.roads[0], 180.0f));
    EXPECT_FALSE(tunnel_near_road_distance(l, l.roads[0], 400.0f));
}

TEST(WorldgenHelpers, SortsAndFilters) {
    const IslandLayout l = grid_layout(island_cells, [](std::size_t c, std::size_t) { return static_cast<float>(c); });
    std::vector<glm::vec2> spots{{0, 0}, {100, 5}, {-100, 0}, {100, -5}};
    sort_by_height(l, spots);
    EXPECT_EQ(spots, (std::vector<glm::vec2>{{100, 5}, {100, -5}, {0, 0}, {-100, 0}}));  // stable among equals

    const Road a = straight_road({0, 0, 50}, {10, 0, 50}, 4, 0);
    const Road b = straight_road({0, 0, 10}, {10, 0, 10}, 4, 0);
    const Road c = straight_road({0, 0, -10}, {10, 0, -10}, 4, 0);
    std::vector<const Road*> roads{&a, &b, &c};
    sort_roads_by_distance(roads, 5.0f, 0.0f);
    EXPECT_EQ(roads, (std::vector<const Road*>{&b, &c, &a}));

    struct Landmark {
        glm::vec2 position;
        std::string name;
    };
    std::vector<Landmark> marks{{{0, 349}, "near"}, {{0, 350}, "edge"}, {{1299, 0}, "far"}, {{0, 1300}, "beyond"}};
    retain_in_ring(marks, glm::vec2{0.0f});
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, "edge");
    EXPECT_EQ(marks[1].name, "far");

    struct Candidate {
        std::uint64_t entity;
        float distance;
    };
    std::vector<Candidate> all{{1, 5.0f}, {2, 50.0f}, {3, 10.0f}, {4, 10.5f}};
    std::vector<Candidate> near, far;
    split_by_threshold(all, 10.0f, near, far);
    EXPECT_TRUE(all.empty());
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[1].entity, 3u);
    ASSERT_EQ(far.size(), 2u);
    EXPECT_EQ(far[0].entity, 2u);
}

TEST(WorldgenHelpers, SegmentFitClampsToTheEnds) {
    const SegmentFit same = segment_fit(glm::vec2{0.0f, 0.0f}, glm::vec2{0.0f, 0.0f}, glm::vec2{3.0f, 4.0f});
    EXPECT_EQ(same.distance, 5.0f);
    EXPECT_EQ(same.t, 0.0f);
    const SegmentFit beyond = segment_fit(glm::vec2{0.0f, 0.0f}, glm::vec2{10.0f, 0.0f}, glm::vec2{13.0f, 4.0f});
    EXPECT_EQ(beyond.distance, 5.0f);
    EXPECT_EQ(beyond.t, 1.0f);
    const SegmentFit middle = segment_fit(glm::vec2{0.0f, 0.0f}, glm::vec2{10.0f, 0.0f}, glm::vec2{4.0f, -2.0f});
    EXPECT_EQ(middle.distance, 2.0f);
    EXPECT_FLOAT_EQ(middle.t, 0.4f);
}

TEST(WorldgenHelpers, CellBoxesRoundOutwardAndKeepToTheGrid) {
    struct Case {
        const char* what;
        GridSize grid;
        glm::vec2 lo, hi;
        CellBox expect;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"on cell centres", island_grid, {-1024.0f, 0.0f}, {-1020.0f, 2.0f}, {0, 512, 2, 513}},
        {"between centres, out to the cells around", island_grid, {-1.0f, -3.0f}, {1.0f, 3.0f}, {511, 510, 513, 514}},
        {"a corner before the grid is its first cell", island_grid, {-5000.0f, -1100.0f}, {-1019.0f, -1024.0f},
         {0, 0, 3, 0}},
        {"past the far edges, cut to the last cell", {world_columns, island_cells}, {7160.0f, 1000.0f},
         {9000.0f, 1100.0f}, {4092, 1012, 4096, 1024}},
        {"wholly past the last column touches nothing", island_grid, {1030.0f, 0.0f}, {1100.0f, 10.0f},
         {1027, 512, 1024, 517}},
        {"NaN reads as the first cell", island_grid, {nan, nan}, {nan, nan}, {0, 0, 0, 0}},
        {"an empty grid", {0, 0}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const CellBox box = cell_box(c.grid, c.lo, c.hi);
        EXPECT_EQ(box.x0, c.expect.x0) << c.what;
        EXPECT_EQ(box.z0, c.expect.z0) << c.what;
        EXPECT_EQ(box.x1, c.expect.x1) << c.what;
        EXPECT_EQ(box.z1, c.expect.z1) << c.what;
    }
    EXPECT_TRUE(cell_box(island_grid, {1030.0f, 0.0f}, {1100.0f, 10.0f}).empty());

    // Rows outer, each row's columns in order, every cell once.
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    for_each_cell(CellBox{4, 7, 6, 8}, [&](std::size_t c, std::size_t r) { seen.emplace_back(c, r); });
    const std::vector<std::pair<std::size_t, std::size_t>> order{{4, 7}, {5, 7}, {6, 7}, {4, 8}, {5, 8}, {6, 8}};
    EXPECT_EQ(seen, order);
    seen.clear();
    for_each_cell(CellBox{1, 1, 0, 0}, [&](std::size_t c, std::size_t r) { seen.emplace_back(c, r); });
    EXPECT_TRUE(seen.empty());
}
