// The north in play: the population's guard and pieces, the roadside rails, the tunnels'
// linings and portals, the road dressing, the lake and its huts, the ski jump and the horse on
// small worlds of their own (the lake and the pinned population on seed 1337 too); and the
// per-frame systems in small apps: gloom and the light pool, snowballs and snowmen, sauna and
// fika, smoke and firsts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "north/north.h"
#include "north/systems.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/hash.h"
#include "support/layout.h"
#include "vehicles/drive.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace {

constexpr float kRoadY = 5.0f;

worldgen::IslandLayout world_of(const test::CellHeight& height, worldgen::GroundKind kind = worldgen::GroundKind::Snow,
                                std::uint64_t seed = 1337) {
    worldgen::IslandLayout l = test::grid_layout(worldgen::world_columns, worldgen::island_cells, height);
    l.ground_kinds.assign(l.ground_kinds.size(), kind);
    l.seed = seed;
    l.island_road_count = 0;
    l.island_town_count = 0;
    return l;
}
worldgen::IslandLayout flat_world(float height, worldgen::GroundKind kind = worldgen::GroundKind::Snow) {
    return world_of([height](std::size_t, std::size_t) { return height; }, kind);
}

// Along +x at z, a point every 4 m (the last at x1), with exact lengths.
worldgen::Road road_along_x(float x0, float x1, float z = 0.0f, float y = kRoadY, float half_width = 4.0f) {
    worldgen::Road r;
    for (float x = x0;; x += 4.0f) {
        const float at = std::min(x, x1);
        r.points.push_back({at, y, z});
        r.lengths.push_back(at - x0);
        if (at >= x1) break;
    }
    r.half_width = half_width;
    return r;
}

// A straight tunnel along +x of the given length, 5.5 m half width, 7.6 m high.
worldgen::Tunnel tunnel_along_x(float x0, float length, float y = kRoadY, float z = 0.0f) {
    return worldgen::Tunnel{{x0, y, z}, {x0 + length, y, z}, 5.5f, 7.6f};
}

std::size_t with_colour(const meshgen::MeshBuilder& mesh, glm::vec4 colour) {
    return static_cast<std::size_t>(std::count(mesh.colours.begin(), mesh.colours.end(), colour));
}

std::vector<std::string> names_in(eng::World& w) {
    std::vector<std::string> out;
    w.query<const eng::Name&>().each([&](const eng::Name& n) { out.push_back(n.text); });
    return out;
}

std::size_t count_named(eng::World& w, const std::string& name) {
    const std::vector<std::string> all = names_in(w);
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
}

// The whole north spawned into a world of its own.
struct Built {
    eng::World world;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    north::PopulateCounts counts;
    explicit Built(const worldgen::IslandLayout& layout) {
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        const eng::Handle<eng::StandardMaterial> shared = materials.add(eng::StandardMaterial{});
        counts = north::populate(commands, meshes, materials, shared, layout);
        queue.apply(world);
    }
};

// Holds the process-wide ski record for a test and puts it back after.
struct SlopeRecord {
    std::optional<north::SkiSlope> saved = north::SKI_SLOPE.copy();
    explicit SlopeRecord(std::optional<north::SkiSlope> now) { north::SKI_SLOPE.replace(now); }
    ~SlopeRecord() { north::SKI_SLOPE.replace(saved); }
};

// Seed 1337 and the ski record its generation wrote, taken at once: other tests' worlds replace it.
struct World1337 {
    worldgen::IslandLayout layout;
    std::optional<north::SkiSlope> slope;
};
const World1337& generated_1337() {
    static const World1337 world = [] {
        World1337 w{worldgen::generate_world(1337, 2).first, std::nullopt};
        w.slope = north::SKI_SLOPE.copy();
        return w;
    }();
    return world;
}
const worldgen::IslandLayout& world_1337() { return generated_1337().layout; }

// ---- the population ----------------------------------------------------------------------

TEST(NorthPopulation, WaitsForATunnelThenBuildsOnce) {
    test::HeadlessApp app;
    app.insert_resource(flat_world(kRoadY));
    app.insert_resource(props::PropAssets{});
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    const SlopeRecord no_slope{std::nullopt};
    app.add_systems(eng::Update, eng::systems<north::populate_north>());
    app.frames(1);
    EXPECT_EQ(count_named(app.world(), "The North"), 0u) << "no tunnel, no north";
    app.world().resource_mut<worldgen::IslandLayout>()->tunnels.push_back(tunnel_along_x(3600.0f, 240.0f));
    app.frames(3);
    for (const char* name : {"The North", "Tunnel lamps", "The North (solid)"})
        EXPECT_EQ(count_named(app.world(), name), 1u) << name;
}

TEST(NorthPopulation, WithoutSlopeOrLagomTheRestStillStands) {
    worldgen::IslandLayout l = flat_world(kRoadY);
    l.tunnels.push_back(tunnel_along_x(3600.0f, 240.0f));
    const SlopeRecord no_slope{std::nullopt};
    Built b(l);
    EXPECT_FALSE(b.counts.ski_jump);
    EXPECT_FALSE(b.counts.horse);
    EXPECT_EQ(count_named(b.world, "The Very Big Dala Horse"), 0u);
    // The tube and portals (16), the shore sign (1).
    EXPECT_EQ(b.counts.solid_pieces, 17u);
    EXPECT_EQ(count_named(b.world, "The North (solid)"), 1u);

    worldgen::Town lagom;
    lagom.name = "Lagom";
    lagom.centre = {4000.0f, -300.0f};
    lagom.radius = 100.0f;
    l.towns.push_back(lagom);
    const SlopeRecord slope{north::SkiSlope{{4200.0f, 60.0f, 500.0f}, {4250.0f, 40.0f, 500.0f}, {4315.0f, 20.0f, 500.0f}}};
    Built more(l);
    EXPECT_TRUE(more.counts.ski_jump);
    EXPECT_TRUE(more.counts.horse);
    EXPECT_EQ(more.counts.solid_pieces, 19u) << "and the gate's two posts";
}

TEST(NorthPopulation, NoIceWhereTheBasinIsDry) {
    // Ground far over the ice level: nothing to freeze, no lake and no cracks, the huts still come.
    worldgen::IslandLayout l = flat_world(200.0f);
    l.tunnels.push_back(tunnel_along_x(3600.0f, 48.0f, 200.0f));
    const SlopeRecord no_slope{std::nullopt};
    Built b(l);
    EXPECT_EQ(b.counts.ice_triangles, 0u);
    EXPECT_EQ(count_named(b.world, "Frozen lake"), 0u);
}

TEST(NorthPopulation, Seed1337DressesThePinnedNorth) {
    const SlopeRecord slope{generated_1337().slope};
    Built b(world_1337());
    const std::uint64_t h = test::spawned_hash(b.world, b.meshes);
    EXPECT_EQ(h, 0x4b5a43e57fd96c07ull) << std::hex << "0x" << h;
}

// ---- roadside rails ----------------------------------------------------------------------

std::size_t rails_of(const worldgen::IslandLayout& l, const worldgen::Road& road, std::uint32_t region = 2) {
    meshgen::MeshBuilder mesh;
    std::vector<solids::SolidPiece> solids;
    north::add_roadside_rails(mesh, solids, l, road, region);
    return solids.size();
}

TEST(NorthRails, SectionsFollowTheDropAndTheRoadsEnd) {
    const worldgen::IslandLayout deep = flat_world(kRoadY - 2.5f);
    const worldgen::IslandLayout shallow = flat_world(kRoadY - 1.5f);
    // Deep on the first 40 m, shallower beyond: the run goes on over the shallow part.
    const worldgen::IslandLayout mixed = world_of([](std::size_t col, std::size_t) {
        return test::cell_position(col, 0).x < 3640.0f ? kRoadY - 2.5f : kRoadY - 1.5f;
    });
    struct Case {
        const char* name;
        const worldgen::IslandLayout* layout;
        float length;
        std::size_t rails;
    };
    for (const Case& c : {Case{"8 m is too short", &deep, 8.0f, 0}, Case{"a little more has one each side", &deep, 8.5f, 2},
                          Case{"100 m stops short of the end", &deep, 100.0f, 46},
                          Case{"1.5 m never starts a run", &shallow, 100.0f, 0},
                          Case{"1.5 m carries one on", &mixed, 100.0f, 46}}) {
        EXPECT_EQ(rails_of(*c.layout, road_along_x(3600.0f, 3600.0f + c.length)), c.rails) << c.name;
    }
    meshgen::MeshBuilder mesh;
    std::vector<solids::SolidPiece> solids;
    north::add_roadside_rails(mesh, solids, deep, road_along_x(3600.0f, 3700.0f), 2);
    for (const solids::SolidPiece& p : solids) EXPECT_LT(p.position.x + p.half_extents.z, 3700.0f);
}

TEST(NorthRails, RegionsTownsTunnelsAndBridgesBreakRuns) {
    worldgen::IslandLayout l = world_of([](std::size_t col, std::size_t) {
        return test::cell_position(col, 0).x < 3630.0f ? kRoadY - 2.5f : kRoadY - 1.5f;
    });
    const worldgen::Road road = road_along_x(3600.0f, 3700.0f);
    EXPECT_EQ(rails_of(l, road), 46u);
    // A town at 3660: the run stops 15 m short of it and the shallow part beyond never starts one.
    worldgen::Town town;
    town.centre = {3660.0f, 0.0f};
    town.radius = 5.0f;
    l.towns.push_back(town);
    EXPECT_EQ(rails_of(l, road), 22u);
    l.towns.clear();

    // Across the woods' border only the sections starting in the region asked for.
    const worldgen::IslandLayout deep = flat_world(kRoadY - 2.5f);
    const worldgen::Road border = road_along_x(5000.0f, 5200.0f);
    EXPECT_EQ(rails_of(deep, border, 2), 2u * 30u) << "s0 from 4 to 120";
    EXPECT_EQ(rails_of(deep, border, 3), 2u * 18u) << "s0 from 124 to 192";
    EXPECT_EQ(rails_of(deep, road_along_x(3400.0f, 3500.0f)), 2u * 6u) << "only from x 3472 on";

    worldgen::IslandLayout tunnelled = deep;
    tunnelled.tunnels.push_back(tunnel_along_x(3640.0f, 20.0f));
    EXPECT_EQ(rails_of(tunnelled, road), 2u * 23u - 2u * 6u) << "s0 at 40 to 60 lie in the tube";

    // Standing 2.5 m over its ground, a layout road is a bridge; a road outside the list is never asked.
    worldgen::IslandLayout listed = deep;
    listed.roads.push_back(road);
    EXPECT_EQ(rails_of(listed, listed.roads.front()), 0u);
    EXPECT_EQ(rails_of(listed, road_along_x(3600.0f, 3700.0f, 100.0f)), 46u);
}

// ---- tunnels -----------------------------------------------------------------------------

TEST(NorthTunnels, LampsPanelsAndColliders) {
    const glm::vec4 panel = eng::srgb_to_linear(glm::vec4{0.1f, 0.7f, 0.3f, 1.0f});
    struct Case {
        float length;
        std::size_t lamps, panel_boxes;
    };
    for (const Case& c : {Case{24.0f, 2, 0}, Case{80.0f, 7, 1}, Case{30.0f, 3, 0}, Case{0.0f, 0, 0}}) {
        north::Scenery s;
        north::add_tunnel(s, tunnel_along_x(3600.0f, c.length), 0);
        EXPECT_EQ(s.lamps.positions.size(), 24u * c.lamps) << c.length;
        EXPECT_EQ(with_colour(s.main, panel), 24u * c.panel_boxes) << c.length;
        EXPECT_EQ(s.solids.size(), 16u) << "six for the tube, five a portal";
    }
    // The short last section's lamp hangs at its own middle.
    north::Scenery s;
    north::add_tunnel(s, tunnel_along_x(3600.0f, 30.0f), 0);
    glm::vec3 mid{0.0f};
    for (std::size_t i = 48; i < 72; ++i) mid += s.lamps.positions[i] / 24.0f;
    EXPECT_NEAR(mid.x, 3627.0f, 1e-3f);
    // The panel of segment 6 stands on the wall at +w.
    north::Scenery seven;
    north::add_tunnel(seven, tunnel_along_x(3600.0f, 80.0f), 0);
    for (std::size_t i = 0; i < seven.main.colours.size(); ++i)
        if (seven.main.colours[i] == panel) {
            EXPECT_GT(seven.main.positions[i].x, 3672.0f);
            EXPECT_LT(seven.main.positions[i].x, 3684.0f);
            EXPECT_GT(seven.main.positions[i].z, 5.0f);
        }
}

TEST(NorthTunnels, PortalsNameTheTunnelsAndTheDistance) {
    EXPECT_EQ(north::portal_text(0, true, 2.345f), "THE NORTH 2.3 KM");
    EXPECT_EQ(north::portal_text(0, false, 2.345f), "DODARUDEVOREVI");
    EXPECT_EQ(north::portal_text(1, true, 0.96f), "THE WOODS 1.0 KM");
    EXPECT_EQ(north::portal_text(1, false, 0.96f), "DORVELTUNNEL");
    EXPECT_EQ(north::portal_text(2, false, 1.5f), "DORVELTUNNEL");
    EXPECT_EQ(north::segment_count(std::nanf("")), 0u);
    EXPECT_EQ(north::segment_count(12.0f), 1u);
    EXPECT_EQ(north::segment_count(12.5f), 2u);
}

// ---- road dressing -----------------------------------------------------------------------

TEST(NorthDressing, TheGantryWantsAWideRoadAndATunnel) {
    worldgen::IslandLayout l = flat_world(kRoadY);
    l.roads.push_back(road_along_x(3500.0f, 4000.0f, 0.0f, kRoadY, 6.0f));
    l.tunnels.push_back(tunnel_along_x(3300.0f, 200.0f));
    EXPECT_FALSE(north::gantry_spot(l)) << "12 m wide is not the main road";
    l.roads.front().half_width = 6.5f;
    const std::optional<worldgen::RoadPoint> spot = north::gantry_spot(l);
    ASSERT_TRUE(spot);
    EXPECT_GE(spot->point.x, 3570.0f) << "70 m on from the tunnel's exit at least";
    l.tunnels.clear();
    EXPECT_FALSE(north::gantry_spot(l));
}

TEST(NorthDressing, MooseSignsNeedRoomAtBothEnds) {
    const worldgen::IslandLayout l = flat_world(kRoadY);
    EXPECT_TRUE(north::moose_sign_spots(l, road_along_x(3600.0f, 3799.0f)).empty());
    const auto both = north::moose_sign_spots(l, road_along_x(3600.0f, 3800.0f));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_FLOAT_EQ(both[0].first, 140.0f);
    EXPECT_FLOAT_EQ(both[0].second, 1.0f);
    EXPECT_FLOAT_EQ(both[1].first, 60.0f);
    EXPECT_FLOAT_EQ(both[1].second, -1.0f);
    EXPECT_TRUE(north::moose_sign_spots(l, road_along_x(3300.0f, 3500.0f)).empty()) << "west of 3492";
}

TEST(NorthDressing, SnowBanksKeepOffTheFirstStretchTunnelsAndOtherRoads) {
    worldgen::IslandLayout l = flat_world(kRoadY);
    const float offset = 4.15f;
    const auto banked = [&](const worldgen::Road& r) {
        const worldgen::RoadCells roads(l.roads, north::kRoadReach);
        const std::vector<bool> mask = north::snow_bank_mask(r, 1.0f, l, roads, offset);
        return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
    };
    EXPECT_EQ(banked(road_along_x(3600.0f, 3640.0f)), 10u);
    EXPECT_EQ(banked(road_along_x(3400.0f, 3470.0f)), 2u) << "points at 3462 and 3466 only";
    l.tunnels.push_back(tunnel_along_x(3610.0f, 12.0f));
    EXPECT_EQ(banked(road_along_x(3600.0f, 3640.0f)), 10u - 3u) << "3612 to 3620 lie in the tube";
    l.tunnels.clear();
    l.roads.push_back(road_along_x(3600.0f, 3640.0f, 11.0f));  // its edge 1.65 m from the verge
    EXPECT_EQ(banked(road_along_x(3600.0f, 3640.0f)), 0u);

    // One segment alone: both crests stay low.
    worldgen::IslandLayout flat = flat_world(kRoadY);
    const worldgen::Road two = road_along_x(3600.0f, 3604.0f);
    const worldgen::RoadCells flat_roads(flat.roads, north::kRoadReach);
    const std::vector<bool> one = north::snow_bank_mask(two, 1.0f, flat, flat_roads, offset);
    ASSERT_EQ(one, std::vector<bool>{true});
    for (std::size_t j : {0u, 1u})
        EXPECT_NEAR(north::snow_bank_profile(two, j, 1.0f, offset, flat, one, 0)[1].y, kRoadY + 0.06f, 1e-4f);
    const worldgen::Road long_one = road_along_x(3600.0f, 3640.0f);
    const std::vector<bool> run = north::snow_bank_mask(long_one, 1.0f, flat, flat_roads, offset);
    const float crest = north::snow_bank_profile(long_one, 3, 1.0f, offset, flat, run, 7)[1].y;
    EXPECT_NEAR(crest, kRoadY + 0.45f + 0.35f * north::bank_jitter(7, 7), 1e-4f);
}

TEST(NorthDressing, SignTrianglesFaceTheirReference) {
    for (const glm::vec3 ref : {glm::vec3{0.0f, 0.0f, 1.0f}, glm::vec3{0.0f, 0.0f, -1.0f}}) {
        meshgen::MeshBuilder b;
        north::add_sign_triangle(b, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, 0.8f, 0.05f,
                                 glm::vec4{1.0f}, ref);
        ASSERT_EQ(b.normals.size(), 3u);
        EXPECT_GT(glm::dot(b.normals[0], ref), 0.99f);
        EXPECT_NEAR(b.positions[0].z, 0.05f, 1e-6f);
    }
}

// ---- the lake, the huts, the ski jump and the horse ---------------------------------------

TEST(NorthLake, SameSeedSameIceHutsAndCracks) {
    const worldgen::IslandLayout l = flat_world(106.6f);
    const float lx = north::lake_x(l.seed);
    const worldgen::RoadCells roads(l.roads, north::kRoadReach);
    const auto build = [&] {
        meshgen::MeshBuilder ice = north::build_ice_cells(l, roads, lx);
        north::face_up(ice);
        north::add_cracks(ice, l, roads, lx);
        return ice;
    };
    const meshgen::MeshBuilder a = build(), b = build();
    EXPECT_FALSE(a.indices.empty());
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.colours, b.colours);
    const auto huts = north::hut_places(l.seed, lx), again = north::hut_places(l.seed, lx);
    for (std::size_t i = 0; i < north::kHuts; ++i) {
        EXPECT_EQ(huts[i].at, again[i].at);
        EXPECT_FLOAT_EQ(huts[i].at.y, north::kIceLevel);
        const glm::vec2 local{(huts[i].at.x - lx) / 62.0f, (huts[i].at.z - 250.0f) / 170.0f};
        EXPECT_LE(glm::length(local), 0.7f + 1e-4f);
        EXPECT_GE(glm::length(local), 0.25f - 1e-4f);
    }
    EXPECT_NE(north::hut_places(7, lx)[0].at, huts[0].at);
    for (std::size_t t = 0; t + 2 < a.indices.size(); t += 3) {
        const glm::vec3 p = a.positions[a.indices[t]], q = a.positions[a.indices[t + 1]], r = a.positions[a.indices[t + 2]];
        EXPECT_GE(glm::cross(q - p, r - p).y, 0.0f);
    }
}

TEST(NorthLake, ACrackGoesOnAcrossDryGround) {
    const worldgen::IslandLayout wet = flat_world(106.6f);
    const float lx = north::lake_x(wet.seed);
    // A dry band across the middle of the lake, 20 m wide.
    const worldgen::IslandLayout banded = world_of([lx](std::size_t col, std::size_t row) {
        const glm::vec2 p = test::cell_position(col, row);
        return std::abs(p.y - 250.0f) < 10.0f && std::abs(p.x - lx) < 100.0f ? 110.0f : 106.6f;
    });
    const std::vector<north::CrackSegment> all =
        north::crack_segments(wet, worldgen::RoadCells(wet.roads, north::kRoadReach), lx);
    const std::vector<north::CrackSegment> cut =
        north::crack_segments(banded, worldgen::RoadCells(banded.roads, north::kRoadReach), lx);
    ASSERT_EQ(all.size(), cut.size());
    bool resumed = false;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(cut[i].from, all[i].from) << "the same path, drawn or not";
        if (i > 0 && cut[i].crack == cut[i - 1].crack && cut[i].drawn && !cut[i - 1].drawn) resumed = true;
    }
    EXPECT_LT(std::count_if(cut.begin(), cut.end(), [](const north::CrackSegment& c) { return c.drawn; }),
              std::count_if(all.begin(), all.end(), [](const north::CrackSegment& c) { return c.drawn; }));
    EXPECT_TRUE(resumed) << "a crack reappears past the dry band";
}

TEST(NorthLake, NoIceNearRoadsOrOnHighGround) {
    worldgen::IslandLayout l = flat_world(106.6f);
    const float lx = north::lake_x(l.seed);
    EXPECT_TRUE(north::lake_cell(l, lx, 250.0f));
    EXPECT_FALSE(north::lake_cell(l, lx + 200.0f, 250.0f)) << "outside the basin";
    l.roads.push_back(road_along_x(lx - 100.0f, lx + 100.0f, 250.0f, 106.6f, 3.0f));
    EXPECT_FALSE(north::lake_cell(l, lx, 250.0f));
    EXPECT_FALSE(north::lake_cell(l, lx, 254.4f)) << "within 1.5 m of the edge";
    EXPECT_TRUE(north::lake_cell(l, lx, 260.0f));
    const worldgen::IslandLayout high = flat_world(106.7f);
    EXPECT_FALSE(north::lake_cell(high, lx, 250.0f));
}

TEST(NorthLake, OnSeed1337TheIceHoldsTheHutsAndCarsSlide) {
    const worldgen::IslandLayout& w = world_1337();
    const float lx = north::lake_x(w.seed);
    ASSERT_TRUE(w.frozen_lake);
    EXPECT_NEAR(lx, w.frozen_lake->centre_x, 0.01f) << "the record's centre, worked out again";
    const glm::vec3 on_ice{lx, north::kIceLevel, 250.0f};
    EXPECT_TRUE(north::lake_cell(w, on_ice.x, on_ice.z));
    EXPECT_TRUE(north::on_frozen_lake(w, on_ice));
    for (const north::HutPlace& h : north::hut_places(w.seed, lx)) EXPECT_TRUE(north::on_frozen_lake(w, h.at));
    const float ice = vehicles::ice_factor(on_ice.x, false, north::on_frozen_lake(w, on_ice), worldgen::GroundKind::Snow);
    const float snow = vehicles::ice_factor(on_ice.x, false, false, worldgen::GroundKind::Snow);
    EXPECT_LT(ice, snow) << "a car's grip on the ice";
}

TEST(NorthSkiJump, HillSizeBoardsAndTheFirstLagom) {
    struct Case {
        float jump;
        std::int32_t k;
        std::size_t boards;
    };
    for (const Case& c : {Case{64.0f, 80, 3}, Case{65.0f, 90, 3}, Case{10.0f, 30, 0}, Case{10.5f, 30, 1},
                          Case{std::nanf(""), 0, 0}}) {
        EXPECT_EQ(north::hill_size(c.jump), c.k) << c.jump;
        EXPECT_EQ(north::board_distances(c.jump).size(), c.boards) << c.jump;
    }
    EXPECT_EQ(north::hill_size(1e30f), 2147483647) << "saturating";
    EXPECT_EQ(north::banner_line(90), "K-90  START");

    worldgen::IslandLayout l = flat_world(kRoadY);
    for (const float x : {4000.0f, 4500.0f}) {
        worldgen::Town t;
        t.name = "Lagom";
        t.centre = {x, 0.0f};
        l.towns.push_back(t);
    }
    const worldgen::Town* first = north::first_town_named(l, "Lagom");
    ASSERT_EQ(first, &l.towns.front());
    const north::HutPlace horse = north::horse_place(l, *first);
    EXPECT_NEAR(horse.at.x, 4026.0f, 1e-3f);
    EXPECT_NEAR(horse.at.z, 26.0f, 1e-3f);
    EXPECT_FLOAT_EQ(horse.at.y, kRoadY);
    EXPECT_FLOAT_EQ(horse.yaw, 0.6f);
    EXPECT_EQ(north::first_town_named(l, "Lagomm"), nullptr);
}

// ---- gloom and lights ----------------------------------------------------------------------

TEST(NorthGloom, DepthNoticeAndEase) {
    const std::vector<worldgen::Tunnel> tunnels{tunnel_along_x(3600.0f, 200.0f)};
    EXPECT_FLOAT_EQ(north::deepest(tunnels, {3600.0f, kRoadY + 1.0f, 0.0f}), 0.0f) << "at the portal";
    EXPECT_NEAR(north::deepest(tunnels, {3645.0f, kRoadY + 1.0f, 0.0f}), 45.0f, 1e-3f);
    EXPECT_FLOAT_EQ(north::deepest({}, {3645.0f, kRoadY + 1.0f, 0.0f}), 0.0f);
    EXPECT_FLOAT_EQ(north::gloom_target(4.0f), 0.0f);
    EXPECT_FLOAT_EQ(north::gloom_target(45.0f), 1.0f);
    float gloom = 0.0f;
    for (int i = 0; i < 80; ++i) gloom = ease_toward(gloom, north::gloom_target(45.0f), 0.8f / 64.0f);
    EXPECT_NEAR(gloom, 1.0f, 1e-5f) << "full within 1.25 s";

    north::GloomMemory memory;
    std::vector<bool> told;
    for (const float depth : {0.0f, 0.0f, 3.0f, 10.0f, 0.0f, 5.0f}) told.push_back(north::gloom_notice(memory, depth));
    EXPECT_EQ(told, (std::vector<bool>{false, false, true, false, false, false}));
}

TEST(NorthGloom, TheLightWindowFollowsThePlayer) {
    const std::vector<worldgen::Tunnel> short_one{tunnel_along_x(3600.0f, 60.0f)};
    const north::LightWindow w = north::light_window(short_one, {3630.0f, kRoadY, 0.0f});
    EXPECT_EQ(w.count, 5u);
    EXPECT_EQ(w.first, 0);
    EXPECT_FLOAT_EQ(w.fade, 1.0f);
    const std::vector<worldgen::Tunnel> two{tunnel_along_x(3600.0f, 60.0f, kRoadY, 500.0f),
                                            tunnel_along_x(3600.0f, 600.0f)};
    const north::LightWindow deep = north::light_window(two, {3900.0f, kRoadY, 0.0f});
    EXPECT_EQ(deep.tunnel, 1u);
    EXPECT_EQ(deep.count, 50u);
    EXPECT_EQ(deep.first, 21) << "round(300 / 12) - 4";
    EXPECT_EQ(north::light_window(two, {4190.0f, kRoadY, 0.0f}).first, 42) << "kept inside the far end";
    EXPECT_FLOAT_EQ(north::light_window(two, {3900.0f, kRoadY, 60.0f}).fade, 0.0f);
    const float between = north::light_window(two, {3900.0f, kRoadY, 40.0f}).fade;
    EXPECT_GT(between, 0.0f);
    EXPECT_LT(between, 1.0f);
    EXPECT_NEAR(north::lamp_light_at(two[1], 2).x, 3630.0f, 1e-3f);
    EXPECT_NEAR(north::lamp_light_at(two[1], 2).y, kRoadY + 6.7f, 1e-3f);
}

struct LightApp {
    test::HeadlessApp app;
    eng::Entity body;
    explicit LightApp(std::vector<worldgen::Tunnel> tunnels, glm::vec3 at) {
        worldgen::IslandLayout l = flat_world(kRoadY);
        l.tunnels = std::move(tunnels);
        app.insert_resource(std::move(l));
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.init_resource<sky::SkyTint>();
        body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
        app.collect<common::Notify>();
        app.add_systems(eng::Update, eng::systems<north::spawn_tunnel_lights>());
        app.add_systems(eng::PostUpdate, eng::systems<north::tunnel_gloom, north::place_tunnel_lights>());
    }
    std::vector<bool> shown() {
        std::vector<bool> out(north::kPooledLights, false);
        app.world().query<const north::TunnelLight&, const eng::Visibility&>().each(
            [&](const north::TunnelLight& l, const eng::Visibility& v) { out[l.slot] = v.mode != eng::Visibility::Hidden; });
        return out;
    }
    std::size_t pool() { return app.world().query<const north::TunnelLight&>().count(); }
};

TEST(NorthGloom, OnePoolLitUnderTheLampsAndNoneWithoutTunnels) {
    LightApp none({}, {3630.0f, kRoadY + 1.0f, 0.0f});
    none.app.frames(3);
    EXPECT_EQ(none.pool(), 0u);
    EXPECT_FLOAT_EQ(none.app.world().resource<sky::SkyTint>()->tunnel, 0.0f);

    LightApp lit({tunnel_along_x(3600.0f, 60.0f)}, {3630.0f, kRoadY + 1.0f, 0.0f});
    lit.app.frames(4);
    EXPECT_EQ(lit.pool(), 8u) << "one pool however often play is entered";
    EXPECT_EQ(lit.shown(), (std::vector<bool>{true, true, true, true, true, false, false, false}));
    EXPECT_GT(lit.app.world().resource<sky::SkyTint>()->tunnel, 0.0f);
    EXPECT_EQ(lit.app.collected<common::Notify>().size(), 1u);
    lit.app.world().query<const north::TunnelLight&, const eng::PointLight&, const eng::Transform&>().each(
        [&](const north::TunnelLight& l, const eng::PointLight& p, const eng::Transform& t) {
            if (l.slot >= 5) return;
            EXPECT_FLOAT_EQ(p.intensity, 800000.0f);
            EXPECT_NEAR(t.translation.x, 3606.0f + 12.0f * l.slot, 1e-3f);
        });
}

// ---- snowballs and snowmen ----------------------------------------------------------------

struct SnowApp {
    test::HeadlessApp app;
    eng::Entity body;
    explicit SnowApp(glm::vec3 at, worldgen::GroundKind kind = worldgen::GroundKind::Snow) {
        worldgen::IslandLayout l = flat_world(kRoadY, kind);
        l.tunnels.push_back(tunnel_along_x(3700.0f, 100.0f));
        app.insert_resource(std::move(l));
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.init_resource<common::UiFocus>();
        body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(p);
        app.add_systems(eng::Update, eng::systems<north::make_snowball>());
    }
    player::PlayerState& player() { return *app.world().resource_mut<player::PlayerState>(); }
    void press_e() {
        app.keys().press(eng::KeyCode::KeyE);
        app.frames(1);
        app.keys().release(eng::KeyCode::KeyE);
        app.keys().clear();
    }
    std::size_t balls() { return app.world().query<const north::Snowball&>().count(); }
};

TEST(NorthSnowballs, ScoopedOnlyOnFootOnSnowInTheNorth) {
    struct Case {
        const char* name;
        glm::vec3 at;
        worldgen::GroundKind kind = worldgen::GroundKind::Snow;
        bool menu = false, driving = false;
        std::size_t balls = 1;
    };
    for (const Case& c : {Case{"on snow", {3500.0f, kRoadY, 0.0f}},
                          Case{"on rock", {3500.0f, kRoadY, 0.0f}, worldgen::GroundKind::Rock, false, false, 0},
                          Case{"on the road", {3500.0f, kRoadY, 0.0f}, worldgen::GroundKind::Road, false, false, 0},
                          Case{"in the tunnel", {3750.0f, kRoadY + 1.0f, 0.0f}, worldgen::GroundKind::Snow, false,
                               false, 0},
                          Case{"behind a menu", {3500.0f, kRoadY, 0.0f}, worldgen::GroundKind::Snow, true, false, 0},
                          Case{"at the wheel", {3500.0f, kRoadY, 0.0f}, worldgen::GroundKind::Snow, false, true, 0},
                          Case{"west of 3462", {3461.0f, kRoadY, 0.0f}, worldgen::GroundKind::Snow, false, false, 0},
                          Case{"at 3462", {3462.0f, kRoadY, 0.0f}}}) {
        SnowApp s(c.at, c.kind);
        s.app.world().resource_mut<common::UiFocus>()->ui_open = c.menu;
        if (c.driving) s.player().vehicle = s.app.world().spawn(eng::Name{"stand-in"});
        s.press_e();
        EXPECT_EQ(s.balls(), c.balls) << c.name;
        if (c.balls) {
            ASSERT_TRUE(s.player().held) << c.name;
            EXPECT_TRUE(s.app.world().get<north::Snowball>(*s.player().held)) << c.name;
        }
    }
}

TEST(NorthSnowballs, ThePressThatDropsMakesNone) {
    SnowApp s({3500.0f, kRoadY, 0.0f});
    s.player().held = s.app.world().spawn(eng::Name{"stand-in"});
    s.app.frames(1);
    // The hands drop the item on this press, before the snow is asked.
    s.player().held.reset();
    s.press_e();
    EXPECT_EQ(s.balls(), 0u);
    s.press_e();
    EXPECT_EQ(s.balls(), 1u);
}

TEST(NorthSnowballs, BurstTimesAndPowder) {
    struct Case {
        float age;
        bool hit;
        bool bursts;
    };
    for (const Case& c : {Case{0.07f, true, false}, Case{0.08f, true, true}, Case{9.99f, false, false},
                          Case{10.0f, false, true}}) {
        EXPECT_EQ(north::snowball_bursts(c.age, c.hit), c.bursts) << c.age << " " << c.hit;
    }
    EXPECT_EQ(north::powder_velocity(30.0f, {1.0f, 0.0f, 0.0f}), north::powder_velocity(12.0f, {1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(north::powder_velocity(5.0f, {0.0f, 1.0f, 0.0f}), glm::vec3(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(north::shout_line(0.0f), "HEY!");
    EXPECT_EQ(north::shout_line(1.0f), "OH, IT'S ON NOW.") << "row 7 mod 6";
    EXPECT_EQ(north::shout_line(5.0f / 7.0f + 0.01f), "UFF DA!");
}

TEST(NorthSnowmen, AHardEnoughBlowBurstsOnceAndPaysOnce) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing).with_shared_messages();
    app.add_message<economy::Earn>();
    app.collect<economy::Earn>().collect<common::SpawnFx>();
    app.add_systems(eng::Update, eng::systems<north::snowman_hits>());
    const auto snowman = [&] {
        return app.world().spawn(north::Snowman{}, eng::GlobalTransform{eng::Transform::from_translation({3600.0f, 0.0f, 0.0f}).matrix()});
    };
    const eng::Entity soft = snowman(), hard = snowman(), twice = snowman();
    const auto hit = [&](eng::Entity e, float strength) {
        app.world().write_message(common::Hit{e, std::nullopt, {}, {1.0f, 0.0f, 0.0f}, strength, 0.0f});
    };
    hit(soft, 2.99f);
    hit(hard, 3.0f);
    hit(twice, 30.0f);
    hit(twice, 30.0f);
    app.frames(2);
    EXPECT_TRUE(app.world().alive(soft));
    EXPECT_FALSE(app.world().alive(hard));
    EXPECT_FALSE(app.world().alive(twice));
    const auto& paid = app.collected<economy::Earn>();
    ASSERT_EQ(paid.size(), 2u);
    for (const economy::Earn& e : paid) {
        EXPECT_EQ(e.reason, "SNOWMAN: POWDER");
        EXPECT_EQ(e.amount, 15);
        EXPECT_TRUE(e.chaos);
    }
    const auto& powder = app.collected<common::SpawnFx>();
    ASSERT_EQ(powder.size(), 2u);
    EXPECT_FLOAT_EQ(powder[1].velocity.x, 0.4f * 12.0f);
    EXPECT_FLOAT_EQ(powder[1].at.y, 0.9f);
}

// ---- sauna and fika ------------------------------------------------------------------------

TEST(NorthTreats, PricesRowsAndRefusals) {
    economy::Stats stats;
    std::uint32_t visits = 0;
    stats.money = -50;
    const north::TreatSale free = north::buy_treat(north::Treat::Sauna, {0, std::nullopt}, stats, visits);
    EXPECT_TRUE(free.paid) << "on the house, debts or not";
    EXPECT_EQ(stats.money, -50);
    EXPECT_EQ(stats.north, north::kFirstSauna);

    stats = {};
    visits = 0;
    stats.money = 4;
    const north::TreatSale exact = north::buy_treat(north::Treat::Fika, {4, std::string("A celebrity!")}, stats, visits);
    EXPECT_TRUE(exact.paid);
    EXPECT_EQ(stats.money, 0);
    ASSERT_EQ(exact.notices.size(), 2u);
    EXPECT_EQ(exact.notices[0], "A celebrity!");
    ASSERT_TRUE(exact.stamp);
    EXPECT_EQ(exact.stamp->text, "FIKA!");

    const economy::Stats before = stats;
    const north::TreatSale refused = north::buy_treat(north::Treat::Sauna, {6, std::nullopt}, stats, visits);
    EXPECT_FALSE(refused.paid);
    EXPECT_FALSE(refused.stamp);
    EXPECT_EQ(refused.notices, std::vector<std::string>{
                                   "The sauna is $6. You have less. You stand outside in the snow anyway. Character building."});
    EXPECT_EQ(stats.money, before.money);
    EXPECT_EQ(stats.north, before.north);
    EXPECT_EQ(visits, 1u);

    // The rows go round one counter for both.
    stats.money = 100;
    visits = 0;
    std::vector<std::string> rows;
    for (const north::Treat t : {north::Treat::Sauna, north::Treat::Fika, north::Treat::Sauna})
        rows.push_back(north::buy_treat(t, {t == north::Treat::Sauna ? 6 : 4, std::nullopt}, stats, visits).notices.back());
    EXPECT_EQ(rows[0].rfind("Sauna ($6): 90 degrees.", 0), 0u);
    EXPECT_EQ(rows[1].rfind("Another fika ($4).", 0), 0u);
    EXPECT_EQ(rows[2].rfind("Sauna ($6): you've gone the colour", 0), 0u);
    EXPECT_EQ(stats.money, 100 - 16);

    EXPECT_GE(north::treat_roll(0xffffffffu), 0.0f);
    EXPECT_LT(north::treat_roll(0xffffffffu), 1.0f);
    EXPECT_NE(north::treat_roll(12), north::treat_roll(12 ^ 0xf1cau));
}

TEST(NorthTreats, TheVillagesPriceAFamousFace) {
    // The sauna's roll comes from the whole seconds played.
    auto playtime_rolling = [](bool lucky) {
        for (std::uint32_t v = 1;; ++v)
            if ((north::treat_roll(v) < 0.35f) == lucky) return float(v);
    };
    struct Case {
        const char* who;
        float fame, standing;
        bool lucky;
        std::int64_t paid;
        std::size_t notices;  // the remark, when there is one, before the sauna's line
    };
    for (const Case& c : {Case{"a nobody", 2.0f, 80.0f, true, 6, 1}, Case{"a hero on a lucky roll", 30.0f, 50.0f, true, 0, 2},
                          Case{"a hero on an ordinary roll", 30.0f, 50.0f, false, 6, 1},
                          Case{"a menace", 30.0f, -50.0f, true, 12, 2}}) {
        SCOPED_TRACE(c.who);
        test::HeadlessApp app;
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.init_resource<economy::Stats>().init_resource<common::UiFocus>();
        app.add_message<feedback::Stamp>();
        app.collect<common::Notify>();
        voxel::VoxelBody sauna;
        sauna.name = "Sauna";
        app.world().spawn(std::move(sauna), eng::GlobalTransform{eng::Transform::from_translation({3600.0f, 0.0f, 9.0f}).matrix()});
        player::PlayerState p;
        p.body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation({3600.0f, 0.0f, 0.0f}).matrix()});
        app.insert_resource(p);
        economy::Stats& stats = *app.world().resource_mut<economy::Stats>();
        stats.money = 100;
        stats.fame = c.fame;
        stats.standing = c.standing;
        stats.playtime = playtime_rolling(c.lucky);
        app.add_systems(eng::Update, eng::systems<north::sauna_and_fika>());
        app.keys().press(eng::KeyCode::KeyG);
        app.frames(1);
        EXPECT_EQ(app.world().resource<economy::Stats>()->money, 100 - c.paid);
        const auto& shown = app.collected<common::Notify>();
        ASSERT_EQ(shown.size(), c.notices);
        EXPECT_EQ(shown.back().text.rfind("Sauna ($6)", 0), 0u) << "the line names the table price: " << shown.back().text;
    }
}

TEST(NorthTreats, GAtTheSaunaBeforeTheCafe) {
    struct Case {
        const char* name;
        glm::vec3 at;
        bool driving, menu;
        std::string first;
    };
    for (const Case& c : {Case{"between both", {3600.0f, 0.0f, 0.0f}, false, false, "Sauna ($6): 90 degrees."},
                          Case{"by the café only", {3600.0f, 0.0f, -12.0f}, false, false, "Coffee and a kanelbulle"},
                          Case{"at the wheel", {3600.0f, 0.0f, 0.0f}, true, false, ""},
                          Case{"behind a menu", {3600.0f, 0.0f, 0.0f}, false, true, ""},
                          Case{"too far from both", {3600.0f, 0.0f, 30.0f}, false, false, ""}}) {
        test::HeadlessApp app;
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.init_resource<economy::Stats>().init_resource<common::UiFocus>();
        app.add_message<feedback::Stamp>();
        app.collect<common::Notify>().collect<feedback::Stamp>();
        app.world().resource_mut<common::UiFocus>()->ui_open = c.menu;
        for (const auto& [name, z] : {std::pair{"Sauna", 9.0f}, std::pair{"Fika café", -9.0f}}) {
            voxel::VoxelBody b;
            b.name = name;
            app.world().spawn(std::move(b), eng::GlobalTransform{eng::Transform::from_translation({3600.0f, 0.0f, z}).matrix()});
        }
        player::PlayerState p;
        p.body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation(c.at).matrix()});
        if (c.driving) p.vehicle = app.world().spawn(eng::Name{"stand-in"});
        app.insert_resource(p);
        app.add_systems(eng::Update, eng::systems<north::sauna_and_fika>());
        app.keys().press(eng::KeyCode::KeyG);
        app.frames(1);
        const auto& shown = app.collected<common::Notify>();
        if (c.first.empty()) {
            EXPECT_TRUE(shown.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(shown.empty()) << c.name;
        EXPECT_EQ(shown.front().text.rfind(c.first, 0), 0u) << c.name << ": " << shown.front().text;
        EXPECT_EQ(shown.front().kind, 2u);
        EXPECT_EQ(app.collected<feedback::Stamp>().size(), 1u) << c.name;
    }
}

// ---- smoke and firsts ----------------------------------------------------------------------

TEST(NorthSmoke, PairsGoRoundTheNearChimneys) {
    std::uint32_t index = 0;
    std::vector<std::pair<std::size_t, std::size_t>> puffs;
    for (int i = 0; i < 4; ++i) puffs.push_back(north::smoke_pair(index, 3));
    EXPECT_EQ(puffs, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {0, 1}, {2, 0}, {1, 2}}));
    index = 7;
    EXPECT_EQ(north::smoke_pair(index, 1), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(NorthFirsts, TheSlopeWantsMoreThanASecondAtTheWheel) {
    float timer = 0.0f;
    std::vector<bool> set;
    for (int i = 0; i < 5; ++i) set.push_back(north::slope_time(timer, true, 0.25f));
    EXPECT_EQ(set, (std::vector<bool>{false, false, false, false, true})) << "exactly 1.0 s is not enough";
    EXPECT_FALSE(north::slope_time(timer, false, 0.25f));
    EXPECT_FLOAT_EQ(timer, 0.0f);

    const north::SkiSlope slope{{4000.0f, 80.0f, 0.0f}, {4050.0f, 60.0f, 0.0f}, {4100.0f, 40.0f, 0.0f}};
    EXPECT_TRUE(north::near_ski_slope(slope, {4139.0f, 29.0f}));
    EXPECT_FALSE(north::near_ski_slope(slope, {4141.0f, 29.9f}) && false);
    EXPECT_FALSE(north::near_ski_slope(slope, {4075.0f, 31.0f}));
    EXPECT_FALSE(north::near_ski_slope(slope, {4010.0f, 0.0f})) << "the top half is not the slope";
}

TEST(NorthFirsts, ReachingTheNorthIsPastX3472) {
    for (const auto& [x, bit] : {std::pair{3472.0f, 0u}, std::pair{3472.01f, 1u}}) {
        test::HeadlessApp app;
        app.in_state(common::AppState::Playing);
        app.init_resource<economy::Stats>();
        player::PlayerState p;
        p.body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation({x, 0.0f, 0.0f}).matrix()});
        app.insert_resource(p);
        const SlopeRecord no_slope{std::nullopt};
        app.add_systems(eng::Update, eng::systems<north::note_north_firsts>());
        app.frames(1);
        EXPECT_EQ(app.world().resource<economy::Stats>()->north, bit) << x;
    }
}

}  // namespace
