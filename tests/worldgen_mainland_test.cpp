// The mainland's terrain fill, the regions' router and the road and street builders.
#include "worldgen/mainland.h"

#include "worldgen/geometry.h"

#include "support/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace mainland;

namespace {

constexpr std::size_t rows = worldgen::island_cells;
constexpr std::size_t width = worldgen::world_columns;
constexpr float untouched = 123.25f;

std::vector<float> edge_pattern() {
    std::vector<float> edge(rows);
    for (std::size_t r = 0; r < rows; ++r) edge[r] = 2.0f + std::sin(0.01f * static_cast<float>(r)) * 6.0f;
    return edge;
}

std::vector<float> filled(std::size_t rows_per_chunk) {
    std::vector<float> grid(width * rows, untouched);
    const std::vector<float> edge = edge_pattern();
    generate_heights_parallel(grid, rows_per_chunk, width, mainland_noise_seed(1337), edge, 2048);
    return grid;
}

}  // namespace

TEST(MainlandHeights, TheSameBitsForEveryChunkingAndOnlyTheMainlandsColumns) {
    const std::vector<float> one = filled(1025);
    for (std::size_t r = 0; r < rows; r += 64)
        for (const std::size_t c : {0u, 1024u, 2049u, 4096u}) ASSERT_EQ(one[r * width + c], untouched) << r << " " << c;
    EXPECT_NE(one[512 * width + 1025], untouched);
    EXPECT_NE(one[512 * width + 2048], untouched);
    for (const std::size_t per_chunk : {257u, 171u, 33u}) {
        const std::vector<float> other = filled(per_chunk);
        EXPECT_EQ(std::memcmp(one.data(), other.data(), one.size() * sizeof(float)), 0) << per_chunk;
    }
}

// The fill works a row at a time; every cell must still be the point function's.
TEST(MainlandHeights, TheRowFillGivesThePointFunctionsBits) {
    const std::vector<float> grid = filled(64);
    const std::vector<float> edge = edge_pattern();
    const std::uint32_t seed = mainland_noise_seed(1337);
    for (const std::size_t r : {0u, 1u, 200u, 511u, 512u, 777u, 1024u})
        for (std::size_t c = 1025; c <= 2048; ++c) {
            const float want =
                mainland_height(seed, worldgen::cell_centre(c), worldgen::cell_centre(r), edge[r]);
            const float got = grid[r * width + c];
            ASSERT_EQ(std::memcmp(&want, &got, sizeof(float)), 0) << r << " " << c << " " << want << " " << got;
        }
}

TEST(MainlandHeights, TheStraitFallsFromTheIslandsEdgeToItsFloor) {
    const std::uint32_t seed = mainland_noise_seed(1337);
    for (const float z : {-900.0f, -300.0f, 0.0f, 450.0f}) {
        const float coast = coast_line(seed, z);
        EXPECT_EQ(mainland_height(seed, 1024.0f, z, 7.5f), 7.5f) << z;
        EXPECT_LT(mainland_height(seed, 1024.0f + 110.0f, z, 7.5f), 7.5f) << z;
        EXPECT_GT(mainland_height(seed, 1024.0f + 110.0f, z, 7.5f), -24.0f) << z;
        for (float u = 220.0f; u <= coast - 70.0f; u += 10.0f)
            EXPECT_NEAR(mainland_height(seed, 1024.0f + u, z, 7.5f), -24.0f, 1e-5f) << z << " " << u;
    }
}

TEST(MainlandHeights, TheRiverBedLiesAtItsDepthAlongTheCentreLine) {
    const std::uint32_t seed = mainland_noise_seed(99);
    for (const float z : {-800.0f, -100.0f, 300.0f, 900.0f})
        for (const float off : {0.0f, -15.0f, 15.0f}) {
            const float x = 1024.0f + river_line(seed, z) + off;
            EXPECT_NEAR(mainland_height(seed, x, z, 3.0f), -3.5f, 1e-4f) << z << " " << off;
        }
}

TEST(MainlandHeights, EdgeHeightsReadTheIslandsLastColumn) {
    const worldgen::IslandLayout island =
        test::grid_layout(rows, rows, [](std::size_t c, std::size_t r) { return static_cast<float>(c + 2 * r); });
    const std::vector<float> edge = island_edge_heights(island, 3, 6);
    EXPECT_EQ(edge, (std::vector<float>{1030.0f, 1032.0f, 1034.0f}));
    EXPECT_TRUE(island_edge_heights(island, 6, 6).empty());
}

// --- routing -----------------------------------------------------------------------

namespace {

CoarseGrid grid_of(std::uint64_t cols, std::uint64_t rows_, float height) {
    return CoarseGrid{std::vector<float>(cols * rows_, height), cols, rows_, 16.0f};
}

glm::vec2 centre(std::uint64_t c, std::uint64_t r) {
    return {(static_cast<float>(c) + 0.5f) * 16.0f - 1024.0f, (static_cast<float>(r) + 0.5f) * 16.0f - 1024.0f};
}

void set(CoarseGrid& g, std::uint64_t c, std::uint64_t r, float h) { g.heights[r * g.cols + c] = h; }

bool passes(const Route& route, glm::vec2 p) {
    return std::any_of(route.begin(), route.end(), [p](glm::vec2 q) { return glm::length(q - p) < 0.01f; });
}

// Two ways from (1, 4) to (7, 4) through a wall of water at column 4: the short
// gap at row 4 and the long one at row 1.
CoarseGrid walled() {
    CoarseGrid g = grid_of(9, 9, 10.0f);
    for (std::uint64_t r = 1; r <= 7; ++r)
        if (r != 4 && r != 1) set(g, 4, r, -5.0f);
    return g;
}

}  // namespace

TEST(MainlandRoutes, DegenerateSearchesGiveTheStraightLine) {
    const CoarseGrid g = grid_of(16, 16, 10.0f);
    const glm::vec2 a = centre(5, 5) + glm::vec2{-3.0f, 2.0f};
    struct Case {
        const char* what;
        glm::vec2 end;
    };
    const Case cases[] = {
        {"same cell", centre(5, 5) + glm::vec2{4.0f, -5.0f}},
        {"goal in the outer ring", centre(0, 7)},
        {"goal beyond the grid", {-1500.0f, 30000.0f}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_road_path(g, a, c.end, 90.0f, {}), (Route{a, c.end})) << c.what;
}

TEST(MainlandRoutes, ThresholdsOfWaterAndHeightAreExclusive) {
    struct Case {
        const char* what;
        float ground, middle;
        bool detours;
    };
    const Case cases[] = {
        {"exactly 1.5 m is dry", 1.5f, 1.5f, false},
        {"just under 1.5 m is water", 1.5f, std::nextafter(1.5f, 0.0f), true},
        {"exactly 60 m costs nothing extra", 60.0f, 60.0f, false},
        {"61 m does", 60.0f, 61.0f, true},
    };
    for (const Case& c : cases) {
        CoarseGrid g = grid_of(7, 5, c.ground);
        for (std::uint64_t col = 2; col <= 4; ++col) set(g, col, 2, c.middle);
        const Route r = find_road_path(g, centre(1, 2), centre(5, 2), 1e5f, {});
        EXPECT_EQ(!passes(r, centre(3, 2)), c.detours) << c.what;
        EXPECT_EQ(r.front(), centre(1, 2));
        EXPECT_EQ(r.back(), centre(5, 2));
    }
}

TEST(MainlandRoutes, ACellInsideSeveralCirclesPaysOnce) {
    const CoarseGrid g = walled();
    const AvoidCircle at_gap{centre(4, 4).x, centre(4, 4).y, 4.0f};
    const AvoidCircle at_far_gap{centre(4, 1).x, centre(4, 1).y, 4.0f};
    // Through the short gap: 96 m + 400; the long way 135.7 m + 400. Twice at the gap would be 896.
    const Route r = find_road_path(g, centre(1, 4), centre(7, 4), 1e5f, {at_gap, at_gap, at_far_gap});
    EXPECT_TRUE(passes(r, centre(4, 4)));
    const Route around = find_road_path(g, centre(1, 4), centre(7, 4), 1e5f, {at_gap});
    EXPECT_TRUE(passes(around, centre(4, 1)));
}

TEST(MainlandRoutes, EqualCostsAreBrokenInHeapOrder) {
    // On level ground many routes cost the same; the heap's sift order picks this one.
    const CoarseGrid g = grid_of(8, 8, 10.0f);
    const Route r = find_road_path(g, centre(1, 1), centre(5, 3), 90.0f, {});
    EXPECT_EQ(r, (Route{centre(1, 1), centre(2, 2), centre(3, 2), centre(4, 3), centre(5, 3)}));
}

TEST(MainlandRoutes, CirclesAtTheEndsOfASearch) {
    const glm::vec2 a{100.0f, 100.0f};
    const glm::vec2 b{400.0f, -50.0f};
    struct Case {
        const char* what;
        glm::vec2 centre;
        bool kept;
    };
    const Case cases[] = {
        {"on the start", a, false},
        {"1.0 m from the start", a + glm::vec2{1.0f, 0.0f}, false},
        {"1.5 m from the start", a + glm::vec2{0.0f, 1.5f}, true},
        {"1.0 m from the end", b + glm::vec2{0.0f, -1.0f}, false},
        {"1.5 m from the end", b + glm::vec2{-1.5f, 0.0f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(circles_between({{c.centre.x, c.centre.y, 50.0f}}, a, b).size(), c.kept ? 1u : 0u) << c.what;
}

TEST(MainlandRoutes, TheRoutersFilterTheirCirclesDifferently) {
    const CoarseGrid g = walled();
    const glm::vec2 from = centre(1, 4);
    const glm::vec2 to = centre(7, 4);
    struct Case {
        const char* what;
        AvoidCircle circle;
        bool region_short_way, mainland_short_way;
    };
    // A circle over the short gap sends a router the long way round. One that
    // holds the start is dropped by the region's router only; one centred on the
    // start by both.
    const Case cases[] = {
        {"over the gap", {centre(4, 4).x, centre(4, 4).y, 4.0f}, false, false},
        {"over the gap and the start", {centre(3, 4).x, centre(3, 4).y, 40.0f}, true, false},
        {"centred on the start", {from.x, from.y, 50.0f}, true, true},
    };
    for (const Case& c : cases) {
        const std::vector<AvoidCircle> circles{c.circle};
        EXPECT_EQ(passes(region_router(g, circles)(from, to), centre(4, 4)), c.region_short_way) << c.what;
        EXPECT_EQ(passes(route_avoiding(g, circles)(from, to), centre(4, 4)), c.mainland_short_way) << c.what;
    }
}

TEST(MainlandRoutes, CoarseGridsFollowTheLayoutsOwnColumns) {
    const worldgen::IslandLayout l = test::grid_layout(
        width, rows, [](std::size_t c, std::size_t r) { return static_cast<float>(c) + 10000.0f * static_cast<float>(r); });
    const CoarseGrid whole = coarse_height_grid(l);
    EXPECT_EQ(whole.cols, 512u);
    EXPECT_EQ(whole.rows, 128u);
    const CoarseGrid north = coarse_height_grid_to(l, 5120.0f);
    EXPECT_EQ(north.cols, 384u);
    // The first cell of the second row lies at (8 - 1024, 24 - 1024): column 4, row 12.
    for (const CoarseGrid* g : {&whole, &north})
        EXPECT_FLOAT_EQ(g->heights[g->cols], worldgen::height_at(l, 8.0f - 1024.0f, 24.0f - 1024.0f));
    EXPECT_FLOAT_EQ(sample_coarse_heights(256, 16.0f, l, 256, 257)[0], 4.0f + 120000.0f);
    EXPECT_EQ(coarse_cell_index(whole, {-5000.0f, 9000.0f}), 127u * 512u);
    EXPECT_EQ(coarse_cell_index(whole, {3000.0f, -1024.0f}), 251u);
}

// --- road building -----------------------------------------------------------------

namespace {

void expect_same_route(const Route& got, const Route& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(glm::length(got[i] - want[i]), 0.0f, 1e-4f) << i;
}

}  // namespace

TEST(MainlandRoads, ResamplingEveryStepOfArc) {
    expect_same_route(resample_path({{0.0f, 0.0f}, {13.0f, 0.0f}}, 2), {{0.0f, 0.0f}, {6.0f, 0.0f}, {12.0f, 0.0f}, {13.0f, 0.0f}});
    const Route steps{{0.0f, 0.0f}, {5.0f, 0.0f}, {10.0f, 0.0f}, {15.0f, 0.0f}, {99.0f, 99.0f}};
    expect_same_route(resample_path(steps, 4), {{0.0f, 0.0f}, {6.0f, 0.0f}, {12.0f, 0.0f}, {15.0f, 0.0f}});
    EXPECT_EQ(resample_path(steps, 1), (Route{{0.0f, 0.0f}, {0.0f, 0.0f}}));
    for (std::size_t count : {0u, 1u, 5u}) EXPECT_TRUE(resample_path(Route{}, count).empty()) << count;
}

TEST(MainlandRoads, WindowMaximaAndStreetPoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> v{1.0f, 5.0f, 2.0f, 0.0f, 9.0f, 3.0f, nan, 4.0f};
    EXPECT_EQ(window_max(v, 3, 0, 1), (std::vector<float>{5.0f}));  // 0..3 only, not the 9
    EXPECT_EQ(window_max(v, 3, 7, 8), (std::vector<float>{9.0f}));
    EXPECT_EQ(window_max(v, 0, 6, 7), (std::vector<float>{std::numeric_limits<float>::lowest()}));
    EXPECT_TRUE(window_max(v, 2, 5, 5).empty());

    std::vector<glm::vec3> points;
    street_points(points, {10.1f, -3.3f}, {-7.7f, 41.9f}, 7, 6.0f, 0, 7);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points.front().x, 10.1f);
    EXPECT_EQ(points.front().z, -3.3f);
    EXPECT_EQ(points.back().x, -7.7f);  // t = 1 lands on the end exactly
    EXPECT_EQ(points.back().z, 41.9f);
    EXPECT_FLOAT_EQ(points.back().y, 6.02f);
    street_points(points, {0.0f, 0.0f}, {1.0f, 1.0f}, 4, 0.0f, 3, 2);
    EXPECT_EQ(points.size(), 8u);
}

TEST(MainlandRoads, StreetsOfASmallCapital) {
    worldgen::Town t;
    t.centre = {1500.0f, 200.0f};
    t.radius = 60.0f;
    t.base_height = 7.0f;
    t.angle = 0.0f;
    t.kind = worldgen::TownKind::Capital;
    const std::vector<worldgen::Road> streets = town_streets(t, 9);
    ASSERT_EQ(streets.size(), 6u);
    const float side = std::sqrt(60.0f * 60.0f - 44.0f * 44.0f) - 6.0f;
    struct Want {
        glm::vec2 from, to;
    };
    // k = -1, 0, 1; family 1 along x offset along z, then family 2 along z offset along x.
    const Want want[] = {
        {{1500.0f - side, 156.0f}, {1500.0f + side, 156.0f}}, {{1456.0f, 200.0f - side}, {1456.0f, 200.0f + side}},
        {{1446.0f, 200.0f}, {1554.0f, 200.0f}},               {{1500.0f, 146.0f}, {1500.0f, 254.0f}},
        {{1500.0f - side, 244.0f}, {1500.0f + side, 244.0f}}, {{1544.0f, 200.0f - side}, {1544.0f, 200.0f + side}},
    };
    for (std::size_t i = 0; i < streets.size(); ++i) {
        const worldgen::Road& s = streets[i];
        EXPECT_NEAR(glm::length(glm::vec2{s.points.front().x, s.points.front().z} - want[i].from), 0.0f, 1e-3f) << i;
        EXPECT_NEAR(glm::length(glm::vec2{s.points.back().x, s.points.back().z} - want[i].to), 0.0f, 1e-3f) << i;
        EXPECT_FLOAT_EQ(s.points[1].y, 7.02f);
        EXPECT_EQ(s.from, 9);
        EXPECT_EQ(s.to, 9);
        EXPECT_EQ(s.half_width, 4.0f);
        EXPECT_EQ(s.has_pavement, 1);
        EXPECT_NEAR(s.lengths.back(), glm::length(want[i].to - want[i].from), 1e-3f) << i;
    }
    t.radius = 25.0f;
    EXPECT_TRUE(town_streets(t, 9).empty());
}

namespace {

// Land at 10 m west of x = 100 and east of x = 400, a strait 6 m deep between.
worldgen::IslandLayout strait_layout() {
    return test::grid_layout(1025, 64, [](std::size_t c, std::size_t) {
        const float x = 2.0f * static_cast<float>(c) - 1024.0f;
        return x < 100.0f || x > 400.0f ? 10.0f : -6.0f;
    });
}

Route across_the_strait() {
    Route r;
    for (int i = 0; i <= 20; ++i) r.push_back({-100.0f + 35.0f * static_cast<float>(i), -990.0f + 0.5f * static_cast<float>(i % 2)});
    return r;
}

std::vector<worldgen::Road> built(const Route& route, const worldgen::IslandLayout& l, float hw, std::uint64_t head,
                                  std::uint64_t tail) {
    std::vector<worldgen::Road> roads(1);  // build_road appends
    build_road(roads, route, l, hw, 3, -3, head, tail);
    return roads;
}

}  // namespace

TEST(MainlandRoads, HeadAndTailCountsThatKeepNothing) {
    const worldgen::IslandLayout l = strait_layout();
    const Route r = across_the_strait();
    const worldgen::Road whole = built(r, l, 5.0f, 0, 0)[1];
    EXPECT_EQ(built(r, l, 5.0f, 1, 1)[1].points, whole.points);
    const Route four(r.begin(), r.begin() + 4);
    EXPECT_EQ(built(four, l, 5.0f, 3, 0)[1].points, built(four, l, 5.0f, 0, 0)[1].points);
}

TEST(MainlandRoads, KeptEndsStayOnTheirFirstLegs) {
    const worldgen::IslandLayout l = strait_layout();
    Route r = across_the_strait();
    r.insert(r.begin(), {-130.0f, -960.0f});  // a corner smoothing would cut
    const worldgen::Road road = built(r, l, 5.0f, 2, 2)[1];
    EXPECT_EQ(glm::vec2(road.points.front().x, road.points.front().z), r.front());
    EXPECT_EQ(glm::vec2(road.points.back().x, road.points.back().z), r.back());
    // The kept head runs along the first leg, 6 m apart, before the smoothed middle starts.
    const glm::vec2 leg = glm::normalize(r[1] - r[0]);
    const glm::vec2 second{road.points[1].x - r[0].x, road.points[1].z - r[0].y};
    EXPECT_NEAR(glm::length(second), 6.0f, 1e-3f);
    EXPECT_NEAR(second.x * leg.y - second.y * leg.x, 0.0f, 1e-3f);
}

TEST(MainlandRoads, TwoPointsBecomeAPointEverySixMetres) {
    const worldgen::IslandLayout l = test::flat_layout(1025, 64, 3.0f);
    const worldgen::Road road = built({{-500.0f, -1000.0f}, {-440.5f, -1000.0f}}, l, 5.0f, 0, 0)[1];
    ASSERT_EQ(road.points.size(), 11u);
    for (std::size_t i = 0; i + 1 < road.points.size(); ++i)
        EXPECT_NEAR(road.points[i].x, -500.0f + 6.0f * static_cast<float>(i), 1e-3f);
    EXPECT_EQ(road.points.back().x, -440.5f);
    EXPECT_EQ(road.points.back().y, 3.0f);
    EXPECT_EQ(road.from, 3);
    EXPECT_EQ(road.to, -3);
    EXPECT_EQ(road.has_pavement, 0);
}

TEST(MainlandRoads, DecksOverWaterAndRampsAtTheEnds) {
    const worldgen::IslandLayout l = strait_layout();
    struct Case {
        float half_width, deck;
    };
    for (const Case c : {Case{5.0f, 5.0f}, Case{8.5f, 7.5f}}) {
        const worldgen::Road road = built(across_the_strait(), l, c.half_width, 0, 0)[1];
        const std::size_t n = road.points.size();
        ASSERT_GT(n, 40u);
        EXPECT_EQ(road.half_width, c.half_width);
        EXPECT_FLOAT_EQ(road.points.front().y, 10.0f);
        EXPECT_FLOAT_EQ(road.points.back().y, 10.0f);
        std::size_t over_water = 0;
        for (std::size_t i = 8; i + 8 < n; ++i) {
            const glm::vec3 p = road.points[i];
            if (worldgen::height_at(l, p.x, p.z) >= 0.8f) continue;
            ++over_water;
            EXPECT_GE(p.y, c.deck) << i;
        }
        EXPECT_GT(over_water, 20u);
        for (const glm::vec3& p : road.points) EXPECT_GE(p.y, 1.6f);
    }
}
