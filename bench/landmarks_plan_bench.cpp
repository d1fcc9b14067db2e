// Planning every landmark site of seed 1337's world, the regions included.
#include <benchmark/benchmark.h>

#include "landmarks/landmarks.h"
#include "seed_world.h"
#include "worldgen/worldgen.h"

namespace {

// The whole plan as the game runs it on entering play: the gnome spots, every stage's
// full budget of tries, the regional signs and the north's zipline. Logs two lines a run.
void BM_LandmarkPlan(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    std::size_t sites = 0;
    for (auto _ : state) {
        std::vector<landmarks::LandmarkSite> plan = landmarks::plan_sites(island, world);
        sites = plan.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["sites"] = static_cast<double>(sites);
}
BENCHMARK(BM_LandmarkPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
