// Voxel body figures on grids like the largest the towns build: a 34 × 214 × 34 skyscraper
// (hollow tiers, a floor every four layers, every pane dark or light at random) and a
// 40 × 50 × 40 tower.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "engine/ecs.h"
#include "voxel/voxel.h"

namespace {

using voxel::VoxelGrid;

// Walls of concrete with a pane in every cell between the piers and storey lines.
void hollow_tier(VoxelGrid& g, std::int32_t inset, std::int32_t y0, std::int32_t y1, std::uint64_t& rng) {
    const std::int32_t x0 = inset, x1 = g.sx - 1 - inset, z0 = inset, z1 = g.sz - 1 - inset;
    for (std::int32_t y = y0; y <= y1; ++y) {
        if ((y - y0) % 4 == 0) {
            voxel::fill_box(g, x0, y, z0, x1, y, z1, 1);  // the floor
            continue;
        }
        for (std::int32_t z = z0; z <= z1; ++z)
            for (std::int32_t x = x0; x <= x1; ++x) {
                const bool wall_x = x == x0 || x == x1, wall_z = z == z0 || z == z1;
                if (!wall_x && !wall_z) continue;
                const bool pier = (wall_x && wall_z) || (wall_z ? x % 3 == 0 : z % 3 == 0);
                g.cells[g.index(x, y, z)] = pier ? 1 : (voxel::unit_draw(rng) < 0.5f ? 13 : 14);
            }
    }
}

VoxelGrid skyscraper() {
    VoxelGrid g = VoxelGrid::sized(34, 214, 34);
    std::uint64_t rng = 11;
    voxel::fill_box(g, 0, 0, 0, 33, 0, 33, 2);
    hollow_tier(g, 0, 1, 120, rng);
    hollow_tier(g, 3, 121, 180, rng);
    hollow_tier(g, 6, 181, 212, rng);
    voxel::fill_box(g, 6, 213, 6, 27, 213, 27, 9);
    return g;
}

VoxelGrid tower() {
    VoxelGrid g = VoxelGrid::sized(40, 50, 40);
    std::uint64_t rng = 5;
    voxel::fill_box(g, 0, 0, 0, 39, 0, 39, 2);
    hollow_tier(g, 0, 1, 48, rng);
    voxel::fill_box(g, 0, 49, 0, 39, 49, 39, 9);
    return g;
}

// A tower full of holes until its collider reaches about 3,000 boxes.
VoxelGrid battered() {
    VoxelGrid g = tower();
    std::uint64_t rng = 3;
    while (voxel::collider_boxes(g).size() < 3000)
        for (int k = 0; k < 200; ++k) g.cells[voxel::next_draw(rng) % g.cells.size()] = 0;
    return g;
}

// A world and the writers a removal needs; what the commands queue is dropped after each run.
struct Scene {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> store;
    voxel::VoxelMaterials materials = voxel::make_voxel_materials(meshes, store);
    voxel::DebrisQueue debris;
    voxel::StructureEdits edits;
    voxel::PendingBlasts blasts;
    eng::Messages<common::SpawnFx> fx;
    eng::Messages<common::GameEvent> events;
    eng::Messages<common::PlaySfx> sounds;
    eng::MessageWriter<common::SpawnFx> fx_writer{&fx};
    eng::MessageWriter<common::GameEvent> event_writer{&events};
    eng::MessageWriter<common::PlaySfx> sound_writer{&sounds};
    voxel::DamageContext ctx{commands, meshes, materials, debris, edits, blasts, fx_writer, event_writer, sound_writer};

    void reset() {
        queue.clear();
        debris.entities.clear();
        fx.clear();
        events.clear();
        sounds.clear();
        meshes.collect_garbage();  // the meshes only the dropped commands held
    }
};

voxel::VoxelBody building(VoxelGrid g) {
    voxel::VoxelBody b;
    b.grid = std::move(g);
    b.anchored = true;
    b.name = "Tower";
    b.structure_id = 0;
    b.offset = glm::vec3(-0.5f * float(b.grid.sx), -1.0f, -0.5f * float(b.grid.sz));
    return b;
}

void count_mesh(benchmark::State& state, const voxel::BodyMeshes& m) {
    static constexpr const char* kGroups[] = {"quads_main", "quads_glass13", "quads_glass14", "quads_bright"};
    std::size_t vertices = 0;
    for (std::size_t g = 0; g < m.size(); ++g) {
        state.counters[kGroups[g]] = double(m[g].indices.size() / 6);
        vertices += m[g].positions.size();
    }
    state.counters["vertices"] = double(vertices);
}

void BM_VoxelMesh(benchmark::State& state) {
    const VoxelGrid g = state.range(0) == 0 ? skyscraper() : tower();
    voxel::BodyMeshes m;
    for (auto _ : state) {
        m = voxel::mesh_voxel_body(g, 1.0f, glm::vec3(0.0f));
        benchmark::DoNotOptimize(m[0].positions.data());
    }
    count_mesh(state, m);
}
BENCHMARK(BM_VoxelMesh)->Arg(0)->Arg(1)->ArgNames({"skyscraper0_tower1"})->Unit(benchmark::kMillisecond);

// Intact skyscraper, and a battered grid of about 3,000 boxes into Bullet.
void BM_VoxelCollider(benchmark::State& state) {
    const VoxelGrid g = state.range(0) == 0 ? skyscraper() : battered();
    std::size_t boxes = voxel::collider_boxes(g).size();
    for (auto _ : state) {
        std::optional<eng::Collider> c = voxel::body_collider(g, 1.0f, glm::vec3(0.0f));
        benchmark::DoNotOptimize(c);
    }
    state.counters["boxes"] = double(boxes);
}
BENCHMARK(BM_VoxelCollider)->Arg(0)->Arg(1)->ArgNames({"skyscraper0_battered1"})->Unit(benchmark::kMillisecond);

// 0: a punched wall cell at layer 100 of the skyscraper (the search, the collider);
// 1: the last one-cell column under a block of about 70,000 cells, which falls as one chunk.
void BM_VoxelRemoveAndSplit(benchmark::State& state) {
    Scene scene;
    VoxelGrid g;
    glm::ivec3 cut;
    if (state.range(0) == 0) {
        g = skyscraper();
        cut = {0, 100, 1};
    } else {
        g = VoxelGrid::sized(34, 214, 34);
        voxel::fill_box(g, 0, 0, 0, 33, 0, 33, 2);
        voxel::fill_box(g, 17, 1, 17, 17, 150, 17, 1);
        voxel::fill_box(g, 0, 151, 0, 33, 211, 33, 1);  // 70,516 cells
        cut = {17, 1, 17};
    }
    const eng::Entity e = scene.world.spawn_empty();
    voxel::VoxelBody body = building(g);
    for (auto _ : state) {
        body.grid.cells = g.cells;
        body.removed.clear();
        body.grid.cells[body.grid.index(cut.x, cut.y, cut.z)] = 0;
        voxel::remove_and_split(scene.ctx, e, body, eng::GlobalTransform{}, glm::vec3(0.0f), glm::vec3(0.0f), &cut, 1);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["cells_falling"] = double(body.removed.size());
}
BENCHMARK(BM_VoxelRemoveAndSplit)->Arg(0)->Arg(1)->ArgNames({"punch0_last_column1"})->Unit(benchmark::kMillisecond);

// What a radius-7 blast at a tower's wall does as a hit (43 m/s of a 4,000 kg blow): the
// carve, the debris, the split and the collider; then, apart, its re-mesh.
void BM_VoxelBlast(benchmark::State& state) {
    Scene scene;
    const VoxelGrid g = tower();
    const eng::Entity e = scene.world.spawn_empty();
    voxel::VoxelBody body = building(g);
    const float speed = 43.0f, size = std::clamp(std::sqrt(4000.0f / 1500.0f), 0.4f, 3.0f);
    const glm::vec3 at{0.0f, 12.0f, -20.0f}, dir{0.0f, 0.0f, 1.0f};
    const float radius = std::clamp(std::sqrt(size) * (speed * 0.07f + 0.7f), 0.7f, 4.2f);
    std::uint64_t rng = 9;
    for (auto _ : state) {
        body.grid.cells = g.cells;
        body.removed.clear();
        std::vector<voxel::RemovedVoxel> removed = voxel::carve_segment(
            body, at - 0.3f * dir, at + std::min(speed * 0.1f * size, 5.5f) * dir, radius, speed / 12.0f * size, rng);
        voxel::crumble_into_debris(scene.ctx, e, body, eng::GlobalTransform{}, std::move(removed), dir * speed, rng);
        if (state.range(0) == 1) {
            voxel::BodyMeshes m = voxel::mesh_voxel_body(body.grid, 1.0f, body.offset);
            benchmark::DoNotOptimize(m[0].positions.data());
        }
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["removed"] = double(body.removed.size());
}
BENCHMARK(BM_VoxelBlast)->Arg(0)->Arg(1)->ArgNames({"remesh"})->Unit(benchmark::kMillisecond);

}  // namespace
