// The dressing pass on the seed-1337 world, the landmark meshes and the room test.
#include <benchmark/benchmark.h>

#include "culture/culture.h"
#include "engine/ecs.h"
#include "landmarks/landmarks.h"
#include "seed_world.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace {

// The whole pass with its commands applied, on one core.
void BM_CultureDecorate(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    const props::PropAssets assets;
    std::size_t meshes_made = 0;
    std::uint64_t things = 0, extras = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Commands commands(w, queue);
        const culture::Decorated d = culture::decorate_world(world, island, assets, meshes, materials, commands);
        queue.apply(w);
        meshes_made = meshes.len();
        things = d.things;
        extras = d.extras;
        benchmark::DoNotOptimize(w);
    }
    state.counters["things"] = static_cast<double>(things);
    state.counters["extras"] = static_cast<double>(extras);
    state.counters["meshes"] = static_cast<double>(meshes_made);
}
BENCHMARK(BM_CultureDecorate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LandmarkMeshes(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    eng::Assets<eng::Mesh> meshes;
    landmarks::MeshSetCache warm;
    for (const std::uint8_t kind : {0, 1, 2, 3, 7, 8}) landmarks::build_landmark_meshes(warm, kind, meshes);
    for (auto _ : state) {
        if (cached) {
            benchmark::DoNotOptimize(landmarks::build_landmark_meshes(warm, 3, meshes));
        } else {
            landmarks::MeshSetCache cache;
            eng::Assets<eng::Mesh> fresh;
            for (const std::uint8_t kind : {0, 1, 2, 3, 7, 8}) landmarks::build_landmark_meshes(cache, kind, fresh);
            benchmark::DoNotOptimize(fresh);
        }
    }
}
// 0: all six kinds built; 1: a kind from the cache.
BENCHMARK(BM_LandmarkMeshes)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LandmarkMeshes)->Arg(1)->Unit(benchmark::kNanosecond);

// 0: a spot in the sea, turned away by the ground; 1: a spot that passes every test.
void BM_SiteIsClear(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    static const landmarks::RoadGrid roads(world, 12.0f);
    glm::vec2 spot{-1000.0f, -1000.0f};
    if (state.range(0) == 1) {
        bool found = false;
        for (float z = -900.0f; z < 900.0f && !found; z += 17.0f)
            for (float x = -900.0f; x < 900.0f && !found; x += 17.0f)
                if (landmarks::site_is_clear(world, roads, {}, {}, x, z, 5.0f, 2.5f, 8.0f)) {
                    spot = {x, z};
                    found = true;
                }
        if (!found) state.SkipWithError("no clear spot on the island");
    } else {
        spot = {-1010.0f, 0.0f};
    }
    bool clear = false;
    for (auto _ : state) {
        clear = landmarks::site_is_clear(world, roads, {}, {}, spot.x, spot.y, 5.0f, 2.5f, 8.0f);
        benchmark::DoNotOptimize(clear);
    }
    if (clear != (state.range(0) == 1)) state.SkipWithError("the spot answered the other way");
}
BENCHMARK(BM_SiteIsClear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
