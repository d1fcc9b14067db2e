// The four region pictures painted as play starts, for the world of seed 1337: their wall
// time on every core, and what they keep (nothing but their pixels).
#include <benchmark/benchmark.h>

#include <array>

#include "engine/render.h"
#include "hud/hud.h"
#include "seed_world.h"
#include "worldgen/worldgen.h"

namespace {

void BM_RegionMaps(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    double kept = 0.0;
    for (auto _ : state) {
        std::array<eng::Image, 4> pictures = hud::paint_region_maps(world);
        kept = 0.0;
        for (const eng::Image& p : pictures) kept += double(p.data.capacity());
        benchmark::DoNotOptimize(pictures);
    }
    state.counters["kept_MiB"] = kept / (1024.0 * 1024.0);
}
BENCHMARK(BM_RegionMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
