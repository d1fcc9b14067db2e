// The terrain set-up and plugin in a headless app: what stands in the world once play
// begins, and a crater requested during play redrawn in the same frame.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "sky/sky.h"
#include "support/app.h"
#include "terrain/material.h"
#include "terrain/terrain.h"
#include "water/water.h"
#include "worldgen/layout.h"

namespace {

using terrain::TerrainChunk;

// The full widened grid: land west of x = 0 at 5 m, sea east of it, one country road.
worldgen::IslandLayout full_size_layout() {
    worldgen::IslandLayout l;
    l.grid_width = worldgen::world_columns;
    l.grid_rows = worldgen::island_cells;
    l.seed = 1337;
    const std::size_t n = l.grid_width * l.grid_rows;
    l.heights.assign(n, -10.0f);
    l.ground_kinds.assign(n, worldgen::GroundKind::Grass);
    l.occupancy.assign(n, 0);
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < 512; ++c) l.heights[r * l.grid_width + c] = 5.0f;
    worldgen::Road road;
    road.points = {{-900.0f, 5.0f, 0.0f}, {-700.0f, 5.0f, 0.0f}, {-500.0f, 5.0f, 40.0f}};
    road.lengths = {0.0f, 200.0f, 200.0f + std::sqrt(200.0f * 200.0f + 40.0f * 40.0f)};
    road.half_width = 4.0f;
    l.roads.push_back(road);
    return l;
}

struct TerrainApp : test::HeadlessApp {
    TerrainApp() {
        in_state(common::AppState::Loading);
        add_plugins(eng::TransformPlugin{}, eng::RenderPlugin{}, eng::PhysicsPlugin{eng::FixedPostUpdate, 1.0f},
                    sky::SkyPlugin{}, terrain::TerrainPlugin{}, water::WaterPlugin{});
        insert_resource(full_size_layout());
        update();
        set_state(common::AppState::Playing);
        update();
    }

    std::map<std::string, int> names() {
        auto q = world().query<const eng::Name&>();
        std::map<std::string, int> out;
        q.each([&](const eng::Name& n) { ++out[n.text.rfind("Terrain ", 0) == 0 ? "Terrain *" : n.text]; });
        return out;
    }
};

TEST(TerrainSetup, PlayBeginsWithTheWholeGroundInPlace) {
    eng::LogCapture cap;
    TerrainApp app;
    eng::World& w = app.world();

    const std::map<std::string, int> names = app.names();
    auto count = [&](const std::string& n) { return names.count(n) ? names.at(n) : 0; };
    EXPECT_EQ(count("Terrain *"), 1024);
    EXPECT_EQ(count("TerrainCollider"), 1024);
    EXPECT_EQ(count("WorldEdge"), 4);
    EXPECT_GT(count("Sea"), 1) << "in tiles";
    EXPECT_EQ(count("SeaFloor"), 1);
    EXPECT_GT(count("Roads"), 4) << "the road's 400 m in tiles of 128";
    EXPECT_EQ(count("Sidewalks"), 0) << "a country road has none";
    EXPECT_EQ(count("RoadCollider"), 1);
    EXPECT_EQ(count("Verges"), 0) << "an island road gets no kerbs";

    // Every chunk shows its first mesh, and its name and corner agree with its key.
    auto chunks = w.query<const TerrainChunk&, const eng::Mesh3d&, const eng::Name&, const eng::Transform&>();
    chunks.each([&](const TerrainChunk& c, const eng::Mesh3d& m, const eng::Name& n, const eng::Transform& t) {
        EXPECT_EQ(c.lod, 0u);
        EXPECT_EQ(m.mesh, c.meshes[0]);
        EXPECT_EQ(n.text, "Terrain " + std::to_string(c.cx) + "," + std::to_string(c.cz));
        EXPECT_EQ(t.translation, terrain::chunk_corner(c.cx, c.cz));
    });

    const auto* colours = w.resource<terrain::GroundColours>();
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->colours.size(), std::size_t(4097) * 1025);
    const auto* texture = w.resource<terrain::GroundTexture>();
    ASSERT_NE(texture, nullptr);
    const eng::Image* image = w.resource<eng::Assets<eng::Image>>()->get(texture->image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 8192u);
    EXPECT_EQ(image->height, 2048u);
    EXPECT_EQ(image->mip_levels, 14u);
    EXPECT_TRUE(w.has_resource<terrain::TerrainMaterialHandle>());
    EXPECT_TRUE(w.has_resource<terrain::RoadMaterial>());

    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Painted the ground in "));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "[startup] terrain: meshes "));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "Verges: 0 stretches of kerb along 0 roads"));
}

TEST(TerrainSetup, ACraterRequestedDuringPlayIsDugAndRedrawnThatFrame) {
    TerrainApp app;
    eng::World& w = app.world();
    // Chunk (4, 8) spans x -512 .. -384 and z 0 .. 128.
    const glm::vec3 centre{-448.0f, 5.0f, 64.0f};
    auto chunk_meshes = [&] {
        auto q = w.query<const TerrainChunk&, const eng::Mesh3d&>();
        std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>> out;
        q.each([&](const TerrainChunk& c, const eng::Mesh3d& m) {
            if (c.cx == 4 && c.cz == 8) out = {c.meshes[0], m.mesh};
        });
        return out;
    };
    const auto before = chunk_meshes();

    w.write_message(terrain::DeformTerrain{centre, 6.0f, 2.0f});
    app.update();

    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    EXPECT_NEAR(worldgen::height_at(layout, centre.x, centre.z), 3.0f, 1e-4f);
    const terrain::TerrainEdits& edits = *w.resource<terrain::TerrainEdits>();
    ASSERT_EQ(edits.craters.size(), 1u);
    EXPECT_EQ(edits.craters[0], (terrain::Crater{centre, 6.0f, 2.0f}));
    EXPECT_TRUE(edits.dirty.empty()) << "the rebuild drains what the dig marked, in the same frame";

    const auto after = chunk_meshes();
    EXPECT_FALSE(after.first == before.first) << "the chunk has new meshes";
    EXPECT_EQ(after.second, after.first) << "and shows the new level-0 mesh";
    const eng::Mesh* mesh = w.resource<eng::Assets<eng::Mesh>>()->get(after.first);
    ASSERT_NE(mesh, nullptr);
    // The crater's centre is grid vertex (32, 32) of the chunk.
    EXPECT_NEAR(mesh->positions[32 * 65 + 32].y, 3.0f, 1e-4f);
}

}  // namespace
