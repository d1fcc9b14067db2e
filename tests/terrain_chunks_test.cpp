// Ground chunk meshes, the level switch, the rebuild after edits, and the chunk and
// world-edge colliders.
#include "terrain/chunks.h"
#include "terrain/colliders.h"
#include "terrain/edits.h"
#include "terrain/ground_colours.h"

#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "support/allocations.h"
#include "support/app.h"
#include "support/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace terrain;

namespace {

using test::grid_layout;

// Rolling hills with a small hash on top, so no two neighbouring cells are coplanar.
float hills(std::size_t c, std::size_t r) {
    std::uint32_t h = static_cast<std::uint32_t>(c) * 73856093u ^ static_cast<std::uint32_t>(r) * 19349663u;
    h = (h ^ (h >> 13)) * 0x5bd1e995u;
    const float jitter = static_cast<float>(h >> 8 & 0xFFFF) / 65535.0f - 0.5f;
    return 12.0f + 8.0f * std::sin(0.07f * static_cast<float>(c)) * std::cos(0.05f * static_cast<float>(r)) + jitter;
}

glm::vec3 corner_of(const eng::Mesh& m, std::size_t tri, int k) { return m.positions[m.indices[3 * tri + k]]; }

glm::vec3 tri_cross(const eng::Mesh& m, std::size_t tri) {
    const glm::vec3 a = corner_of(m, tri, 0), b = corner_of(m, tri, 1), c = corner_of(m, tri, 2);
    return glm::cross(b - a, c - a);
}

const glm::vec4 kWhite(1.0f), kGrey(0.7f, 0.7f, 0.7f, 1.0f);

}  // namespace

// ---- meshes ----------------------------------------------------------------------------

TEST(TerrainChunks, CountsWindingAndSkirtsAtEveryLevel) {
    const worldgen::IslandLayout layout = grid_layout(129, 129, hills);
    for (const std::uint32_t step : lod_steps) {
        const std::size_t n = 64 / step, side = n + 1;
        const eng::Mesh m = build_chunk_mesh(layout, 1, 1, step);
        const std::string what = "step " + std::to_string(step);
        ASSERT_EQ(m.positions.size(), side * side + 4 * side) << what;
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(m.colors.size(), m.positions.size());
        ASSERT_EQ(m.indices.size(), 6 * n * n + 4 * n * 6) << what;
        EXPECT_TRUE(m.uv0.empty());
        for (std::size_t a = 0; a < side; a += n / 2) {
            for (std::size_t b = 0; b < side; b += n / 4) {
                const glm::vec3 p = m.positions[a * side + b];
                EXPECT_EQ(p, glm::vec3(2.0f * step * b, hills(64 + step * b, 64 + step * a), 2.0f * step * a)) << what;
                EXPECT_EQ(m.colors[a * side + b], kWhite);
            }
        }
        const std::size_t ground_tris = 2 * n * n;
        for (std::size_t t = 0; t < ground_tris; ++t) EXPECT_GT(tri_cross(m, t).y, 0.0f) << what << " tri " << t;
        // Each skirt copy hangs straight under its edge vertex, deeper at coarser levels.
        const float drop = 1.5f * static_cast<float>(step) + 1.5f;
        for (std::size_t v = side * side; v < m.positions.size(); ++v) {
            EXPECT_EQ(m.colors[v], kGrey);
            const glm::vec3 up = m.positions[v] + glm::vec3(0, drop, 0);
            bool found = false;
            for (std::size_t g = 0; g < side * side && !found; ++g) found = glm::distance(m.positions[g], up) < 1e-4f;
            EXPECT_TRUE(found) << what << " skirt vertex " << v;
        }
        // Skirt walls are upright and face out of the chunk, toward the neighbour whose crack
        // they hide.
        const glm::vec3 middle(64.0f, 0.0f, 64.0f);
        for (std::size_t t = ground_tris; t < m.indices.size() / 3; ++t) {
            const glm::vec3 c = tri_cross(m, t);
            EXPECT_NEAR(c.y, 0.0f, 1e-3f) << what;
            EXPECT_GT(glm::length(c), 0.0f) << what;
            const glm::vec3 at = (corner_of(m, t, 0) + corner_of(m, t, 1) + corner_of(m, t, 2)) / 3.0f - middle;
            EXPECT_GT(glm::dot(glm::vec2(c.x, c.z), glm::vec2(at.x, at.z)), 0.0f) << what << " skirt tri " << t;
        }
    }
    const eng::Mesh coarse = build_chunk_mesh(layout, 0, 0, 8);
    EXPECT_EQ(coarse.positions.size(), 81u + 36u);
}

TEST(TerrainChunks, SurfaceMatchesHeightAtAndItsNormalsTheGridSlope) {
    const worldgen::IslandLayout layout = grid_layout(129, 129, hills);
    const eng::Mesh m = build_chunk_mesh(layout, 1, 0, 1);
    const glm::vec3 corner = chunk_corner(1, 0);
    // Every ground triangle's centroid lies on the ground height_at reads: the same diagonal.
    for (std::size_t t = 0; t < 2 * 64 * 64; ++t) {
        const glm::vec3 c = (corner_of(m, t, 0) + corner_of(m, t, 1) + corner_of(m, t, 2)) / 3.0f;
        ASSERT_NEAR(c.y, worldgen::height_at(layout, corner.x + c.x, corner.z + c.z), 1e-4f) << "triangle " << t;
    }
    // Central differences over the grid's neighbours, at the edges clamped to the grid.
    const worldgen::IslandLayout slope = grid_layout(129, 129, [](std::size_t c, std::size_t) { return 0.5f * 2.0f * c; });
    const eng::Mesh s4 = build_chunk_mesh(slope, 1, 0, 4);
    const glm::vec3 inner = glm::normalize(glm::vec3(-2.0f, 4.0f, 0.0f));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s4.normals[17 + 3][k], inner[k], 1e-6f);
    const eng::Mesh s0 = build_chunk_mesh(slope, 0, 0, 1);
    const glm::vec3 edge = glm::normalize(glm::vec3(-1.0f, 4.0f, 0.0f));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s0.normals[0][k], edge[k], 1e-6f);
}

TEST(TerrainChunks, EdgeChunksReadNothingBeyondTheGrid) {
    // The full grid: chunk (63, 15) ends exactly on column 4096 and row 1024.
    const worldgen::IslandLayout world =
        grid_layout(worldgen::world_columns, 1025, [](std::size_t c, std::size_t r) { return 0.001f * c + 0.01f * r; });
    const eng::Mesh last = build_chunk_mesh(world, 63, 15, 1);
    EXPECT_EQ(last.positions[65 * 65 - 1], glm::vec3(128.0f, world.heights.back(), 128.0f));
    EXPECT_TRUE(chunk_heightfield(world, 63, 15).ok());
    // A grid that ends inside a chunk repeats its last column and row.
    const worldgen::IslandLayout small = grid_layout(100, 70, [](std::size_t c, std::size_t r) { return float(c + 1000 * r); });
    const eng::Mesh m = build_chunk_mesh(small, 1, 1, 2);
    EXPECT_EQ(m.positions[33 * 33 - 1], glm::vec3(128.0f, 99.0f + 1000.0f * 69.0f, 128.0f));
    EXPECT_TRUE(chunk_heightfield(small, 1, 1).ok());
}

TEST(TerrainChunks, LodsComeInLevelOrder) {
    const worldgen::IslandLayout layout = grid_layout(129, 129, hills);
    eng::Assets<eng::Mesh> store;
    const auto handles = build_chunk_lods(layout, 1, 1, store);
    EXPECT_EQ(store.len(), 4u);
    for (std::size_t level = 0; level < 4; ++level) {
        const std::size_t side = 64 / lod_steps[level] + 1;
        ASSERT_NE(store.get(handles[level]), nullptr);
        EXPECT_EQ(store.get(handles[level])->positions.size(), side * side + 4 * side);
    }
}

// A level built in the lists of a mesh the renderer let go is the same mesh, and asks the heap
// for nothing; the renderer's spares keep the roomiest lists and hand the roomiest out first.
TEST(TerrainChunks, ALevelBuiltInTheRoomOfOneLetGoIsTheSameAndAsksForNoMemory) {
    const worldgen::IslandLayout layout = grid_layout(129, 129, hills);
    eng::SpareMeshes spares;
    for (const std::uint32_t step : {8u, 1u, 4u, 2u, 8u}) spares.keep(build_chunk_mesh(layout, 0, 1, step));
    ASSERT_EQ(spares.meshes.size(), eng::SpareMeshes::kKept) << "four kept, the least roomy let go";
    for (const eng::Mesh& m : spares.meshes) EXPECT_TRUE(m.positions.empty() && m.indices.empty());
    const eng::Mesh fresh = build_chunk_mesh(layout, 1, 1, 1);
    eng::Mesh room = spares.take();
    EXPECT_EQ(room.positions.capacity(), fresh.positions.size()) << "the finest level's lists come out first";
    const std::uint64_t before = test::heap_allocations();
    const eng::Mesh built = build_chunk_mesh(layout, 1, 1, 1, std::move(room));
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(built.positions, fresh.positions);
    EXPECT_EQ(built.normals, fresh.normals);
    EXPECT_EQ(built.colors, fresh.colors);
    EXPECT_EQ(built.indices, fresh.indices);
    EXPECT_EQ(built.cpu_copy, fresh.cpu_copy);
    // Lists too small for a level still build it whole.
    const eng::Mesh grown = build_chunk_mesh(layout, 1, 1, 1, build_chunk_mesh(layout, 1, 1, 8));
    EXPECT_EQ(grown.positions, fresh.positions);
    EXPECT_EQ(grown.indices, fresh.indices);
}

// ---- levels of detail -----------------------------------------------------------------

TEST(TerrainLods, LevelByDistanceFromTheChunkCentre) {
    struct Case {
        float distance;
        std::uint64_t level;
    };
    for (const Case c : {Case{0.0f, 0}, Case{243.9f, 0}, Case{244.0f, 1}, Case{483.9f, 1}, Case{484.0f, 2},
                         Case{963.9f, 2}, Case{964.0f, 3}, Case{5000.0f, 3}})
        EXPECT_EQ(lod_for_distance(c.distance), c.level) << c.distance;
}

namespace {

struct ChunkApp : test::HeadlessApp {
    explicit ChunkApp(eng::Duration frame = test::kFrame) : HeadlessApp(frame) {
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::Image>>();
        init_resource<TerrainEdits>();
        add_message<DeformTerrain>();
    }
    eng::Entity add_chunk(std::uint64_t cx, std::uint64_t cz, std::uint64_t lod = 0) {
        const worldgen::IslandLayout* layout = world().resource<worldgen::IslandLayout>();
        std::array<eng::Handle<eng::Mesh>, 4> meshes;
        auto& store = *world().resource_mut<eng::Assets<eng::Mesh>>();
        if (layout)
            meshes = build_chunk_lods(*layout, cx, cz, store);
        else
            for (auto& h : meshes) h = store.add(eng::Mesh{});
        return world().spawn(TerrainChunk{meshes, cx, cz, lod}, eng::Mesh3d{meshes[lod]});
    }
    eng::Entity add_camera(glm::vec3 at) {
        eng::GlobalTransform g;
        g.m[3] = glm::vec4(at, 1.0f);
        return world().spawn(common::MainCamera{}, g);
    }
    const TerrainChunk& chunk(eng::Entity e) { return *world().get<TerrainChunk>(e); }
    const eng::Mesh3d& shown(eng::Entity e) { return *world().get<eng::Mesh3d>(e); }
    TerrainEdits& edits() { return *world().resource_mut<TerrainEdits>(); }
};

}  // namespace

TEST(TerrainLods, SwitchFollowsTheOneMainCamera) {
    ChunkApp app;
    app.add_systems(eng::Update, eng::systems<switch_chunk_lods>());
    const eng::Entity chunk = app.add_chunk(8, 8);  // centre (64, 64)
    const eng::Entity cam = app.add_camera({64, 300, 64});
    const auto put_camera = [&](float distance) {
        app.world().get_mut<eng::GlobalTransform>(cam)->m[3] = glm::vec4(64.0f + distance, 300.0f, 64.0f, 1.0f);
        app.update();
    };
    put_camera(0.0f);
    EXPECT_EQ(app.chunk(chunk).lod, 0u);
    for (const auto& [d, level] : {std::pair{243.9f, 0u}, {244.0f, 1u}, {964.0f, 3u}, {500.0f, 2u}}) {
        put_camera(d);
        EXPECT_EQ(app.chunk(chunk).lod, level) << d;
        EXPECT_EQ(app.shown(chunk).mesh, app.chunk(chunk).meshes[level]) << d;
    }
    // Two cameras, or none: the levels stay as they are.
    const eng::Entity second = app.add_camera({64, 0, 64});
    app.update();
    EXPECT_EQ(app.chunk(chunk).lod, 2u);
    app.world().despawn(second);
    app.world().despawn(cam);
    app.update();
    EXPECT_EQ(app.chunk(chunk).lod, 2u);
    EXPECT_EQ(app.shown(chunk).mesh, app.chunk(chunk).meshes[2]);
}

TEST(TerrainLods, TheFinestLevelIsKeptNearAndBuiltAgainWhenShown) {
    struct Case {
        std::uint64_t shown;
        bool keeps[4];
    };
    for (const Case& c : {Case{0, {true, true, true, true}}, Case{1, {true, true, true, true}},
                          Case{2, {false, true, true, true}}, Case{3, {false, true, true, true}}})
        for (std::size_t level = 0; level < 4; ++level)
            EXPECT_EQ(keeps_level(c.shown, level), c.keeps[level]) << c.shown << " " << level;

    ChunkApp app;
    app.insert_resource(grid_layout(129, 129, hills));
    app.add_systems(eng::Update, eng::systems<switch_chunk_lods, apply_deformations, rebuild_dirty_chunks>().chain());
    const eng::Entity chunk = app.add_chunk(1, 1);
    const glm::vec2 centre = chunk_centre(1, 1);
    const eng::Entity cam = app.add_camera({centre.x, 300, centre.y});
    // What the renderer's upload does each frame: a mesh without handles leaves the store.
    const auto store = [&]() -> eng::Assets<eng::Mesh>& {
        auto& meshes = *app.world().resource_mut<eng::Assets<eng::Mesh>>();
        meshes.collect_garbage();
        return meshes;
    };
    const auto put_camera = [&](float distance) {
        app.world().get_mut<eng::GlobalTransform>(cam)->m[3] = glm::vec4(centre.x + distance, 300.0f, centre.y, 1.0f);
        app.update();
    };
    const auto held = [&] {
        std::vector<bool> out;
        for (const auto& h : app.chunk(chunk).meshes) out.push_back(bool(h) && store().get(h) != nullptr);
        return out;
    };
    put_camera(0.0f);
    const eng::Handle<eng::Mesh> coarsest = app.chunk(chunk).meshes[3];
    // Far off the finest goes, from the store too; coming back builds it as it is shown.
    put_camera(2000.0f);
    EXPECT_EQ(held(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(store().len(), 3u);
    EXPECT_EQ(app.chunk(chunk).meshes[3], coarsest);
    put_camera(500.0f);
    EXPECT_EQ(held(), (std::vector<bool>{false, true, true, true}));
    put_camera(300.0f);
    EXPECT_EQ(held(), (std::vector<bool>{false, true, true, true}));
    put_camera(0.0f);
    EXPECT_EQ(held(), (std::vector<bool>{true, true, true, true}));
    const eng::Handle<eng::Mesh> fine = app.chunk(chunk).meshes[0];
    EXPECT_EQ(app.shown(chunk).mesh, fine);
    const eng::Mesh built = build_chunk_mesh(*app.world().resource<worldgen::IslandLayout>(), 1, 1, 1);
    EXPECT_EQ(store().get(fine)->positions, built.positions) << "the same ground as the one let go";
    EXPECT_EQ(store().get(fine)->indices, built.indices);
    // To and fro across the first limit builds nothing.
    put_camera(300.0f);
    put_camera(0.0f);
    EXPECT_EQ(app.chunk(chunk).meshes[0], fine);

    // A crater rebuilds only the levels the chunk holds.
    put_camera(600.0f);
    const auto before = app.chunk(chunk).meshes;
    app.world().write_message(DeformTerrain{{centre.x, 0.0f, centre.y}, 6.0f, 2.0f});
    app.update();
    EXPECT_EQ(held(), (std::vector<bool>{false, true, true, true}));
    for (std::size_t level = 1; level < 4; ++level) EXPECT_NE(app.chunk(chunk).meshes[level], before[level]);
    EXPECT_EQ(app.shown(chunk).mesh, app.chunk(chunk).meshes[2]);
}

// ---- the rebuild ----------------------------------------------------------------------

TEST(TerrainRebuild, PromotionRules) {
    const ChunkKey near_key{8, 8};  // centre (64, 64), 90 m from the origin
    const ChunkKey far_key{0, 0};   // centre (-960, -960)
    struct Case {
        const char* what;
        float since_repaint, since_full;
        bool crater;
        bool near_promoted, far_promoted;
        float full_after;
    };
    const Case cases[] = {
        {"calm", 10.0f, 10.0f, false, false, false, 10.0f},
        {"a crater anywhere takes the near one along", 0.0f, 10.0f, true, true, false, 10.0f},
        {"30 s without a repaint", 30.5f, 10.0f, false, true, false, 10.0f},
        {"exactly 30 s is not yet", 30.0f, 10.0f, false, false, false, 10.0f},
        {"forced after 300 s", 0.0f, 300.5f, false, true, true, 0.0f},
    };
    for (const Case& c : cases) {
        TerrainEdits edits;
        edits.repaint_later = {near_key, far_key};
        if (c.crater) edits.dirty.insert(ChunkKey{40, 3});
        RebuildTimers timers{c.since_repaint, c.since_full};
        promote_stale_chunks(edits, timers, glm::vec2(0.0f));
        EXPECT_EQ(edits.dirty.count(near_key) == 1, c.near_promoted) << c.what;
        EXPECT_EQ(edits.repaint_later.count(near_key) == 0, c.near_promoted) << c.what;
        EXPECT_EQ(edits.dirty.count(far_key) == 1, c.far_promoted) << c.what;
        EXPECT_EQ(timers.since_full_repaint, c.full_after) << c.what;
    }
    // Only stale chunks near the viewer go early; a far viewer leaves both waiting.
    TerrainEdits edits;
    edits.repaint_later = {near_key, far_key};
    RebuildTimers timers{31.0f, 0.0f};
    promote_stale_chunks(edits, timers, glm::vec2(-960.0f, -300.0f));
    EXPECT_EQ(edits.dirty, (ChunkSet{far_key}));
}

TEST(TerrainRebuild, ACraterIsRedrawnAndReshapedTheSameFrame) {
    ChunkApp app;
    app.insert_resource(grid_layout(129, 129, hills));
    app.add_systems(eng::Update, eng::systems<apply_deformations, rebuild_dirty_chunks>().chain());
    eng::Entity chunks[2][2], colliders[2][2];
    for (std::uint64_t cz = 0; cz < 2; ++cz) {
        for (std::uint64_t cx = 0; cx < 2; ++cx) {
            chunks[cz][cx] = app.add_chunk(cx, cz, cx + cz);
            const auto* layout = app.world().resource<worldgen::IslandLayout>();
            colliders[cz][cx] = app.world().spawn(chunk_heightfield(*layout, cx, cz).value(), eng::RigidBody::Static,
                                                  TerrainColliderChunk{cx, cz});
        }
    }
    // A small ground texture with its mips, and colours not yet filled.
    eng::Image ground = eng::Image::filled(256, 256, glm::u8vec4(0, 0, 0, 255));
    ground.mip_levels = mip_level_count(256, 256);
    build_mip_chain(ground);
    const eng::Handle<eng::Image> image = app.world().resource_mut<eng::Assets<eng::Image>>()->add(ground);
    app.insert_resource(GroundTexture{image});
    app.insert_resource(GroundColours{std::vector<glm::u8vec4>(129 * 129, glm::u8vec4(0))});
    app.update();
    const auto meshes_before = app.chunk(chunks[0][1]).meshes;
    const auto untouched = app.chunk(chunks[1][1]).meshes;
    const auto* collider_before = app.world().get<eng::Collider>(colliders[0][1])->data().get();
    const auto* collider_untouched = app.world().get<eng::Collider>(colliders[1][1])->data().get();

    // Inside chunk (1, 0), well away from its neighbours.
    const glm::vec2 at = chunk_centre(1, 0);
    app.world().write_message(DeformTerrain{{at.x, 0.0f, at.y}, 6.0f, 2.0f});
    app.update();

    const TerrainChunk& dug = app.chunk(chunks[0][1]);
    for (std::size_t level = 0; level < 4; ++level) EXPECT_NE(dug.meshes[level], meshes_before[level]);
    EXPECT_EQ(dug.lod, 1u);
    EXPECT_EQ(app.shown(chunks[0][1]).mesh, dug.meshes[1]) << "the level shown stays";
    const eng::Mesh* fine = app.world().resource<eng::Assets<eng::Mesh>>()->get(dug.meshes[0]);
    ASSERT_NE(fine, nullptr);
    EXPECT_NEAR(fine->positions[32 * 65 + 32].y, hills(96, 32) - 2.0f, 1e-4f) << "the crater's floor";
    EXPECT_EQ(app.chunk(chunks[1][1]).meshes, untouched);
    EXPECT_NE(app.world().get<eng::Collider>(colliders[0][1])->data().get(), collider_before);
    EXPECT_EQ(app.world().get<eng::Collider>(colliders[1][1])->data().get(), collider_untouched);
    EXPECT_TRUE(app.edits().dirty.empty());
    ASSERT_EQ(app.edits().craters.size(), 1u);
    // The chunk's texture block is repainted and named for upload; its vertex colours refilled.
    const worldgen::IslandLayout& now = *app.world().resource<worldgen::IslandLayout>();
    const eng::Image* painted = app.world().resource<eng::Assets<eng::Image>>()->get(image);
    EXPECT_EQ(painted->changed_regions, (std::vector<eng::ImageRegion>{{128, 0, 128, 128}}));
    const std::vector<glm::u8vec4>& colours = app.world().resource<GroundColours>()->colours;
    EXPECT_EQ(colours[32 * 129 + 96], encode_texel(cell_colour(now, 96, 32)));
    EXPECT_EQ(colours[32 * 129 + 20], glm::u8vec4(0)) << "another chunk's colours stay";

    // A chunk both dirty and reshaped is rebuilt once: four new meshes, not eight.
    const std::size_t stored = app.world().resource<eng::Assets<eng::Mesh>>()->len();
    app.edits().dirty.insert(ChunkKey{0, 0});
    app.edits().reshaped.insert(ChunkKey{0, 0});
    app.update();
    EXPECT_EQ(app.world().resource<eng::Assets<eng::Mesh>>()->len(), stored + 4);
    EXPECT_TRUE(app.edits().reshaped.empty());

    // Reshaped only: colours, meshes and collider, but the texture is left alone.
    app.world().resource_mut<eng::Assets<eng::Image>>()->get_mut(image)->changed_regions.clear();
    app.edits().reshaped.insert(ChunkKey{1, 1});
    app.update();
    EXPECT_TRUE(app.world().resource<eng::Assets<eng::Image>>()->get(image)->changed_regions.empty());
    EXPECT_NE(app.world().resource<GroundColours>()->colours[100 * 129 + 100], glm::u8vec4(0));
    EXPECT_NE(app.chunk(chunks[1][1]).meshes, untouched);
}

// After the ground texture dropped its pixels on upload, a crater still rebuilds its chunk
// and sends its block as patches, the pixels staying gone.
TEST(TerrainRebuild, ACraterAfterTheTexturesPixelsWentIsStillRedrawn) {
    ChunkApp app;
    app.insert_resource(grid_layout(129, 129, hills));
    app.add_systems(eng::Update, eng::systems<apply_deformations, rebuild_dirty_chunks>().chain());
    const eng::Entity chunk = app.add_chunk(1, 0, 0);
    eng::Image ground = eng::Image::filled(256, 256, glm::u8vec4(0, 0, 0, 255));
    build_mip_chain(ground);
    ASSERT_EQ(ground.mip_levels, 9u);
    eng::Image top = top_levels_of(ground);
    ground.cpu_copy = eng::CpuCopy::DropAfterUpload;
    std::vector<std::uint8_t>().swap(ground.data);  // as the renderer leaves it
    const eng::Handle<eng::Image> image = app.world().resource_mut<eng::Assets<eng::Image>>()->add(ground);
    app.insert_resource(GroundTexture{image, std::move(top)});
    app.update();
    const auto meshes_before = app.chunk(chunk).meshes;

    const glm::vec2 at = chunk_centre(1, 0);
    app.world().write_message(DeformTerrain{{at.x, 0.0f, at.y}, 6.0f, 2.0f});
    app.update();

    EXPECT_NE(app.chunk(chunk).meshes[0], meshes_before[0]);
    const eng::Mesh* fine = app.world().resource<eng::Assets<eng::Mesh>>()->get(app.chunk(chunk).meshes[0]);
    ASSERT_NE(fine, nullptr);
    EXPECT_NEAR(fine->positions[32 * 65 + 32].y, hills(96, 32) - 2.0f, 1e-4f);
    const eng::Image* painted = app.world().resource<eng::Assets<eng::Image>>()->get(image);
    EXPECT_TRUE(painted->data.empty());
    EXPECT_TRUE(painted->changed_regions.empty());
    ASSERT_EQ(painted->patches.size(), 9u) << "the block's 8 levels and the one above them";
    EXPECT_EQ(painted->patches[0].level, 0u);
    EXPECT_EQ(painted->patches[0].region, (eng::ImageRegion{128, 0, 128, 128}));
    EXPECT_EQ(painted->patches[8].level, 8u);
    EXPECT_EQ(painted->patches[8].region, (eng::ImageRegion{0, 0, 1, 1}));
    // The block's texels are the painted ground's, not the blank's.
    const worldgen::IslandLayout& now = *app.world().resource<worldgen::IslandLayout>();
    const std::vector<std::uint8_t>& bytes = painted->patches[0].bytes;
    const glm::u8vec4 want = encode_texel(texel_colour(now, 128.5f - 1024.0f, 0.5f - 1024.0f));
    EXPECT_EQ(glm::u8vec4(bytes[0], bytes[1], bytes[2], bytes[3]), want);
}

TEST(TerrainRebuild, StaleTexturesWaitTheirTurnAcrossFrames) {
    ChunkApp app(std::chrono::seconds(100));
    app.insert_resource(grid_layout(129, 129, hills));
    app.add_systems(eng::Update, eng::systems<rebuild_dirty_chunks>());
    app.update();
    // No camera: distances count from the origin, so (8, 8) is near and (0, 0) far.
    app.edits().repaint_later = {ChunkKey{8, 8}, ChunkKey{0, 0}};
    app.update();  // 100 s since the last repaint: the near one goes
    EXPECT_EQ(app.edits().repaint_later, (ChunkSet{ChunkKey{0, 0}}));
    app.update();
    EXPECT_EQ(app.edits().repaint_later.size(), 1u);
    app.update();  // past 300 s since start: everything, by force
    EXPECT_TRUE(app.edits().repaint_later.empty());
    EXPECT_TRUE(app.edits().dirty.empty());
}

// ---- colliders -------------------------------------------------------------------------

namespace {

eng::BodyId add_chunk_body(eng::PhysicsWorld& pw, const worldgen::IslandLayout& layout, std::uint64_t cx,
                           std::uint64_t cz) {
    eng::Expected<eng::Collider> field = chunk_heightfield(layout, cx, cz);
    EXPECT_TRUE(field.ok()) << field.error();
    eng::BodyDesc desc;
    desc.kind = eng::RigidBody::Static;
    desc.collider = field.value();
    const glm::vec2 c = chunk_centre(cx, cz);
    desc.position = {c.x, 0.0f, c.y};
    return pw.add_body(eng::Entity{static_cast<std::uint32_t>(1 + cx + 64 * cz), 0}, desc);
}

std::optional<float> ground_under(const eng::PhysicsWorld& pw, float x, float z) {
    const auto hit = pw.raycast({x, 500.0f, z}, {0, -1, 0}, 1000.0f);
    if (!hit) return std::nullopt;
    return hit->point.y;
}

}  // namespace

TEST(TerrainColliders, RaysMeetTheGroundWhereHeightAtSaysAtEveryCorner) {
    const worldgen::IslandLayout layout = grid_layout(129, 129, hills);
    eng::PhysicsWorld pw;
    // The neighbours too: a ray exactly on a field's far border is theirs to answer.
    for (std::uint64_t cz = 0; cz < 2; ++cz)
        for (std::uint64_t cx = 0; cx < 2; ++cx) ASSERT_TRUE(add_chunk_body(pw, layout, cx, cz).valid());
    const glm::vec3 corner = chunk_corner(0, 0);
    for (int r = 0; r <= 64; ++r) {
        for (int c = 0; c <= 64; ++c) {
            const float x = corner.x + 2.0f * c, z = corner.z + 2.0f * r;
            const auto y = ground_under(pw, x, z);
            ASSERT_TRUE(y) << c << "," << r;
            ASSERT_NEAR(*y, worldgen::height_at(layout, x, z), 1e-3f) << c << "," << r;
            if (c == 64 || r == 64) continue;
            // Either side of the cell's diagonal.
            for (const glm::vec2 in : {glm::vec2(0.5f, 0.6f), glm::vec2(1.5f, 1.3f)}) {
                const auto y_in = ground_under(pw, x + in.x, z + in.y);
                ASSERT_TRUE(y_in);
                ASSERT_NEAR(*y_in, worldgen::height_at(layout, x + in.x, z + in.y), 1e-3f) << c << "," << r;
            }
        }
    }
}

TEST(TerrainColliders, TunnelsOpenTheHillsideAbovePortalAndBore) {
    // A flat hill 30 m high; chunk (1, 1) spans x and z -896 .. -768.
    const worldgen::IslandLayout hill = grid_layout(129, 129, [](std::size_t, std::size_t) { return 30.0f; });
    const auto with_tunnel = [&](glm::vec3 s, glm::vec3 e) {
        worldgen::IslandLayout l = hill;
        l.tunnels.push_back(worldgen::Tunnel{s, e, 4.0f, 6.0f});
        return l;
    };
    const auto removed = [](const std::vector<bool>& h) { return std::count(h.begin(), h.end(), true); };

    const worldgen::IslandLayout bored = with_tunnel({-900, 2, -832}, {-760, 2, -832});
    const std::vector<bool> holes = tunnel_holes(bored, 1, 1);
    // Cell centres within 5.5 m of the axis: rows whose centre z is -837 .. -827 (6 rows), every column.
    EXPECT_EQ(removed(holes), 64 * 6);
    EXPECT_TRUE(holes[32 * 64 + 10]);
    EXPECT_FALSE(holes[20 * 64 + 10]);
    EXPECT_EQ(removed(tunnel_holes(bored, 0, 0)), 0) << "a chunk far from every tunnel";

    eng::PhysicsWorld pw;
    add_chunk_body(pw, bored, 1, 1);
    EXPECT_FALSE(ground_under(pw, -830.0f, -832.0f)) << "the ray falls into the tunnel";
    ASSERT_TRUE(ground_under(pw, -830.0f, -800.0f));
    EXPECT_NEAR(*ground_under(pw, -830.0f, -800.0f), 30.0f, 1e-3f);

    // A floor above the ground opens nothing; a tunnel of no length opens a disc at its start.
    EXPECT_EQ(removed(tunnel_holes(with_tunnel({-900, 40, -832}, {-760, 40, -832}), 1, 1)), 0);
    const std::vector<bool> disc = tunnel_holes(with_tunnel({-831, 2, -831}, {-831, 9, -831}), 1, 1);
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            const float x = 2.0f * (64 + c) - 1023.0f, z = 2.0f * (64 + r) - 1023.0f;
            EXPECT_EQ(disc[r * 64 + c], std::hypot(x + 831.0f, z + 831.0f) < 5.5f) << c << "," << r;
        }
    }
}

TEST(TerrainColliders, ChunkColliderAndWorldEdgeEntities) {
    eng::App app;
    worldgen::IslandLayout layout = grid_layout(129, 129, hills);
    app.insert_resource(layout);
    worldgen::IslandLayout world_size;  // the walls read only the grid's size
    world_size.grid_width = worldgen::world_columns;
    world_size.grid_rows = 1025;
    app.add_systems(eng::Startup, eng::system("spawn", [&](eng::Commands commands, eng::Res<worldgen::IslandLayout> l) {
                        spawn_chunk_collider(commands, 1, 0, chunk_heightfield(*l, 1, 0).value());
                        spawn_world_edges(commands, world_size);
                    }));
    app.update();

    auto q = app.world().query<const eng::Name&, const eng::Transform&, const eng::Collider&, const eng::RigidBody&>();
    std::vector<std::pair<glm::vec3, float>> walls;
    int terrain = 0;
    q.each([&](const eng::Name& n, const eng::Transform& t, const eng::Collider& c, const eng::RigidBody& kind) {
        EXPECT_EQ(kind, eng::RigidBody::Static);
        if (n.text == "WorldEdge") walls.emplace_back(t.translation, c.volume());
        if (n.text == "TerrainCollider") {
            ++terrain;
            EXPECT_EQ(t.translation, glm::vec3(-832.0f, 0.0f, -960.0f));
            EXPECT_EQ(c.kind(), eng::ColliderKind::Heightfield);
        }
    });
    EXPECT_EQ(terrain, 1);
    const float across = 8.0f * 1200.0f * 2068.0f, along = 8.0f * 1200.0f * 8212.0f;
    const std::vector<std::pair<glm::vec3, float>> expected{
        {{7172, 0, 0}, across}, {{-1028, 0, 0}, across}, {{3072, 0, 1028}, along}, {{3072, 0, -1028}, along}};
    ASSERT_EQ(walls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(walls[i].first, expected[i].first) << i;
        EXPECT_NEAR(walls[i].second, expected[i].second, expected[i].second * 1e-6f) << i;
    }

    auto chunk_q = app.world().query<const TerrainColliderChunk&, const eng::Friction&>();
    ASSERT_EQ(chunk_q.count(), 1u);
    chunk_q.each([](const TerrainColliderChunk& k, const eng::Friction& f) {
        EXPECT_EQ(k.cx, 1u);
        EXPECT_EQ(k.cz, 0u);
        EXPECT_EQ(f.coefficient, 0.9f);
    });
}

TEST(TerrainColliders, ARebuiltChunkStaysWhereItsGroundIs) {
    // Through the physics plugin: the new field replaces the old body's shape in place,
    // however far the crater moved the chunk's height range.
    test::HeadlessApp app(eng::Duration(15'625'000));
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<TerrainEdits>();
    app.add_message<DeformTerrain>();
    app.insert_resource(grid_layout(129, 129, hills));
    app.add_systems(eng::Update, eng::systems<apply_deformations, rebuild_dirty_chunks>().chain());
    app.add_systems(eng::Startup, eng::system("spawn", [](eng::Commands commands, eng::Res<worldgen::IslandLayout> l) {
                        spawn_chunk_collider(commands, 1, 0, chunk_heightfield(*l, 1, 0).value());
                    }));
    app.update();
    app.update();
    const glm::vec2 at = chunk_centre(1, 0) + glm::vec2(10.0f, -20.0f);
    const auto ground = [&](float x, float z) -> std::optional<float> {
        const auto hit = app.world().resource<eng::PhysicsWorld>()->raycast({x, 500, z}, {0, -1, 0}, 1000.0f);
        if (!hit) return std::nullopt;
        return hit->point.y;
    };
    ASSERT_TRUE(ground(at.x, at.y));
    EXPECT_NEAR(*ground(at.x, at.y), hills(101, 22), 1e-3f);
    app.world().write_message(DeformTerrain{{at.x, 0.0f, at.y}, 10.0f, 40.0f});
    app.update();
    app.update();
    const worldgen::IslandLayout& dug = *app.world().resource<worldgen::IslandLayout>();
    for (const glm::vec2 p : {at, at + glm::vec2(5.0f, 3.0f), chunk_centre(1, 0) - glm::vec2(50.0f)}) {
        ASSERT_TRUE(ground(p.x, p.y));
        EXPECT_NEAR(*ground(p.x, p.y), worldgen::height_at(dug, p.x, p.y), 1e-3f);
    }
    EXPECT_NEAR(*ground(at.x, at.y), hills(101, 22) - 40.0f, 1e-3f);
}
