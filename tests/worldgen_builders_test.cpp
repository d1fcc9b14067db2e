#include "worldgen/worldgen.h"

#include "engine/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace worldgen;

namespace {

std::vector<float> flat_heights(float h) { return std::vector<float>(island_cells * island_cells, h); }

Town town_at(glm::vec2 centre, float radius, float angle) {
    Town t;
    t.centre = centre;
    t.radius = radius;
    t.angle = angle;
    return t;
}

Road polyline(std::vector<glm::vec3> points, float half_width, std::int64_t to = no_town) {
    Road r;
    r.points = std::move(points);
    r.lengths = running_lengths(r.points);
    r.half_width = half_width;
    r.to = to;
    return r;
}

}  // namespace

TEST(WorldgenStream, SeedZeroGoldenValues) {
    LayoutStream s(0);
    EXPECT_EQ(s.next_u64(), 0x6E789E6AA1B965F4ull);
    LayoutStream u(0);
    EXPECT_EQ(u.next_unit(), 0.43152797f);
    LayoutStream a(0);
    EXPECT_EQ(a.next_unit() * 6.2831855f, 2.7113702f);
    EXPECT_EQ(island_noise_seed(0x1234567800000000ull | 0x1337u), 0x1337u ^ 0xA5A51234u);
}

TEST(WorldgenHeightfield, GoldenHeights) {
    // Worked out step by step from the formula in 32-bit arithmetic, apart from this code.
    const HeightShape shape{{std::cos(0.7f), std::sin(0.7f)}, island_noise_seed(1337)};
    struct Case {
        float x, z, h;
    };
    for (const Case& c : {Case{0, 0, 13.0424194f}, Case{100, -200, 14.917901f}, Case{-400, 300, 12.8419924f},
                          Case{250, 94, 24.2271175f}, Case{600, -10, 133.361221f}})
        EXPECT_NEAR(base_island_height(shape, c.x, c.z), c.h, 1e-4f) << c.x << "," << c.z;
}

TEST(WorldgenHeightfield, ChunkingAndTheSeaFloor) {
    const HeightShape shape{{1.0f, 0.0f}, 99u};
    // Far out the land factor is 0 and the sea floor is flat.
    for (const glm::vec2 p : {glm::vec2{1024.0f, 1024.0f}, glm::vec2{-1024.0f, 0.0f}, glm::vec2{0.0f, -1024.0f}})
        EXPECT_EQ(base_island_height(shape, p.x, p.y), -28.0f);
    EXPECT_TRUE(std::isfinite(base_island_height(shape, 0.0f, 0.0f)));

    // A chunk fills the rows its index names; the last chunk may be short.
    std::vector<float> chunk(2 * island_cells);
    fill_height_rows(chunk, 1, 33, shape);
    EXPECT_EQ(chunk[0], base_island_height(shape, -1024.0f, 2.0f * 33 - 1024.0f));
    EXPECT_EQ(chunk[island_cells + 5], base_island_height(shape, 2.0f * 5 - 1024.0f, 2.0f * 34 - 1024.0f));
}

TEST(WorldgenHeightfield, TheGridIsTheSameForAnyChunking) {
    // The first 40 rows are enough to show it, and cheap.
    const HeightShape shape{{0.6f, 0.8f}, island_noise_seed(7)};
    std::vector<float> whole(40 * island_cells);
    fill_height_rows(whole, 0, 40, shape);
    for (const std::size_t per : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{40}, std::size_t{0}}) {
        std::vector<float> grid(whole.size(), -1.0f);
        generate_heights_parallel(grid, per, shape);
        EXPECT_EQ(grid, whole) << per << " rows a chunk";
    }
}

TEST(WorldgenRoutes, CoarsePathEdgeCases) {
    CoarseHeights coarse;
    std::fill(coarse.heights.begin(), coarse.heights.end(), 10.0f);
    const std::vector<TownCircle> none;

    const auto same = find_coarse_path({1.0f, 1.0f}, {9.0f, 9.0f}, coarse, 2, none);
    EXPECT_EQ(same, (std::vector<glm::vec2>{{1.0f, 1.0f}, {9.0f, 9.0f}}));
    // The outer ring is never entered, so a goal there is never reached.
    const auto edge = find_coarse_path({0.0f, 0.0f}, {1020.0f, 0.0f}, coarse, 2, none);
    EXPECT_EQ(edge, (std::vector<glm::vec2>{{0.0f, 0.0f}, {1020.0f, 0.0f}}));

    // On flat land the route runs straight along a row of cell centres.
    const auto straight = find_coarse_path({-200.0f, 8.0f}, {200.0f, 8.0f}, coarse, 2, none);
    ASSERT_GE(straight.size(), 3u);
    EXPECT_EQ(straight.front(), glm::vec2(-200.0f, 8.0f));
    EXPECT_EQ(straight.back(), glm::vec2(200.0f, 8.0f));
    for (std::size_t i = 1; i + 1 < straight.size(); ++i) EXPECT_EQ(straight[i].y, 8.0f);

    // A town circle in the way costs nothing before gen 2 and is gone round from gen 2.
    const std::vector<TownCircle> circle{{{0.0f, 8.0f}, 60.0f}};
    const auto old_gen = find_coarse_path({-200.0f, 8.0f}, {200.0f, 8.0f}, coarse, 1, circle);
    EXPECT_EQ(old_gen, straight);
    const auto new_gen = find_coarse_path({-200.0f, 8.0f}, {200.0f, 8.0f}, coarse, 2, circle);
    for (const glm::vec2 p : new_gen) EXPECT_GE(glm::length(p - circle[0].centre), 60.0f);

    // A strip of water across the way is crossed only where there is no way round.
    CoarseHeights moat = coarse;
    for (std::size_t r = 0; r < coarse_cells; ++r) moat.heights[r * coarse_cells + 64] = 0.0f;
    const auto wet = find_coarse_path({-200.0f, 8.0f}, {200.0f, 8.0f}, moat, 2, none);
    int in_water = 0;
    for (const glm::vec2 p : wet)
        if (std::fabs(p.x - 8.0f) < 1.0f) ++in_water;
    EXPECT_EQ(in_water, 1);
}

TEST(WorldgenRoutes, IslandSamplersAndCircles) {
    std::vector<float> h = flat_heights(5.0f);
    h[0] = 1.0f;
    EXPECT_TRUE(is_water_cell(h, -5000.0f, -5000.0f));  // reads the corner cell
    EXPECT_FALSE(is_water_cell(h, 0.0f, 0.0f));
    EXPECT_EQ(island_cell_height(h, -1023.0f, -1024.0f), 5.0f);
    const std::vector<TownCircle> c{{{0.0f, 0.0f}, 10.0f}};
    EXPECT_FALSE(in_town_circle(1, c, 0.0f, 0.0f));
    EXPECT_TRUE(in_town_circle(2, c, 9.9f, 0.0f));
    EXPECT_FALSE(in_town_circle(2, c, 10.0f, 0.0f));
    EXPECT_TRUE(in_circle_if(true, c, 0.0f, 0.0f));
    EXPECT_FALSE(in_circle_if(false, c, 0.0f, 0.0f));
}

TEST(WorldgenRoutes, PlaceSearch) {
    const std::vector<float> h = flat_heights(10.0f);
    std::vector<Town> towns;
    std::vector<Place> places;
    LayoutStream s(5), ref(5);
    place_named(s, h, towns, places, "Nowhere", PlaceKind::Rock, 50.0f, 60.0f, 0.0f);
    EXPECT_TRUE(places.empty());
    for (int i = 0; i < 1600; ++i) ref.next_u64();
    EXPECT_EQ(s.state, ref.state);  // exactly 1600 draws

    for (int i = 0; i < 12; ++i) place_named(s, h, towns, places, "Spot", PlaceKind::Rock, 5.0f, 15.0f, 0.0f);
    ASSERT_GT(places.size(), 2u);
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::size_t j = i + 1; j < places.size(); ++j)
            EXPECT_GE(glm::length(places[i].position - places[j].position), 200.0f);
}

TEST(WorldgenExits, FacingAndPicking) {
    const Town t = town_at({100.0f, 50.0f}, 100.0f, 0.0f);
    const TownExit north = town_exit_toward(t, 100.0f, 400.0f);
    EXPECT_EQ(north.point, glm::vec2(100.0f, 144.0f));
    EXPECT_EQ(north.direction, glm::vec2(-0.0f, 1.0f));
    EXPECT_EQ(town_exit_toward(t, 100.0f, 50.0f).direction, glm::vec2(1.0f, 0.0f));  // target at the centre
    // Exactly between +x and +z: the later candidate (+z) wins.
    EXPECT_EQ(town_exit_toward(t, 200.0f, 150.0f).direction, glm::vec2(-0.0f, 1.0f));
    EXPECT_EQ(town_exit_toward(town_at({0, 0}, 16.0f, 0.0f), 50.0f, 0.0f).point, glm::vec2(10.0f, 0.0f));

    std::array<bool, 4> used{};
    const PointTest all_blocked = [](float, float) { return true; };
    EXPECT_EQ(pick_town_exit(t, 100.0f, 400.0f, used, all_blocked).direction, north.direction);
    EXPECT_TRUE(used[2]);
    // The facing exit is used; one 0.5 worse in facing now wins, and is flagged.
    const float a = std::acos(0.5f);  // target 60 degrees off +x, 30 off +z
    const glm::vec2 target = t.centre + glm::vec2{std::cos(a), std::sin(a)} * 300.0f;
    std::array<bool, 4> facing_used{false, false, true, false};
    const TownExit second = pick_town_exit(t, target.x, target.y, facing_used, {});
    EXPECT_EQ(second.direction, glm::vec2(1.0f, 0.0f));
    EXPECT_TRUE(facing_used[0]);

    const Town b = town_at({600.0f, 50.0f}, 100.0f, 0.0f);
    const auto direct = link_towns(t, b, [](glm::vec2, glm::vec2) { return std::vector<glm::vec2>{}; });
    EXPECT_EQ(direct, (std::vector<glm::vec2>{{194.0f, 50.0f}, {506.0f, 50.0f}}));
    const auto routed = link_towns(t, b, [](glm::vec2 from, glm::vec2 to) { return std::vector<glm::vec2>{from, to}; });
    EXPECT_EQ(routed, (std::vector<glm::vec2>{{194.0f, 50.0f}, {244.0f, 50.0f}, {456.0f, 50.0f}, {506.0f, 50.0f}}));
}

TEST(WorldgenStraighten, ThinsRoutesOverOpenGround) {
    const HeightSampler flat = [](float, float) { return 10.0f; };
    const PointTest open = [](float, float) { return false; };
    for (const std::vector<glm::vec2>& w :
         {std::vector<glm::vec2>{}, std::vector<glm::vec2>{{1, 2}}, std::vector<glm::vec2>{{1, 2}, {30, 40}}})
        EXPECT_EQ(straighten_path(w, flat, open), w);
    EXPECT_EQ(straighten_path({{0, 0}, {50, 0}, {100, 0}}, flat, open), (std::vector<glm::vec2>{{0, 0}, {100, 0}}));

    std::vector<glm::vec2> long_route;
    for (int i = 0; i < 100; ++i) long_route.emplace_back(static_cast<float>(i) * 6.0f, 0.0f);
    const auto thinned = straighten_path(long_route, flat, open);
    EXPECT_EQ(thinned, (std::vector<glm::vec2>{long_route[0], long_route[47], long_route[94], long_route[99]}));
    // When nothing passes every waypoint stays.
    const PointTest blocked = [](float, float) { return true; };
    EXPECT_EQ(straighten_path(long_route, flat, blocked), long_route);

    const auto climb = [](float rise) {
        return [rise](float x, float) { return 10.0f + x / 100.0f * rise; };
    };
    const std::vector<glm::vec2> three{{0, 0}, {50, 0}, {100, 0}};
    EXPECT_EQ(straighten_path(three, climb(12.0f), open).size(), 3u);  // 12 > 0.1 * 100 + 1
    EXPECT_EQ(straighten_path(three, climb(11.0f), open).size(), 2u);

    // One interior sample (at 48 m) on the beach line decides it.
    const auto dip = [](float level) {
        return [level](float x, float) { return std::fabs(x - 48.0f) < 0.5f ? level : 2.0f; };
    };
    const std::vector<glm::vec2> shore{{0, 0}, {50, 0}, {96, 0}};
    EXPECT_EQ(straighten_path(shore, dip(1.5f), open).size(), 3u);
    EXPECT_EQ(straighten_path(shore, dip(1.51f), open).size(), 2u);
    // Legs of 6 m or less take no interior sample at all.
    const auto sea = [](float x, float) { return x == 0.0f || x == 6.0f ? 2.0f : -5.0f; };
    EXPECT_EQ(straighten_path({{0, 0}, {3, 0}, {6, 0}}, sea, open).size(), 2u);
}

TEST(WorldgenPaths, ResampleAndSmooth) {
    const auto xs = [](const std::vector<glm::vec2>& p) {
        std::vector<float> out;
        for (const glm::vec2 v : p) out.push_back(v.x);
        return out;
    };
    EXPECT_EQ(xs(resample_path({{0, 0}, {20, 0}})), (std::vector<float>{0, 6, 12, 18, 20}));
    EXPECT_EQ(xs(resample_path({{0, 0}, {12, 0}})), (std::vector<float>{0, 6, 12}));
    EXPECT_EQ(xs(resample_path({{0, 0}, {1, 0}})), (std::vector<float>{0, 1}));
    EXPECT_EQ(resample_path({{3, 4}}), (std::vector<glm::vec2>{{3, 4}, {3, 4}}));
    // Spacing carries across waypoints: 4 m then 8 m give points at 6 and 12 only.
    EXPECT_EQ(xs(resample_path({{0, 0}, {4, 0}, {12, 0}})), (std::vector<float>{0, 6, 12}));
    EXPECT_TRUE(resample_path({}).empty());

    // The waypoint of a U-turn goes; the rest stays within the original span.
    const std::vector<glm::vec2> uturn{{0, 0}, {60, 0}, {120, 0}, {60, 1}, {60, 80}};
    const auto smoothed = smooth_path(uturn);
    for (const glm::vec2 p : smoothed) EXPECT_LT(p.x, 100.0f);
    EXPECT_EQ(smoothed.front(), uturn.front());
    EXPECT_EQ(smoothed.back(), uturn.back());
    for (std::size_t i = 1; i < smoothed.size(); ++i) EXPECT_LE(glm::length(smoothed[i] - smoothed[i - 1]), 6.0001f);
}

TEST(WorldgenPaths, RoadsFromWaypoints) {
    const std::vector<float> sea = flat_heights(-10.0f);
    const Road over_sea = road_from_path({{0, 0}, {100, 0}, {200, 30}}, sea, 0, 1, 0, 0);
    ASSERT_GE(over_sea.points.size(), 3u);
    for (const glm::vec3& p : over_sea.points) EXPECT_NEAR(p.y, 1.6f, 1e-5f);  // raw 1.6, averaged
    EXPECT_EQ(over_sea.from, 0);
    EXPECT_EQ(over_sea.to, 1);
    EXPECT_EQ(over_sea.half_width, 5.0f);
    EXPECT_EQ(over_sea.has_pavement, 0);
    EXPECT_EQ(over_sea.lengths.size(), over_sea.points.size());

    // With head = tail = 2 the centre-to-exit stubs stay straight once there
    // are more than five waypoints.
    const std::vector<glm::vec2> six{{0, 0}, {0, 60}, {40, 100}, {100, 110}, {160, 100}, {160, 40}};
    const Road stubs = road_from_path(six, flat_heights(8.0f), 0, 1, 2, 2);
    EXPECT_EQ(stubs.points.front(), glm::vec3(0, 8, 0));
    EXPECT_EQ(stubs.points[1], glm::vec3(0, 8, 6));  // on the straight stub
    EXPECT_EQ(stubs.points.back(), glm::vec3(160, 8, 40));
    const std::vector<glm::vec2> five{{0, 0}, {0, 60}, {80, 110}, {160, 60}, {160, 0}};
    const Road smoothed = road_from_path(five, flat_heights(8.0f), 0, 1, 2, 2);
    const std::vector<glm::vec2> whole = smooth_path(five);  // no stubs kept: smoothed end to end
    ASSERT_EQ(smoothed.points.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(glm::vec2(smoothed.points[i].x, smoothed.points[i].z), whole[i]);

    // The ends keep their raw heights exactly.
    std::vector<float> ramp(island_cells * island_cells);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % island_cells) * 0.1f;
    const Road slope = road_from_path({{0, 0}, {300, 0}}, ramp, 0, 1, 0, 0);
    EXPECT_EQ(slope.points.front().y, ramp[512 * island_cells + 512]);
    EXPECT_EQ(slope.points.back().y, ramp[512 * island_cells + 662]);

    EXPECT_TRUE(road_from_path({}, sea, 0, 1, 0, 0).points.empty());
    EXPECT_EQ(flag_low_points({{0, 0, 0}, {5000, 9, 0}}, sea), (std::vector<std::uint8_t>{1, 1}));
}

TEST(WorldgenSettle, GradesPinsAndFloors) {
    // Two points: untouched.
    std::vector<Road> two{polyline({{0, 50, 0}, {10, -3, 0}}, 5.0f)};
    const Road before = two[0];
    settle_road_heights(two, {});
    EXPECT_EQ(two[0].points, before.points);
    EXPECT_EQ(two[0].lengths, before.lengths);

    // Over the sea everything ends at the 1.6 m floor.
    std::vector<glm::vec3> low;
    for (int i = 0; i < 20; ++i) low.emplace_back(static_cast<float>(i) * 6.0f, 0.5f, 0.0f);
    std::vector<Road> sea{polyline(low, 5.0f)};
    settle_road_heights(sea, {});
    for (const glm::vec3& p : sea[0].points) EXPECT_EQ(p.y, 1.6f);

    // A spike in the middle is pulled down to the grade limit of its width.
    for (const float half_width : {5.0f, 8.5f}) {
        std::vector<glm::vec3> pts;
        for (int i = 0; i < 21; ++i) pts.emplace_back(static_cast<float>(i) * 6.0f, i == 10 ? 30.0f : 10.0f, 0.0f);
        std::vector<Road> roads{polyline(pts, half_width)};
        settle_road_heights(roads, {});
        const float limit = (half_width <= 6.0f ? 0.12f : 0.08f) * 6.0f + 0.0001f;
        for (std::size_t k = 1; k < pts.size(); ++k)
            EXPECT_LE(std::fabs(roads[0].points[k].y - roads[0].points[k - 1].y), limit + 1e-4f) << k;
        EXPECT_EQ(roads[0].points.front().y, 10.0f);
        EXPECT_EQ(roads[0].points.back().y, 10.0f);
        EXPECT_LT(roads[0].points[10].y, 30.0f);
    }

    // The level road's height wins over an earlier road's; an open end floats.
    std::vector<glm::vec3> pts;
    for (int i = 0; i < 11; ++i) pts.emplace_back(static_cast<float>(i) * 10.0f, 5.0f, 0.0f);
    pts.back().y = 40.0f;
    const std::vector<Road> level{polyline({{50, 7, -20}, {50, 7, 20}}, 4.0f)};
    std::vector<Road> roads{polyline({{45, 3, -20}, {45, 3, 20}}, 5.0f), polyline(pts, 5.0f, open_end)};
    settle_road_heights(roads, level);
    EXPECT_EQ(roads[1].points[5].y, 7.0f);  // within reach of both: the level road's height
    EXPECT_LT(roads[1].points.back().y, 40.0f);
    std::vector<Road> closed{polyline(pts, 5.0f)};
    settle_road_heights(closed, {});
    EXPECT_EQ(closed[0].points.back().y, 40.0f);

    // Crossing an earlier road: flush at the crossing.
    std::vector<glm::vec3> cross;
    for (int i = 0; i < 11; ++i) cross.emplace_back(50.0f, 12.0f, static_cast<float>(i) * 10.0f - 50.0f);
    std::vector<Road> pair{polyline({{0, 4, 0}, {50, 4, 0}, {100, 4, 0}}, 5.0f), polyline(cross, 5.0f)};
    settle_road_heights(pair, {});
    EXPECT_EQ(pair[1].points[5].y, 4.0f);
    EXPECT_EQ(pair[1].lengths, running_lengths(pair[1].points));
}

TEST(WorldgenTunnelEasing, PullsPointsNearPortalsOntoTheAxis) {
    IslandLayout l;
    l.grid_width = island_cells;
    l.heights.assign(island_cells * island_cells, 20.0f);
    l.ground_kinds.assign(island_cells * island_cells, GroundKind::Grass);
    {
        eng::LogCapture cap;
        EXPECT_EQ(ease_roads_onto_tunnels(l), 0u);  // no tunnels: nothing, and no line
        EXPECT_TRUE(cap.records().empty());
    }
    l.tunnels.push_back(Tunnel{{0, 10, 0}, {200, 10, 0}, 6.0f, 6.0f});
    // Points before the start portal at 15, 52.5 and 100 m, offset 4 m; one
    // point inside; one alongside 20 m off; and a road that never enters.
    Road r;
    r.points = {{-100, 10, 4}, {-52.5f, 10, 4}, {-15, 10, 4}, {50, 10, 0}, {100, 10, 20}, {-20, 10, 50}};
    r.lengths = running_lengths(r.points);
    r.half_width = 5.0f;
    Road beside;
    beside.points = {{-10, 10, 30}, {100, 10, 30}};
    beside.lengths = running_lengths(beside.points);
    beside.half_width = 5.0f;
    l.roads = {r, beside};

    eng::LogCapture cap;
    EXPECT_EQ(ease_roads_onto_tunnels(l), 1u);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Eased 1 roads onto their tunnels' lines"));
    const auto& p = l.roads[0].points;
    EXPECT_EQ(p[0].z, 4.0f);
    EXPECT_NEAR(p[1].z, 2.0f, 1e-5f);
    EXPECT_EQ(p[2].z, 0.0f);
    EXPECT_EQ(p[4].z, 20.0f);
    EXPECT_EQ(p[5].z, 50.0f);  // 20 m before the portal but 50 m off its axis
    EXPECT_EQ(l.roads[1].points, beside.points);
    EXPECT_EQ(l.roads[0].lengths, running_lengths(p));
    // The ground under the eased stretch is carved towards the road, not above the tunnel.
    EXPECT_LT(height_at(l, -15.0f, 0.0f), 20.0f);
    EXPECT_NEAR(height_at(l, -30.0f, 0.0f), 10.0f - 0.06f, 1e-4f);
    EXPECT_EQ(height_at(l, 30.0f, 0.0f), 20.0f);  // beside a segment that runs into the tunnel
}

TEST(WorldgenRoutes, OpenLevelSpots) {
    IslandLayout l;
    l.heights.assign(island_cells * island_cells, 10.0f);
    l.ground_kinds.assign(island_cells * island_cells, GroundKind::Grass);
    l.runway = Footprint{{-600.0f, -600.0f}, {1.0f, 0.0f}, 520.0f, 34.0f, 10.0f};
    l.towns.push_back(Town{"T", {300.0f, 0.0f}, 100.0f, 10.0f, 0.0f, TownKind::Capital, 0});
    const std::vector<SiteCircle> sites{{{0.0f, 300.0f}, 50.0f}};
    EXPECT_TRUE(open_level_spot(l, sites, 0.0f, 0.0f, 5.0f));
    EXPECT_FALSE(is_water_at(l, 0.0f, 0.0f));
    EXPECT_FALSE(open_level_spot(l, sites, 300.0f, 129.0f, 5.0f));  // within the town's radius + 30
    EXPECT_TRUE(open_level_spot(l, sites, 300.0f, 131.0f, 5.0f));
    EXPECT_FALSE(open_level_spot(l, sites, 0.0f, 260.0f, 5.0f));  // inside the caller's site
    EXPECT_FALSE(open_level_spot(l, sites, -600.0f, -300.0f, 5.0f));  // within 0.6 x the runway + margin
    l.ground_kinds[512 * island_cells + 512] = GroundKind::TownPaint;
    EXPECT_FALSE(open_level_spot(l, sites, 0.0f, 0.0f, 5.0f));
    // Steep ground: 2 m per metre across x.
    for (std::size_t r = 0; r < island_cells; ++r)
        for (std::size_t c = 0; c < island_cells; ++c) l.heights[r * island_cells + c] = 4.0f * static_cast<float>(c);
    EXPECT_FALSE(open_level_spot(l, sites, -100.0f, 0.0f, 5.0f));
    std::fill(l.heights.begin(), l.heights.end(), 1.4f);
    EXPECT_TRUE(is_water_at(l, 0.0f, 0.0f));
    EXPECT_FALSE(open_level_spot(l, sites, -100.0f, 0.0f, 5.0f));
}
