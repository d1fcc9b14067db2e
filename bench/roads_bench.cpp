#include "seed_world.h"
#include "terrain/roads.h"
#include "worldgen/worldgen.h"

#include <benchmark/benchmark.h>

namespace {

// Every road's carriageway and markings for seed 1337 into one builder, the segment
// index included: the road part of the terrain set-up, on one thread.
void BM_RoadsBuild(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const terrain::RoadSegmentIndex index = terrain::road_segment_index(world.roads);
        meshgen::MeshBuilder builder;
        for (std::size_t i = 0; i < world.roads.size(); ++i)
            terrain::add_road_and_markings(builder, world.roads[i], i, world, index);
        vertices = builder.positions.size();
        benchmark::DoNotOptimize(builder);
    }
    state.counters["roads"] = static_cast<double>(world.roads.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_RoadsBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
