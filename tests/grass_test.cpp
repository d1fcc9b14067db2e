// Grass: where tufts grow, the seeded scatter, the ring order and budget of cell
// building, dropping, and `NoGrass`, on small hand-made layouts.
#include "grass/grass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "common/common.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/allocations.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

using grass::Cell;
using grass::GrassCells;
using grass::NoGrass;
using grass::NoGrassZone;
using worldgen::GroundKind;

// 129 x 129 vertices: x and z from -1024 to -768, flat at 1 m, grass unless painted.
constexpr std::size_t kGrid = 129;
// sRGB bytes as the ground colours keep them, and the linear colour they stand for.
constexpr glm::u8vec4 kGreenBytes{89, 149, 63, 255};
const glm::vec4 kGreen = terrain::linear_ground_colour(kGreenBytes);

worldgen::IslandLayout flat_layout(GroundKind kind = GroundKind::Grass, float height = 1.0f) {
    worldgen::IslandLayout l = test::flat_layout(kGrid, kGrid, height);
    l.ground_kinds.assign(kGrid * kGrid, kind);
    l.seed = 1337;
    return l;
}

std::vector<glm::u8vec4> green() { return std::vector<glm::u8vec4>(kGrid * kGrid, kGreenBytes); }

// A cell well inside the little grid.
constexpr Cell kCell{-75, -75};  // x, z from -900 to -888

std::size_t grid_index(const worldgen::IslandLayout& l, float x, float z) {
    return worldgen::nearest_cell(z, l.grid_rows) * l.grid_width + worldgen::nearest_cell(x, l.grid_width);
}

// Where each blade stands: the middle of its two roots (the vertices with sway weight 0).
std::vector<glm::vec3> roots(const std::vector<glm::vec3>& positions, const std::vector<glm::vec4>& colours,
                             const std::vector<std::uint32_t>& indices) {
    std::vector<glm::vec3> out;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        if (colours[indices[t]].a == 0.0f) out.push_back(0.5f * (positions[indices[t]] + positions[indices[t + 1]]));
    return out;
}
std::vector<glm::vec3> roots(const meshgen::MeshBuilder& m) { return roots(m.positions, m.colours, m.indices); }

TEST(Grass, ZonesAndRadii) {
    const NoGrassZone square{10.0f, 20.0f, 4.0f, 2.0f, 0.0f};
    const NoGrassZone turned{0.0f, 0.0f, 4.0f, 1.0f, std::numbers::pi_v<float> / 2.0f};
    struct Case {
        const NoGrassZone& zone;
        float x, z;
        bool inside;
    };
    for (const Case& c : {Case{square, 10, 20, true}, Case{square, 13.9f, 21.9f, true},
                          Case{square, 14, 20, false} /* on the border: grass grows */, Case{square, 10, 22, false},
                          Case{square, 6.5f, 18.5f, true}, Case{turned, 0, 3.5f, true}, Case{turned, 3.5f, 0, false},
                          Case{turned, 0.9f, 0, true}})
        EXPECT_EQ(grass::in_zone(c.zone, c.x, c.z), c.inside) << c.x << "," << c.z;

    struct Level {
        std::uint8_t level;
        float radius;
    };
    for (const Level& l : {Level{0, 40}, Level{1, 60}, Level{2, 75}, Level{3, 75}, Level{200, 75}})
        EXPECT_EQ(grass::grass_radius(l.level), l.radius) << int(l.level);
}

TEST(Grass, GrowsOnlyOnGrassAndFieldAboveTheShore) {
    struct Case {
        GroundKind kind;
        float height;
        bool grows;
    };
    using enum GroundKind;
    for (const Case& c : {Case{Grass, 1.0f, true}, Case{Field, 1.0f, true}, Case{Sand, 1.0f, false},
                          Case{Rock, 1.0f, false}, Case{Snow, 1.0f, false}, Case{Road, 1.0f, false},
                          Case{TownPaint, 1.0f, false}, Case{Dirt, 1.0f, false}, Case{Runway, 1.0f, false},
                          Case{Grass, 0.39f, false}, Case{Grass, -5.0f, false}, Case{Field, 0.4f, true}}) {
        const meshgen::MeshBuilder m = grass::grow_cell(flat_layout(c.kind, c.height), green(), {}, kCell);
        EXPECT_EQ(!m.indices.empty(), c.grows) << "kind " << int(eng::code_of(c.kind)) << " at " << c.height;
    }

    // Half road, half grass: every tuft stands where the nearest grid vertex is grass,
    // inside its cell, on the ground.
    worldgen::IslandLayout l = flat_layout();
    for (std::size_t r = 0; r < kGrid; ++r)
        for (std::size_t col = 0; col < kGrid; ++col)
            if (2.0f * float(col) - 1024.0f > -894.0f) l.ground_kinds[r * kGrid + col] = GroundKind::Road;
    const meshgen::MeshBuilder m = grass::grow_cell(l, green(), {}, kCell);
    const std::vector<glm::vec3> rs = roots(m);
    ASSERT_FALSE(rs.empty());
    for (const glm::vec3& p : rs) {
        EXPECT_EQ(l.ground_kinds[grid_index(l, p.x, p.z)], GroundKind::Grass) << p.x << "," << p.z;
        EXPECT_GE(p.x, -900.0f);
        EXPECT_LT(p.x, -888.0f);
        EXPECT_GE(p.z, -900.0f);
        EXPECT_LT(p.z, -888.0f);
        EXPECT_FLOAT_EQ(p.y, 0.98f) << "roots sit 2 cm into the ground";
    }
}

TEST(Grass, TheScatterDependsOnlyOnSeedAndCell) {
    const worldgen::IslandLayout l = flat_layout();
    const auto a1 = grass::grow_cell(l, green(), {}, kCell);
    const auto b = grass::grow_cell(l, green(), {}, Cell{kCell.i + 1, kCell.k});
    const auto a2 = grass::grow_cell(l, green(), {}, kCell);
    EXPECT_EQ(a1.positions, a2.positions) << "built again after another cell, the same grass";
    EXPECT_EQ(a1.colours, a2.colours);
    EXPECT_EQ(a1.indices, a2.indices);
    EXPECT_NE(a1.positions, b.positions);
    worldgen::IslandLayout other = l;
    other.seed = 1338;
    EXPECT_NE(grass::grow_cell(other, green(), {}, kCell).positions, a1.positions);
    // Only the low 32 bits of the seed count.
    other.seed = 1337 + (std::uint64_t(5) << 32);
    EXPECT_EQ(grass::grow_cell(other, green(), {}, kCell).positions, a1.positions);

    // Up to 57 tufts of 3 or 4 blades, and now and then two flower cards.
    // On all-grass ground every attempt grows.
    EXPECT_GE(roots(a1).size(), 57u * 3);
    EXPECT_LE(a1.indices.size() / 3, 57u * (4 + 4));
    // Pinned for this toolchain: a change to the scatter shows here.
    EXPECT_EQ(a1.positions.size(), 630u);
    EXPECT_FLOAT_EQ(a1.positions[0].x, -896.54901f);
}

TEST(Grass, BladesCarryTheSwayWeightAtTheirTipsAndTheGroundColour) {
    const worldgen::IslandLayout l = flat_layout();
    struct Case {
        std::vector<glm::u8vec4> colours;
        glm::vec4 ground;
    };
    for (const Case& c : {Case{green(), kGreen}, Case{{}, glm::vec4(0.3f, 0.5f, 0.16f, 1.0f)}}) {
        const meshgen::MeshBuilder m = grass::grow_cell(l, c.colours, {}, kCell);
        ASSERT_EQ(m.positions.size(), m.colours.size());
        ASSERT_EQ(m.positions.size(), m.normals.size());
        std::size_t blades = 0;
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const std::uint32_t a = m.indices[t], b = m.indices[t + 1], tip = m.indices[t + 2];
            if (m.colours[a].a != 0.0f) continue;  // a flower card sways whole
            ++blades;
            EXPECT_EQ(m.colours[b].a, 0.0f);
            EXPECT_EQ(m.colours[tip].a, 1.0f);
            EXPECT_GT(m.positions[tip].y, m.positions[a].y + 0.2f);
            EXPECT_NEAR(glm::distance(m.positions[a], m.positions[b]), 0.09f, 1e-4f) << "9 cm at the root";
            EXPECT_NEAR(m.colours[a].g, 0.85f * c.ground.g, 1e-6f);
            EXPECT_NEAR(m.colours[tip].g, std::min(1.45f * c.ground.g + 0.04f, 1.0f), 1e-6f);
            EXPECT_EQ(m.normals[a], glm::vec3(0, 1, 0));
        }
        EXPECT_GT(blades, 100u);
    }
}

TEST(Grass, NoTuftStandsInsideANoGrassZone) {
    const worldgen::IslandLayout l = flat_layout();
    NoGrass zones;
    zones.zones.push_back({-894.0f, -894.0f, 3.0f, 5.0f, 0.6f});
    const std::vector<glm::vec3> rs = roots(grass::grow_cell(l, green(), zones, kCell));
    ASSERT_FALSE(rs.empty());
    for (const glm::vec3& p : rs) EXPECT_FALSE(grass::in_zone(zones.zones[0], p.x, p.z)) << p.x << "," << p.z;
    zones.zones[0].half_x = zones.zones[0].half_z = 30.0f;
    EXPECT_TRUE(grass::grow_cell(l, green(), zones, kCell).indices.empty());
}

TEST(Grass, CellsAreChosenRingByRingAndDroppedPastTheMargin) {
    std::unordered_map<Cell, std::optional<eng::Entity>, grass::CellHash> built;
    const glm::vec2 focus{5.0f, 7.0f};
    auto ring = [](Cell c) { return std::max(std::abs(c.i), std::abs(c.k)); };
    std::size_t frames = 0, total = 0;
    int last_ring = 0;
    for (;;) {
        const std::vector<Cell> now = grass::cells_to_build(focus, 40.0f, built, 8);
        if (now.empty()) break;
        ++frames;
        EXPECT_LE(now.size(), 8u);
        for (const Cell c : now) {
            EXPECT_LE(glm::distance(focus, grass::cell_centre(c)), 40.0f);
            EXPECT_GE(ring(c), last_ring) << "nearest rings first";
            last_ring = ring(c);
            built.emplace(c, std::nullopt);
            ++total;
        }
    }
    // Every cell whose centre is within 40 m, in ceil(n / 8) frames.
    std::size_t expect = 0;
    for (int i = -6; i <= 6; ++i)
        for (int k = -6; k <= 6; ++k) expect += glm::distance(focus, grass::cell_centre({i, k})) <= 40.0f;
    EXPECT_EQ(total, expect);
    EXPECT_EQ(frames, (expect + 7) / 8);

    // At 75 m: a centre 92.99 m away is kept, at 93 m it goes.
    const glm::vec2 centre = grass::cell_centre({0, 0});
    EXPECT_FALSE(grass::cell_is_far({0, 0}, centre + glm::vec2(92.99f, 0.0f), 75.0f));
    EXPECT_TRUE(grass::cell_is_far({0, 0}, centre + glm::vec2(93.0f, 0.0f), 75.0f));
    // A dropped cell between the radius and the margin is not built again.
    std::unordered_map<Cell, std::optional<eng::Entity>, grass::CellHash> none;
    for (const Cell c : grass::cells_to_build(centre + glm::vec2(80.0f, 0.0f), 75.0f, none, 1000))
        EXPECT_FALSE((c == Cell{0, 0}));
    // A focus or radius that is no number grows nothing (a camera gone NaN once crashed here).
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(grass::cells_to_build({nan, 0.0f}, 40.0f, none, 8).empty());
    EXPECT_TRUE(grass::cells_to_build({0.0f, inf}, 40.0f, none, 8).empty());
    EXPECT_TRUE(grass::cells_to_build(focus, nan, none, 8).empty());
}

// ---- the system in a headless app ------------------------------------------------------

struct GrassApp : test::HeadlessApp {
    explicit GrassApp(common::AppState state = common::AppState::Playing, bool with_colours = true) {
        in_state(state);
        add_plugins(eng::TransformPlugin{}, eng::RenderPlugin{}, wind::WindPlugin{}, grass::GrassPlugin{});
        worldgen::IslandLayout l = flat_layout();
        // A road along x = -900 grows nothing.
        for (std::size_t r = 0; r < kGrid; ++r) l.ground_kinds[r * kGrid + 62] = GroundKind::Road;
        // Sea east of x = -872.
        for (std::size_t r = 0; r < kGrid; ++r)
            for (std::size_t c = 76; c < kGrid; ++c) l.heights[r * kGrid + c] = -3.0f;
        insert_resource(std::move(l));
        if (with_colours) insert_resource(terrain::GroundColours{green()});
        camera = world().spawn(common::MainCamera{}, eng::Transform::from_xyz(-896.0f, 30.0f, -896.0f));
    }
    void move_camera(float x, float z) {
        world().get_mut<eng::Transform>(camera)->translation = {x, 30.0f, z};
        world().get_mut<eng::GlobalTransform>(camera)->m = eng::Transform::from_xyz(x, 30.0f, z).matrix();
    }
    GrassCells& cells() { return *world().resource_mut<GrassCells>(); }
    std::vector<eng::Entity> grass_entities() {
        auto q = world().query<eng::Entity, const eng::Name&, eng::With<eng::Mesh3d>>();
        std::vector<eng::Entity> out;
        q.each([&](eng::Entity e, const eng::Name& n) {
            if (n.text == "Grass") out.push_back(e);
        });
        return out;
    }
    std::size_t built_entities() {
        std::size_t n = 0;
        for (const auto& [c, e] : cells().cells) n += e.has_value();
        return n;
    }
    eng::Entity camera;
};

TEST(GrassApp, BuildsTheCellsAroundTheCameraEightAFrameNearestFirst) {
    GrassApp app;
    const glm::vec2 focus{-896.0f, -896.0f};
    // The default graphics level (BALANCED) grows grass out to 60 m.
    std::size_t within = 0;
    for (int i = -85; i <= -65; ++i)
        for (int k = -85; k <= -65; ++k) within += glm::distance(focus, grass::cell_centre({i, k})) <= 60.0f;
    std::size_t frames = 0;
    for (std::size_t before = 0;; ++frames) {
        app.update();
        const std::size_t now = app.cells().cells.size();
        EXPECT_LE(now - before, 8u);
        if (now == before) break;
        before = now;
    }
    EXPECT_EQ(app.cells().cells.size(), within);
    EXPECT_EQ(frames, (within + 7) / 8);

    // One entity per cell that grew something, all with the one shared material.
    const std::vector<eng::Entity> entities = app.grass_entities();
    EXPECT_EQ(entities.size(), app.built_entities());
    EXPECT_GT(entities.size(), within / 2);
    // Cells over the sea are kept with no entity, so they are not tried again.
    std::size_t bare = 0;
    for (const auto& [cell, e] : app.cells().cells) {
        if (e) continue;
        ++bare;
        EXPECT_GT(grass::cell_centre(cell).x, -872.0f) << cell.i << "," << cell.k;
    }
    EXPECT_GT(bare, 10u);
    ASSERT_TRUE(app.cells().material);
    for (eng::Entity e : entities) {
        EXPECT_EQ(app.world().get<eng::MeshMaterial3d<wind::WindMaterial>>(e)->material.id(),
                  app.cells().material->id());
        EXPECT_EQ(app.world().get<eng::GlobalTransform>(e)->m, glm::mat4(1.0f));
    }
    const wind::WindMaterial* mat = app.world().resource<eng::Assets<wind::WindMaterial>>()->get(*app.cells().material);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->extension.params, glm::vec4(0.16f, 3.5f, 0.0f, 0.0f));
    EXPECT_TRUE(mat->base.double_sided);
    EXPECT_FLOAT_EQ(mat->base.perceptual_roughness, 0.95f);
    EXPECT_FLOAT_EQ(mat->base.reflectance, 0.2f);
    EXPECT_EQ(mat->base.base_color, glm::vec4(1.0f));
}

TEST(GrassApp, CellsGoWhenTheCameraLeavesAndComeBackWithIt) {
    GrassApp app;
    for (int i = 0; i < 12; ++i) app.update();
    const std::vector<eng::Entity> first = app.grass_entities();
    ASSERT_FALSE(first.empty());
    app.move_camera(-896.0f + 200.0f, -896.0f);
    app.update();
    const glm::vec2 focus{-696.0f, -896.0f};
    for (const auto& [cell, e] : app.cells().cells)
        EXPECT_LT(glm::distance(focus, grass::cell_centre(cell)), 60.0f + 18.0f);
    std::size_t gone = 0;
    for (eng::Entity e : first) gone += !app.world().alive(e);
    EXPECT_EQ(gone, first.size()) << "every cell 200 m behind is dropped with its entity";
    app.move_camera(-896.0f, -896.0f);
    for (int i = 0; i < 12; ++i) app.update();
    EXPECT_EQ(app.grass_entities().size(), first.size()) << "the same cells grow again";
}

// East along the little grid's bare edge, a metre a frame.
void walk_east(GrassApp& app, float& x, int frames) {
    for (int i = 0; i < frames; ++i) {
        x += 1.0f;
        app.move_camera(x, -896.0f);
        app.update();
    }
}

TEST(GrassApp, WalkingOnOverBareGroundCostsNoHeap) {
    // Past the little grid's east edge nothing grows: every cell is kept bare, and a cell
    // dropped behind hands its entry to one coming up ahead.
    GrassApp app;
    float x = -500.0f;
    const auto walk = [&](int frames) { walk_east(app, x, frames); };
    walk(150);
    ASSERT_GT(app.cells().cells.size(), 40u);
    EXPECT_EQ(app.built_entities(), 0u);
    const std::uint64_t before = test::heap_allocations();
    walk(100);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(app.built_entities(), 0u);
}

TEST(GrassApp, TheFirstStepsOverBareGroundCostNoHeapEither) {
    // Early in a walk no cell has been dropped yet to hand its entry on.
    GrassApp app;
    float x = -500.0f;
    const auto walk = [&](int frames) { walk_east(app, x, frames); };
    walk(2);
    const std::size_t filed = app.cells().cells.size();
    const std::uint64_t before = test::heap_allocations();
    walk(20);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_GT(app.cells().cells.size(), filed);
    EXPECT_EQ(app.built_entities(), 0u);
}

TEST(GrassApp, ANewNoGrassZoneRegrowsEverythingWithoutItsArea) {
    GrassApp app;
    for (int i = 0; i < 12; ++i) app.update();
    const std::vector<eng::Entity> first = app.grass_entities();
    ASSERT_FALSE(first.empty());
    const NoGrassZone zone{-896.0f, -896.0f, 10.0f, 6.0f, 0.3f};
    app.world().resource_mut<NoGrass>()->zones.push_back(zone);
    app.update();
    for (eng::Entity e : first) EXPECT_FALSE(app.world().alive(e));
    EXPECT_LE(app.cells().cells.size(), 8u) << "rebuilt over the next frames";
    for (int i = 0; i < 12; ++i) app.update();
    const auto& meshes = *app.world().resource<eng::Assets<eng::Mesh>>();
    std::size_t tufts = 0;
    for (eng::Entity e : app.grass_entities()) {
        const eng::Mesh* m = meshes.get(app.world().get<eng::Mesh3d>(e)->mesh);
        ASSERT_NE(m, nullptr);
        for (const glm::vec3& p : roots(m->positions, m->colors, m->indices)) {
            ++tufts;
            EXPECT_FALSE(grass::in_zone(zone, p.x, p.z)) << p.x << "," << p.z;
        }
    }
    EXPECT_GT(tufts, 1000u);
    // An unchanged list leaves the grass alone.
    const std::vector<eng::Entity> second = app.grass_entities();
    app.update();
    for (eng::Entity e : second) EXPECT_TRUE(app.world().alive(e));
}

TEST(GrassApp, WaitsForPlayingTheGroundColoursAndOneCamera) {
    {
        GrassApp app(common::AppState::Loading);
        for (int i = 0; i < 3; ++i) app.update();
        EXPECT_TRUE(app.cells().cells.empty());
    }
    {
        GrassApp app(common::AppState::Playing, false);
        for (int i = 0; i < 3; ++i) app.update();
        EXPECT_TRUE(app.cells().cells.empty());
        EXPECT_FALSE(app.cells().material) << "nothing happens before the ground colours exist";
    }
    {
        GrassApp app;
        app.world().spawn(common::MainCamera{}, eng::Transform{});
        for (int i = 0; i < 3; ++i) app.update();
        EXPECT_TRUE(app.cells().cells.empty()) << "two main cameras: no grass";
    }
}

}  // namespace
