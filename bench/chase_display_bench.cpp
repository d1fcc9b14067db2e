// The police chip's star picture, drawn once a run when the HUD first appears: 2,304 pixels,
// each measured against the star's ten edges.
#include <benchmark/benchmark.h>

#include "chase/display.h"

namespace {

void BM_WantedStar(benchmark::State& state) {
    for (auto _ : state) {
        eng::Image star = chase::draw_wanted_star();
        benchmark::DoNotOptimize(star.data.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WantedStar)->Unit(benchmark::kMicrosecond);

}  // namespace
