// The north: its records and their queries, its terrain on narrow grids, its
// colours and the tunnels the driving model sees; then one whole world, laid
// out once, for what only the full layout shows.
#include "worldgen/north.h"

#include "engine/log.h"
#include "support/layout.h"
#include "vehicles/drive.h"
#include "worldgen/queries.h"
#include "worldgen/woods.h"
#include "worldgen/worldgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

using worldgen::GroundKind;
using worldgen::IslandLayout;

namespace {

struct Point {
    glm::vec3 p;
    bool inside;
};

north::FrozenLake a_lake() {
    north::FrozenLake lake;
    lake.centre_x = 4300.0f;
    return lake;
}

std::size_t lines_starting(const std::vector<eng::LogRecord>& log, std::string_view start) {
    std::size_t n = 0;
    for (const eng::LogRecord& r : log) n += r.level == eng::LogLevel::Info && r.text.starts_with(start);
    return n;
}

}  // namespace

TEST(NorthZones, LakeEdgesInTheEllipseAndAboveTheIce) {
    const north::FrozenLake lake = a_lake();
    const float ice = lake.ice_level;
    const Point cases[] = {
        {{4300.0f, ice, 250.0f}, true},
        {{4300.0f, ice + 0.5f, 250.0f}, false},  // the band stops short of half a metre up
        {{4300.0f, ice + 0.49f, 250.0f}, true},
        {{4300.0f, ice - 0.399f, 250.0f}, true},
        {{4300.0f, ice - 0.45f, 250.0f}, false},
        {{4300.0f + 1.1f * 62.0f, ice, 250.0f}, true},  // 1.21 < 1.25
        {{4300.0f + 1.2f * 62.0f, ice, 250.0f}, false},
        {{4300.0f, ice, 250.0f - 1.1f * 170.0f}, true},
        {{4300.0f, ice, 250.0f + 1.2f * 170.0f}, false},
    };
    IslandLayout l;
    l.frozen_lake = lake;
    for (const Point& c : cases) {
        EXPECT_EQ(north::lake_holds(lake, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(north::on_frozen_lake(l, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    l.frozen_lake.reset();
    EXPECT_FALSE(north::on_frozen_lake(l, {4300.0f, ice, 250.0f}));
}

TEST(NorthZones, TheSlopeRunsOnPastTheBottomOnly) {
    // Down along -x from 4400 to 4280, 60 m lower.
    const north::SkiSlope slope{{4400.0f, 200.0f, 100.0f}, {4346.0f, 173.0f, 100.0f}, {4280.0f, 140.0f, 100.0f}};
    north::SKI_SLOPE.replace(slope);
    struct Case {
        float x, z;
        bool on;
    };
    const Case cases[] = {
        {4346.0f, 100.0f, true},  {4346.0f, 116.9f, true}, {4346.0f, 117.1f, false},
        {4260.0f, 100.0f, true},  // 20 m past the bottom
        {4420.0f, 100.0f, false},  // 20 m past the top
        {4250.0f, 100.0f, true},   // the run-out: 25 m along the 3D length, 22.4 m on the ground
        {4230.0f, 100.0f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(north::on_ski_slope(c.x, c.z), c.on) << c.x << " " << c.z;
    // A slope that is one point runs on nowhere.
    north::SKI_SLOPE.replace(north::SkiSlope{glm::vec3{4000.0f}, glm::vec3{4000.0f}, glm::vec3{4000.0f}});
    EXPECT_TRUE(north::on_ski_slope(4010.0f, 4000.0f));
    EXPECT_FALSE(north::on_ski_slope(4020.0f, 4000.0f));
    north::SKI_SLOPE.replace(std::nullopt);
    EXPECT_FALSE(north::on_ski_slope(4346.0f, 100.0f));
}

TEST(NorthZones, PublishingReplacesTheWholeRegistry) {
    IslandLayout two;
    two.tunnels.push_back({{3400.0f, 80.0f, 0.0f}, {3482.0f, 90.0f, 0.0f}, 8.0f, 8.0f});
    two.tunnels.push_back({{5000.0f, 150.0f, 300.0f}, {5300.0f, 160.0f, 300.0f}, 6.0f, 8.0f});
    north::publish_tunnels(two);
    EXPECT_EQ(north::TUNNEL_REGISTRY.copy().size(), 2u);
    IslandLayout one;
    one.tunnels.push_back(two.tunnels[1]);
    north::publish_tunnels(one);
    const std::vector<worldgen::Tunnel> now = north::TUNNEL_REGISTRY.copy();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].start, two.tunnels[1].start);
    north::publish_tunnels(IslandLayout{});
    EXPECT_TRUE(north::TUNNEL_REGISTRY.copy().empty());
}

TEST(NorthZones, GripInATunnelAndOnTheIce) {
    const worldgen::Tunnel bore{{3400.0f, 80.0f, 0.0f}, {3500.0f, 100.0f, 0.0f}, 8.0f, 8.0f};
    struct Case {
        glm::vec3 p;
        bool inside;
    };
    const Case cases[] = {
        {{3450.0f, 90.0f, 0.0f}, true},     // on the floor half way
        {{3450.0f, 90.0f, 8.4f}, true},     // within the half width + 0.5
        {{3450.0f, 90.0f, 8.6f}, false},
        {{3450.0f, 87.1f, 0.0f}, true},     // 2.9 m under the floor: y + 0.5 above floor - 2.5
        {{3450.0f, 86.9f, 0.0f}, false},
        {{3450.0f, 97.9f, 0.0f}, true},     // under the clearance + 0.5
        {{3450.0f, 98.1f, 0.0f}, false},
        {{3399.0f, 80.0f, 0.0f}, false},    // before the portal
        {{3501.0f, 100.0f, 0.0f}, false},
    };
    const std::vector<worldgen::Tunnel> list{bore};
    for (const Case& c : cases)
        EXPECT_EQ(vehicles::in_tunnel(list, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;

    // A bore under the lake's band: the ice reaches into it, yet its floor grips.
    IslandLayout l;
    l.tunnels = {{{3500.0f, 80.0f, 0.0f}, {3600.0f, 100.0f, 0.0f}, 8.0f, 8.0f}};
    north::publish_tunnels(l);
    north::FrozenLake lake = a_lake();
    lake.centre_x = 3550.0f;
    lake.centre_z = 0.0f;
    lake.ice_level = 90.0f;
    l.frozen_lake = lake;
    const auto ice = [&l](glm::vec3 p) {
        const bool tunnel = vehicles::in_published_tunnel(p);
        return vehicles::ice_factor(p.x, tunnel, !tunnel && north::on_frozen_lake(l, p), GroundKind::Snow);
    };
    EXPECT_FLOAT_EQ(ice({3550.0f, 90.0f, 0.0f}), 1.0f);
    EXPECT_FLOAT_EQ(ice({3550.0f, 90.0f, 30.0f}), 0.22f);
    north::publish_tunnels(IslandLayout{});
    EXPECT_FLOAT_EQ(ice({3550.0f, 90.0f, 0.0f}), 0.22f);
    l.frozen_lake.reset();
    EXPECT_FLOAT_EQ(ice({3550.0f, 90.0f, 0.0f}), 1.0f);
}

TEST(NorthTerrain, ANarrowGridOnlyClearsTheRecords) {
    north::SKI_SLOPE.replace(north::SkiSlope{});
    IslandLayout l = test::seeded_flat_layout(2049, 8, 12.0f);
    l.frozen_lake = a_lake();
    const std::vector<float> heights = l.heights;
    north::generate_north_terrain(l);
    north::lay_out_north(l);
    EXPECT_EQ(l.heights, heights);
    EXPECT_FALSE(l.frozen_lake);
    EXPECT_FALSE(north::SKI_SLOPE.copy());
}

TEST(NorthTerrain, ALakeBelongsToItsOwnWorld) {
    // Making a second north (as a benchmark or a test does) leaves the first one's ice alone.
    IslandLayout first = test::seeded_flat_layout(2049, 8, 12.0f);
    first.frozen_lake = a_lake();
    IslandLayout second = test::seeded_flat_layout(2049, 8, 12.0f);
    north::generate_north_terrain(second);
    const north::FrozenLake& lake = *first.frozen_lake;
    EXPECT_TRUE(north::on_frozen_lake(first, {lake.centre_x, lake.ice_level, lake.centre_z}));
    EXPECT_FALSE(north::on_frozen_lake(second, {lake.centre_x, lake.ice_level, lake.centre_z}));
}

TEST(NorthTerrain, SeamBlendsOverTheFirst260Metres) {
    IslandLayout a = test::seeded_flat_layout(2300, 12, 10.0f);
    IslandLayout b = test::seeded_flat_layout(2300, 12, 40.0f);
    north::generate_north_terrain(a);
    north::generate_north_terrain(b);
    for (std::size_t r = 0; r < 12; ++r) {
        const auto at = [r](const IslandLayout& l, std::size_t c) { return l.heights[r * l.grid_width + c]; };
        // The seam column itself is the mainland's.
        EXPECT_EQ(at(a, 2048), 10.0f);
        // Heights are linear in the seam: their difference over the seams' is 1 - ss(2/260).
        const float keep = (at(b, 2049) - at(a, 2049)) / 30.0f;
        EXPECT_NEAR(1.0f - keep, 0.000177f, 0.00002f) << r;
        EXPECT_NE(at(a, 2177), at(b, 2177));
        for (const std::size_t c : {2178u, 2179u, 2299u}) EXPECT_FLOAT_EQ(at(a, c), at(b, c)) << c;
    }
    // Snow and rock only, all the way to the last column; nothing west of the seam.
    for (std::size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(a.ground_kinds[r * 2300 + 2048], GroundKind::Grass);
        for (std::size_t c = 2049; c < 2300; ++c) {
            const GroundKind k = a.ground_kinds[r * 2300 + c];
            ASSERT_TRUE(k == GroundKind::Snow || k == GroundKind::Rock) << c;
        }
    }
}

TEST(NorthTerrain, EveryChunkingFillsTheSameRows) {
    IslandLayout base = test::seeded_flat_layout(3073, 40, 20.0f);
    north::generate_north_terrain(base, worldgen::GenOptions{1});
    for (const std::size_t rows : {3u, 8u, 32u, 40u, 0u}) {
        IslandLayout l = test::seeded_flat_layout(3073, 40, 20.0f);
        north::generate_north_terrain(l, worldgen::GenOptions{rows});
        EXPECT_EQ(l.heights, base.heights) << rows;
        EXPECT_EQ(l.ground_kinds, base.ground_kinds) << rows;
    }
}

// The fill works each row's noise out once; every cell must still be the point query's.
TEST(NorthTerrain, TheRowFillIsThePointHeightBitForBit) {
    for (const std::optional<glm::vec3> approach : {std::optional<glm::vec3>{}, std::optional{glm::vec3{3452, 66, -140}}}) {
        north::NorthFill fill;
        fill.params.seed = north::north_noise_seed(1337);
        fill.params.tunnel_approach = approach;
        std::vector<float> seam(worldgen::island_cells);
        for (std::size_t r = 0; r < seam.size(); ++r) seam[r] = 20.0f - 0.02f * static_cast<float>(r);
        fill.seam = seam;
        std::vector<float> grid(worldgen::world_columns * worldgen::island_cells, -1.0f);
        // The channel's rows, the lake's and the rims.
        for (const std::size_t r : {0u, 300u, 431u, 442u, 500u, 637u, 650u, 1024u}) {
            north::fill_north_rows(grid, r, 1, fill);
            const float z = worldgen::cell_centre(r);
            for (std::size_t c = north::first_column; c < north::end_column; ++c) {
                const float x = worldgen::cell_centre(c);
                ASSERT_EQ(grid[r * worldgen::world_columns + c], north::north_height_at(fill.params, x, z, seam[r]))
                    << x << " " << z;
            }
        }
    }
}

TEST(NorthTerrain, TheBasinIsFlatAndOnlyLowers) {
    north::NorthHeightParams params;
    params.seed = north::north_noise_seed(1337);
    const float lx = north::valley_x(params.seed, north::lake_z);
    std::size_t flat = 0;
    for (float dz = -180.0f; dz <= 180.0f; dz += 12.0f)
        for (float dx = -70.0f; dx <= 70.0f; dx += 7.0f) {
            const float x = lx + dx;
            const float z = north::lake_z + dz;
            const float e = (dz / 170.0f) * (dz / 170.0f) + (dx / 62.0f) * (dx / 62.0f);
            const float h = north::north_height_at(params, x, z, 0.0f);
            if (e <= 0.85f) {
                EXPECT_LE(h, north::basin_floor + 1e-3f) << dx << " " << dz;
                flat += std::fabs(h - north::basin_floor) < 1e-3f;
            }
        }
    // The valley floor lies above the basin there, so the whole inside is cut flat.
    EXPECT_GT(flat, 20u);
    EXPECT_EQ(north::north_height_at(params, lx + 3.0f, 250.0f, 0.0f), north::basin_floor);
}

TEST(NorthTerrain, TheChannelOnlyLowersAndNeedsTheRoad) {
    north::NorthHeightParams none;
    none.seed = north::north_noise_seed(1337);
    north::NorthHeightParams with = none;
    with.tunnel_approach = glm::vec3{3452.0f, 90.0f, -300.0f};
    std::size_t lowered = 0;
    for (float x = 3380.0f; x < 3900.0f; x += 20.0f)
        for (float z = -500.0f; z < 0.0f; z += 20.0f) {
            const float a = north::north_height_at(none, x, z, 5.0f);
            const float b = north::north_height_at(with, x, z, 5.0f);
            EXPECT_LE(b, a) << x << " " << z;
            if (x < 3427.0f) {
                EXPECT_EQ(a, b) << x;
            }
            lowered += b < a - 1.0f;
        }
    EXPECT_GT(lowered, 50u);
    // Without a road to the north the terrain is built without a channel.
    IslandLayout l = test::seeded_flat_layout(2100, 4, 0.0f);
    EXPECT_FALSE(north::height_params(l).tunnel_approach);
    l.roads.push_back(worldgen::Road{});
    l.roads.back().to = worldgen::open_end;
    EXPECT_FALSE(north::height_params(l).tunnel_approach);  // a road without points counts as none
    l.roads.back().points = {{3000.0f, 70.0f, -300.0f}};
    EXPECT_EQ(north::height_params(l).tunnel_approach, (glm::vec3{3452.0f, 76.0f, -300.0f}));
}

TEST(NorthColours, EachKindItsOwnShade) {
    const float h = 120.0f;
    EXPECT_FALSE(north::ground_colour(GroundKind::Runway, h, 0.1f, 0.2f, 0.3f));
    const auto at = [&](GroundKind k, float nb = 0.2f) { return *north::ground_colour(k, h, 0.1f, nb, 0.3f); };
    for (const GroundKind k : {GroundKind::Grass, GroundKind::Sand, GroundKind::Rock, GroundKind::Snow, GroundKind::Road,
                               GroundKind::TownPaint, GroundKind::Dirt, GroundKind::Field}) {
        const glm::vec4 c = at(k);
        EXPECT_EQ(c.a, 1.0f);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(c[i] > 0.0f && c[i] < 1.0f) << int(eng::code_of(k));
        // Blue-white and grey: never warmer than it is blue.
        EXPECT_GE(c.b, c.r) << int(eng::code_of(k));
    }
    // Roads and paving share their shade; every leftover kind reads as plain snow cover.
    EXPECT_EQ(at(GroundKind::Road), at(GroundKind::TownPaint));
    EXPECT_EQ(at(GroundKind::Grass), at(GroundKind::Field));
    EXPECT_EQ(at(GroundKind::Sand), at(GroundKind::Dirt));
    // Rock is far darker than snow; the road a little darker than the snow beside it.
    EXPECT_LT(at(GroundKind::Rock).g * 2.0f, at(GroundKind::Snow).g);
    EXPECT_LT(at(GroundKind::Road).g, at(GroundKind::Grass).g);
    // sRGB 0.86 at nb = -1 decodes to about 0.711.
    EXPECT_NEAR(at(GroundKind::Grass, -1.0f).r, 0.7106f, 1e-3f);
}

// One whole world on seed 1337: the north's villages, roads, tunnel, lake and hill,
// then the woods' towns, bore, through road and campsite.
TEST(RegionsWorld, Seed1337) {
    eng::LogCapture cap;
    const auto [world, island] = worldgen::generate_world(1337, 2);
    const std::vector<eng::LogRecord> log = cap.records();
    EXPECT_EQ(lines_starting(log, "The Mainland: "), 1u);

    std::vector<const worldgen::Town*> villages;
    std::size_t base = world.towns.size();
    for (std::size_t i = 0; i < world.towns.size(); ++i)
        if (world.towns[i].culture == north::nordic_culture) {
            base = std::min(base, i);
            villages.push_back(&world.towns[i]);
        }
    ASSERT_FALSE(villages.empty());
    const worldgen::Town& lagom = *villages.front();
    EXPECT_EQ(lagom.name, "Lagom");
    const float z = lagom.centre.y;
    EXPECT_EQ(std::fmod(z, 20.0f), 0.0f);
    EXPECT_TRUE((z >= -680.0f && z <= -60.0f) || (z >= 560.0f && z <= 680.0f)) << z;
    for (const worldgen::Town* v : villages) {
        EXPECT_EQ(v->ground_style, worldgen::GroundStyle::Snow);
        EXPECT_GT(v->centre.x, 3072.0f);
        EXPECT_LE(v->centre.x, 5120.0f);
    }

    // Lots: Hytte Heights' are small and never shops; no village has more than four shops.
    for (std::size_t k = 0; k < villages.size(); ++k) {
        std::size_t shops = 0, halls = 0;
        for (const worldgen::Lot& lot : world.lots) {
            if (lot.town != static_cast<std::int64_t>(base + k)) continue;
            shops += lot.kind == worldgen::BuildingKind::Shop;
            halls += lot.kind == worldgen::BuildingKind::TownHall;
            if (villages[k]->name == "Hytte Heights") {
                EXPECT_EQ(lot.size, (glm::vec2{7.0f, 6.0f}));
                EXPECT_NE(lot.kind, worldgen::BuildingKind::Shop);
            }
        }
        EXPECT_LE(shops, 4u) << villages[k]->name;
        EXPECT_LE(halls, k == 0 ? 1u : 0u) << villages[k]->name;
    }

    // The north's tunnel first, then the woods', both published; the road to the north
    // runs through the first to Lagom.
    ASSERT_EQ(world.tunnels.size(), 2u);
    const worldgen::Tunnel& t = world.tunnels.front();
    const std::vector<worldgen::Tunnel> published = north::TUNNEL_REGISTRY.copy();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1].end, world.tunnels[1].end);
    EXPECT_EQ(t.end.x, 3482.0f);
    EXPECT_EQ(t.clear_height, 8.0f);
    EXPECT_FALSE(std::any_of(world.roads.begin(), world.roads.end(),
                             [](const worldgen::Road& r) { return r.to == worldgen::open_end; }));
    const auto to_lagom = std::find_if(world.roads.begin() + world.island_road_count, world.roads.end(),
                                       [&](const worldgen::Road& r) {
                                           return r.to == static_cast<std::int64_t>(base) && r.has_pavement == 0 &&
                                                  r.from < static_cast<std::int64_t>(base);
                                       });
    ASSERT_NE(to_lagom, world.roads.end());
    std::size_t inside = 0;
    for (const glm::vec3& p : to_lagom->points) inside += worldgen::tunnel_at(world, p + glm::vec3{0, 2, 0}) != nullptr;
    EXPECT_GE(inside, static_cast<std::size_t>(std::ceil((t.end.x - t.start.x) / 6.0f)) - 1);
    // Along each bore, 2 m over its floor, the point is in the tunnel and the hill stands
    // over it, the roof's rock included, between the portals' openings.
    for (const worldgen::Tunnel& each : world.tunnels)
        for (int k = 1; k < 10; ++k) {
            const glm::vec3 p = each.start + (static_cast<float>(k) / 10.0f) * (each.end - each.start);
            EXPECT_EQ(worldgen::tunnel_at(world, p + glm::vec3{0.0f, 2.0f, 0.0f}), &each) << k;
            EXPECT_GT(worldgen::height_at(world, p.x, p.z), p.y + 2.0f + each.clear_height) << each.start.x << " " << k;
        }

    // The lake: written, flat under the ice, and the ice itself waits for its plugin.
    const std::optional<north::FrozenLake>& lake = world.frozen_lake;
    ASSERT_TRUE(lake);
    EXPECT_FLOAT_EQ(lake->ice_level, 106.638504f);
    EXPECT_NEAR(worldgen::height_at(world, lake->centre_x, 250.0f), north::basin_floor, 0.01f);
    EXPECT_TRUE(north::on_frozen_lake(world, {lake->centre_x, lake->ice_level, 250.0f}));
    EXPECT_FALSE(north::on_frozen_lake(world, {lake->centre_x, north::basin_floor, 250.0f}));

    // The ski hill, if one qualified, announced once and inside its rules.
    const std::optional<north::SkiSlope> slope = north::SKI_SLOPE.copy();
    EXPECT_EQ(lines_starting(log, "The North: THE DORVEL HILL from ("), slope ? 1u : 0u);
    if (slope) {
        const float run = std::fabs(slope->top.x - slope->bottom.x);
        EXPECT_GE(run, 112.0f);
        EXPECT_GE(slope->top.y - slope->bottom.y, 40.0f);
        EXPECT_EQ(slope->top.z, slope->bottom.z);
        EXPECT_TRUE(north::on_ski_slope(slope->middle.x, slope->middle.z));
        EXPECT_EQ(worldgen::ground_kind_at(world, slope->middle.x, slope->middle.z), GroundKind::Snow);
    }
    // The woods: two alpine towns, the bore from Lagom, one road on through it, and the line.
    std::vector<const worldgen::Town*> woods_towns;
    for (const worldgen::Town& town : world.towns)
        if (town.culture == woods::alpine_culture) woods_towns.push_back(&town);
    ASSERT_EQ(woods_towns.size(), 2u);
    EXPECT_EQ(woods_towns[0]->name, "Bad Dorvel");
    EXPECT_EQ(woods_towns[1]->name, "Dorvelhausen");
    const worldgen::Tunnel& bore = world.tunnels[1];
    EXPECT_EQ(bore.end.x, woods::portal_x);
    EXPECT_EQ(bore.half_width, 6.6f);
    EXPECT_EQ(lines_starting(log, "The Woods: "), 1u);
    const std::optional<woods::Campsite> camp = woods::CAMPSITE.copy();
    const std::string camp_word = camp ? "up" : "nowhere";
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const eng::LogRecord& r) {
        return r.text.starts_with("The Woods: ") && r.text.ends_with("the campsite " + camp_word);
    }));
    const auto through = std::find_if(world.roads.begin(), world.roads.end(), [&](const worldgen::Road& r) {
        return r.from == static_cast<std::int64_t>(base) && r.has_pavement == 0 && !r.points.empty() &&
               glm::length(glm::vec2{r.points.front().x, r.points.front().z} - lagom.centre) < 0.01f;
    });
    ASSERT_NE(through, world.roads.end());
    // Its lengths add up over the joins; it reaches the north portal at the portal's
    // height and climbs from Lagom at under 8 % on average.
    for (std::size_t k = 1; k < through->points.size(); ++k)
        ASSERT_NEAR(through->lengths[k] - through->lengths[k - 1], glm::length(through->points[k] - through->points[k - 1]),
                    1e-2f);
    const auto at_portal = std::find_if(through->points.begin(), through->points.end(),
                                        [&](const glm::vec3& p) { return p == bore.start; });
    ASSERT_NE(at_portal, through->points.end());
    const float climb = std::fabs(bore.start.y - lagom.base_height);
    const float run = through->lengths[static_cast<std::size_t>(at_portal - through->points.begin())];
    EXPECT_LT(climb / run, 0.08f);
    // The woods' lots keep off the roads between and round the towns, and block (0, 0) stays empty.
    for (const worldgen::Lot& lot : world.lots) {
        const auto town = static_cast<std::size_t>(lot.town);
        if (town >= world.towns.size() || world.towns[town].culture != woods::alpine_culture) continue;
        const worldgen::Town& home = world.towns[town];
        const glm::vec2 d = lot.centre - home.centre;
        const float u = d.x * std::cos(home.angle) + d.y * std::sin(home.angle);
        const float v = -d.x * std::sin(home.angle) + d.y * std::cos(home.angle);
        EXPECT_FALSE(u > 0.0f && u < 52.0f && v > 0.0f && v < 52.0f) << lot.centre.x << " " << lot.centre.y;
    }

    // The north's columns hold only its own kinds.
    for (std::size_t r = 0; r < world.grid_rows; r += 7)
        for (std::size_t c = north::first_column; c < north::end_column; c += 5) {
            const GroundKind k = world.ground_kinds[r * world.grid_width + c];
            ASSERT_TRUE(k == GroundKind::Snow || k == GroundKind::Rock || k == GroundKind::Road ||
                        k == GroundKind::TownPaint)
                << c << " " << r << " " << int(eng::code_of(k));
        }
}
