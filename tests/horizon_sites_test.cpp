// Where the open road's sites go, on fixture islands: the walk that finds straights and
// curves, their ranking, the seeded boards and barns with their spacing and draws, and the
// roadside ground test.
#include "horizon/sites.h"

#include <gtest/gtest.h>

#include <cmath>

#include "horizon/road.h"
#include "support/app.h"
#include "terrain/edits.h"
#include "worldgen/pristine.h"

namespace {

using worldgen::IslandLayout;
using worldgen::Road;

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

IslandLayout flat_island(float height = 10.0f) {
    IslandLayout l;
    l.heights.assign(worldgen::island_cells * worldgen::island_cells, height);
    l.ground_kinds.assign(worldgen::island_cells * worldgen::island_cells, worldgen::GroundKind::Grass);
    l.runway = worldgen::Footprint{{-950.0f, -950.0f}, {1.0f, 0.0f}, 50.0f, 20.0f, 10.0f};
    l.seed = 1337;
    return l;
}

Road polyline(std::vector<glm::vec2> points, float half_width = 4.0f) {
    Road r;
    float along = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) along += glm::length(points[i] - points[i - 1]);
        r.points.push_back({points[i].x, 10.0f, points[i].y});
        r.lengths.push_back(along);
    }
    r.half_width = half_width;
    return r;
}

Road straight(glm::vec2 from, glm::vec2 to) {
    std::vector<glm::vec2> pts;
    for (int i = 0; i <= 10; ++i) pts.push_back(from + (to - from) * (static_cast<float>(i) / 10.0f));
    return polyline(pts);
}

TEST(HorizonScan, ShortRoadsGiveNothingAndStraightsRankByLength) {
    IslandLayout l = flat_island();
    l.roads = {straight({0, 0}, {110, 0}), straight({0, 100}, {300, 100}), straight({0, 200}, {500, 200}),
               // An L: 400 m east then 400 m north, a quarter turn at the corner.
               polyline({{-800, -300}, {-400, -300}, {-400, 100}})};
    const horizon::RoadScan short_road = horizon::scan_road(l, 0);
    EXPECT_EQ(short_road.best_sum, 0.0f);
    EXPECT_GT(short_road.min_turn, 1e30f) << "no step fits between 60 m and L - 60";
    std::vector<horizon::RoadScan> scans;
    for (std::uint32_t i = 0; i < 4; ++i) scans.push_back(horizon::scan_road(l, i));
    EXPECT_EQ(scans[1].min_turn, 0.0f);
    EXPECT_EQ(scans[1].min_at, 70.0f);
    EXPECT_NEAR(scans[3].best_sum, 1.5707963f, 1e-3f);
    const horizon::Ranked r = horizon::rank_roads(scans);
    ASSERT_EQ(r.straights.size(), 3u);
    // All three are dead straight somewhere: the longest road ranks first, the L's 800 m included.
    EXPECT_EQ(r.straights[0].road, 3u);
    EXPECT_EQ(r.straights[1].road, 2u);
    EXPECT_EQ(r.straights[2].road, 1u);
    ASSERT_EQ(r.curves.size(), 1u);
    EXPECT_EQ(r.curves[0].road, 3u);
    // The curve's stretch starts where its 300 m take in the corner.
    EXPECT_LE(r.curves[0].best_start, 400.0f);
    EXPECT_GE(r.curves[0].best_start + 300.0f, 400.0f);
}

TEST(HorizonScan, CurvesMustTurnMoreThanTheFloorAndSortStably) {
    const auto curve = [](std::uint32_t road, float sum) {
        horizon::RoadScan s;
        s.road = road;
        s.length = 1000.0f;
        s.best_sum = sum;
        return s;
    };
    const std::vector<horizon::RoadScan> scans{curve(0, 0.35f), curve(1, 0.3500001f), curve(2, 0.9f), curve(3, 0.9f),
                                               curve(4, 2.0f)};
    const horizon::Ranked r = horizon::rank_roads(scans);
    ASSERT_EQ(r.curves.size(), 4u);
    EXPECT_EQ(r.curves[0].road, 4u);
    EXPECT_EQ(r.curves[1].road, 2u) << "equal sums keep the road order";
    EXPECT_EQ(r.curves[2].road, 3u);
    EXPECT_EQ(r.curves[3].road, 1u) << "exactly 0.35 is not taken";
}

TEST(HorizonScan, RoadsThatCarryNoTrap) {
    struct Case { const char* what; std::function<void(Road&)> change; bool ok; };
    for (const Case& c : {Case{"a country road", [](Road&) {}, true},
                          Case{"pavements", [](Road& r) { r.has_pavement = 1; }, false},
                          Case{"a loop", [](Road& r) { r.points.back() = r.points.front(); }, false},
                          Case{"to the islet", [](Road& r) { r.to = worldgen::islet_end; }, false},
                          Case{"from the islet", [](Road& r) { r.from = worldgen::islet_end; }, false}}) {
        Road r = straight({0, 0}, {500, 0});
        c.change(r);
        EXPECT_EQ(horizon::trap_road(r), c.ok) << c.what;
    }
}

TEST(HorizonSites, TrapsAndZonesTakeTheirRanksNames) {
    IslandLayout l = flat_island();
    l.roads = {straight({-900, -600}, {-100, -600}), polyline({{-800, 300}, {-400, 300}, {-400, 700}}),
               straight({100, -800}, {900, -800})};
    horizon::HorizonSites sites;
    horizon::plan_sites(l, {}, sites);
    ASSERT_EQ(sites.traps.size(), 3u);
    EXPECT_EQ(sites.traps[0].name, "The Totally Legal Straight");
    EXPECT_EQ(sites.traps[1].name, "Mild Mile");
    EXPECT_EQ(sites.traps[0].direction, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(sites.traps[0].position.y, 10.0f);
    ASSERT_EQ(sites.zones.size(), 1u);
    EXPECT_EQ(sites.zones[0].name, "The Noodle");
    EXPECT_EQ(sites.zones[0].road, 1u);
    EXPECT_EQ(sites.zones[0].end, sites.zones[0].start + 300.0f);
    EXPECT_EQ(horizon::trap_name(9), "Mild Mile");
    EXPECT_EQ(horizon::zone_name(5), "Cow Corner");
}

TEST(HorizonSites, BoardsAndBarnsKeepTheirDistances) {
    IslandLayout l = flat_island();
    for (int i = 0; i < 6; ++i) {
        const float z = -900.0f + 330.0f * static_cast<float>(i);
        l.roads.push_back(straight({-900, z}, {900, z}));
    }
    horizon::HorizonSites sites;
    horizon::plan_sites(l, {}, sites);
    ASSERT_GE(sites.board_sites.size(), 10u);
    EXPECT_LE(sites.board_sites.size(), 25u);
    ASSERT_FALSE(sites.barn_sites.empty());
    EXPECT_LE(sites.barn_sites.size(), 3u);
    const auto apart = [](const horizon::SitePose& a, const horizon::SitePose& b) {
        return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
    };
    for (std::size_t i = 0; i < sites.board_sites.size(); ++i) {
        const horizon::SitePose& b = sites.board_sites[i];
        for (std::size_t j = 0; j < i; ++j) EXPECT_GT(apart(b, sites.board_sites[j]), 80.0f);
        for (const Road& r : l.roads) EXPECT_GE(worldgen::road_nearest(r, b.x, b.z).d, r.half_width + 4.0f);
        // Facing the road: its front (+z turned by yaw) points at the nearest road.
        const glm::vec2 front{std::sin(b.yaw), std::cos(b.yaw)};
        float best = 1e9f;
        std::size_t near = 0;
        for (std::size_t k = 0; k < l.roads.size(); ++k) {
            const float d = worldgen::road_nearest(l.roads[k], b.x, b.z).d;
            if (d < best) best = d, near = k;
        }
        const float road_z = l.roads[near].points[0].z;
        EXPECT_GT(front.y * (road_z - b.z), 0.0f) << "board " << i;
    }
    for (std::size_t i = 0; i < sites.barn_sites.size(); ++i) {
        const horizon::SitePose& b = sites.barn_sites[i];
        for (std::size_t j = 0; j < i; ++j) EXPECT_GT(apart(b, sites.barn_sites[j]), 500.0f);
        for (const Road& r : l.roads) EXPECT_GT(worldgen::road_nearest(r, b.x, b.z).d, r.half_width + 25.0f);
        EXPECT_EQ(b.y, 10.0f);
    }
    // The same island gives the same sites, in the same order.
    horizon::HorizonSites again;
    horizon::plan_sites(l, {}, again);
    ASSERT_EQ(again.board_sites.size(), sites.board_sites.size());
    for (std::size_t i = 0; i < sites.board_sites.size(); ++i) {
        EXPECT_EQ(again.board_sites[i].x, sites.board_sites[i].x);
        EXPECT_EQ(again.board_sites[i].yaw, sites.board_sites[i].yaw);
    }
    ASSERT_EQ(again.barn_sites.size(), sites.barn_sites.size());
    for (std::size_t i = 0; i < sites.barn_sites.size(); ++i) EXPECT_EQ(again.barn_sites[i].z, sites.barn_sites[i].z);
    // Another seed, other boards.
    l.seed = 7;
    horizon::HorizonSites other;
    horizon::plan_sites(l, {}, other);
    ASSERT_FALSE(other.board_sites.empty());
    EXPECT_NE(other.board_sites[0].x, sites.board_sites[0].x);
}

// The loading digs a save's craters into the island; one on a barn's flat ground would drop
// the barn and hand its saved find to the next one.
TEST(HorizonSites, ASavedCraterOnABarnMovesNoSite) {
    IslandLayout generated = flat_island();
    for (int i = 0; i < 6; ++i) {
        const float z = -900.0f + 330.0f * static_cast<float>(i);
        generated.roads.push_back(straight({-900, z}, {900, z}));
    }
    horizon::HorizonSites fresh;
    horizon::plan_sites(generated, {}, fresh);
    ASSERT_FALSE(fresh.barn_sites.empty());
    worldgen::IslandOnly dug;
    static_cast<IslandLayout&>(dug) = generated;
    terrain::TerrainEdits scratch;
    terrain::dig_crater(dug, scratch, {fresh.barn_sites[0].x, 0.0f, fresh.barn_sites[0].z}, 12.0f, 6.0f);
    horizon::HorizonSites shifted;
    horizon::plan_sites(dug, {}, shifted);
    ASSERT_NE(shifted.barn_sites[0].x, fresh.barn_sites[0].x) << "the crater should refuse the barn on the dug island";

    test::HeadlessApp app;
    worldgen::PristineIsland pristine;
    static_cast<IslandLayout&>(pristine) = generated;
    app.insert_resource(std::move(dug));
    app.insert_resource(std::move(pristine));
    app.init_resource<horizon::HorizonSites>();
    app.add_systems(eng::Update, eng::systems<horizon::place_sites>());
    app.update();
    const horizon::HorizonSites& placed = *app.world().resource<horizon::HorizonSites>();
    ASSERT_EQ(placed.barn_sites.size(), fresh.barn_sites.size());
    for (std::size_t i = 0; i < fresh.barn_sites.size(); ++i) {
        EXPECT_EQ(placed.barn_sites[i].x, fresh.barn_sites[i].x) << i;
        EXPECT_EQ(placed.barn_sites[i].z, fresh.barn_sites[i].z) << i;
    }
    ASSERT_EQ(placed.board_sites.size(), fresh.board_sites.size());
    for (std::size_t i = 0; i < fresh.board_sites.size(); ++i) EXPECT_EQ(placed.board_sites[i].x, fresh.board_sites[i].x) << i;
}

TEST(HorizonSites, WithoutLongCountryRoadsThereAreNoBoards) {
    IslandLayout l = flat_island();
    l.roads = {straight({0, 0}, {140, 0})};
    l.roads.push_back(straight({0, 300}, {800, 300}));
    l.roads.back().has_pavement = 1;
    horizon::HorizonSites sites;
    const horizon::PlaceCounts counts = horizon::plan_sites(l, {}, sites);
    EXPECT_TRUE(sites.board_sites.empty());
    EXPECT_EQ(counts.board_attempts, 0u);
}

TEST(HorizonSites, ABarnAttemptDrawsTwiceAndAFindThrice) {
    struct Case { const char* what; float height; std::size_t placed; };
    for (const Case& c : {Case{"all sea", 0.0f, 0}, Case{"open fields", 10.0f, 3}}) {
        const IslandLayout l = flat_island(c.height);
        const landmarks::RoadGrid roads(l, 25.0f);
        attractions::SplitMix draws{99};
        std::vector<horizon::SitePose> barns;
        const std::size_t attempts = horizon::place_barns(l, {}, roads, draws, barns);
        EXPECT_EQ(barns.size(), c.placed) << c.what;
        if (c.placed == 0) {
            EXPECT_EQ(attempts, 40000u) << c.what;
        }
        EXPECT_EQ(draws.state, 99u + kGolden * (2 * attempts + barns.size())) << c.what;
    }
}

TEST(HorizonSites, RoadsideGroundFollowsEveryRule) {
    IslandLayout base = flat_island();
    base.runway = worldgen::Footprint{{-600.0f, -600.0f}, {1.0f, 0.0f}, 500.0f, 40.0f, 10.0f};
    base.towns.push_back(worldgen::Town{"Dorvel", {300.0f, 0.0f}, 100.0f, 10.0f, 0.0f, worldgen::TownKind::Town, 0});
    base.footprints.push_back(worldgen::Footprint{{600.0f, 600.0f}, {1.0f, 0.0f}, 100.0f, 60.0f, 10.0f});
    const std::vector<worldgen::SiteCircle> rooms{{{0.0f, -300.0f}, 50.0f}};
    struct Case { const char* what; float x, z; std::function<void(IslandLayout&)> change; bool ok; };
    for (const Case& c : {
             Case{"open grass", 0.0f, 0.0f, [](IslandLayout&) {}, true},
             Case{"at 1.5 m", 0.0f, 0.0f, [](IslandLayout& l) { std::fill(l.heights.begin(), l.heights.end(), 1.5f); }, false},
             Case{"steep", -100.0f, 0.0f,
                  [](IslandLayout& l) {
                      for (std::size_t r = 0; r < worldgen::island_cells; ++r)
                          for (std::size_t k = 0; k < worldgen::island_cells; ++k)
                              l.heights[r * worldgen::island_cells + k] = 4.0f * static_cast<float>(k);
                  },
                  false},
             Case{"on the road", 0.0f, 0.0f, [](IslandLayout& l) { l.ground_kinds[512 * worldgen::island_cells + 512] = worldgen::GroundKind::Road; }, false},
             Case{"town paint", 0.0f, 0.0f, [](IslandLayout& l) { l.ground_kinds[512 * worldgen::island_cells + 512] = worldgen::GroundKind::TownPaint; }, false},
             Case{"the runway's paving", 0.0f, 0.0f, [](IslandLayout& l) { l.ground_kinds[512 * worldgen::island_cells + 512] = worldgen::GroundKind::Runway; }, false},
             Case{"dirt is fine", 0.0f, 0.0f, [](IslandLayout& l) { l.ground_kinds[512 * worldgen::island_cells + 512] = worldgen::GroundKind::Dirt; }, true},
             Case{"29 m outside the town", 300.0f, 129.0f, [](IslandLayout&) {}, false},
             Case{"31 m outside the town", 300.0f, 131.0f, [](IslandLayout&) {}, true},
             Case{"inside a landmark's room", 0.0f, -260.0f, [](IslandLayout&) {}, false},
             Case{"just outside it", 0.0f, -249.0f, [](IslandLayout&) {}, true},
             Case{"near the runway", -600.0f, -300.0f, [](IslandLayout&) {}, false},
             Case{"clear of the runway", -600.0f, -200.0f, [](IslandLayout&) {}, true},
             Case{"in a keep-clear area", 600.0f, 600.0f, [](IslandLayout&) {}, false},
         }) {
        IslandLayout l = base;
        c.change(l);
        EXPECT_EQ(worldgen::road_sides_level(l, rooms, c.x, c.z, 10.0f), c.ok) << c.what;
    }
}

TEST(HorizonObjects, WhatTheBuildPutsUp) {
    horizon::HorizonSites sites;
    sites.zones.resize(2);
    sites.barn_sites.resize(3);
    EXPECT_FALSE(horizon::plan_objects(sites, 0, 0).build) << "zones and barns alone wait for the sites";
    sites.traps.resize(1);
    horizon::ObjectPlan plan = horizon::plan_objects(sites, 0, 0b010);
    EXPECT_TRUE(plan.build) << "traps without boards build everything";
    EXPECT_TRUE(plan.boards.empty());
    EXPECT_EQ(plan.doors, (std::vector<bool>{true, false, true}));
    sites.traps.clear();
    sites.board_sites.resize(25);
    plan = horizon::plan_objects(sites, (1u << 25) - 1, 0b111);
    EXPECT_TRUE(plan.build);
    EXPECT_TRUE(plan.boards.empty()) << "every board smashed";
    EXPECT_EQ(plan.doors, (std::vector<bool>{false, false, false})) << "the barns stand, open";
    plan = horizon::plan_objects(sites, 0b101, 0);
    ASSERT_EQ(plan.boards.size(), 23u);
    EXPECT_EQ(plan.boards[0], 1u);
    EXPECT_EQ(plan.boards[1], 3u);
    sites.spawned = true;
    EXPECT_FALSE(horizon::plan_objects(sites, 0, 0).build) << "built once";
}

TEST(HorizonObjects, StartFlagsArePinkAndYellowFinishFlagsBlackAndWhite) {
    const auto lin = [](float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); };
    struct Case { bool finish; glm::vec4 even, odd; };
    for (const Case& c : {Case{false, lin(1.0f, 0.3f, 0.6f), lin(1.0f, 0.85f, 0.2f)},
                          Case{true, lin(0.05f, 0.05f, 0.05f), lin(0.95f, 0.95f, 0.95f)}}) {
        const meshgen::MeshBuilder m = horizon::build_flag_mesh(c.finish);
        ASSERT_GE(m.positions.size(), 24u * 24u);
        // The cloth's 24 boxes come last, column by column; each box is 24 corners.
        const std::size_t cloth = m.positions.size() - 24u * 24u;
        for (int b = 0; b < 6; ++b)
            for (int r = 0; r < 4; ++r) {
                const std::size_t first = cloth + static_cast<std::size_t>(b * 4 + r) * 24u;
                EXPECT_EQ(m.colours[first], (b + r) % 2 == 1 ? c.odd : c.even) << c.finish << " " << b << "," << r;
            }
    }
}

}  // namespace
