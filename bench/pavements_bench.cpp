// The pavements, kerbs and road colliders of seed 1337, the world built once.
#include "seed_world.h"
#include "terrain/pavements.h"
#include "terrain/road_extras.h"
#include "worldgen/worldgen.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// build_pavements and build_verges, with each one's share as a counter.
void BM_PavementsBuild(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const terrain::RoadSegmentIndex index = terrain::road_segment_index(layout.roads);
    double pavements = 0.0, verges = 0.0;
    std::size_t vertices = 0, colliders = 0;
    for (auto _ : state) {
        meshgen::MeshBuilder roads;
        auto t = std::chrono::steady_clock::now();
        terrain::PavementOutput out = terrain::build_pavements(layout, index, roads);
        pavements += seconds_since(t);
        t = std::chrono::steady_clock::now();
        terrain::VergeOutput kerbs = terrain::build_verges(layout, index);
        verges += seconds_since(t);
        vertices = out.pavement.positions.size() + roads.positions.size() + kerbs.kerbs.positions.size();
        colliders = out.colliders.size() + kerbs.colliders.size();
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(kerbs);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ms_pavements"] = pavements * 1000.0 / runs;
    state.counters["ms_verges"] = verges * 1000.0 / runs;
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["colliders"] = static_cast<double>(colliders);
}
BENCHMARK(BM_PavementsBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The turning circles and footprint markings, and one collider per road.
void BM_PavementsRoadColliders(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    double markings = 0.0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        meshgen::MeshBuilder roads;
        terrain::add_turning_circles(roads, layout);
        terrain::add_footprint_markings(roads, layout);
        markings += seconds_since(t);
        std::size_t built = 0;
        for (const worldgen::Road& road : layout.roads) built += terrain::road_collider(road).has_value();
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(roads);
    }
    state.counters["ms_markings"] = markings * 1000.0 / static_cast<double>(state.iterations());
    state.counters["roads"] = static_cast<double>(layout.roads.size());
}
BENCHMARK(BM_PavementsRoadColliders)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
