// Voxel body figures on the largest grids the towns build: the big city's tallest
// skyscraper (34 × 214 × 34) and the tallest generic tower (40 × 50 × 40).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "engine/ecs.h"
#include "voxel/voxel.h"

namespace {

using voxel::VoxelGrid;

// The tallest grid the generator makes for the lot among the first few hundred lot states.
VoxelGrid tallest(worldgen::BuildingKind kind, float size, std::uint8_t culture) {
    worldgen::Lot lot;
    lot.size = {size, size};
    lot.kind = kind;
    VoxelGrid best;
    for (std::uint64_t i = 0; i < 400; ++i) {
        SplitMix64 rng = voxel::lot_stream(i, 1337);
        VoxelGrid g = voxel::plan_lot_building(lot, culture, rng).grid;
        if (g.sy > best.sy) best = std::move(g);
    }
    return best;
}

VoxelGrid skyscraper() { return tallest(worldgen::BuildingKind::Tower, 40.0f, 5); }
VoxelGrid tower() { return tallest(worldgen::BuildingKind::Tower, 40.0f, 0); }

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
        cut = {2, 100, 3};  // the second tier's side wall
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
