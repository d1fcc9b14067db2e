// The long loops of the bank, each rendered whole. Items are samples, so the figures read as
// time per sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/loops.h"

namespace {

void BM_AudioLoop(benchmark::State& state, std::vector<float> (*render)()) {
    std::size_t n = 0;
    for (auto _ : state) {
        std::vector<float> loop = render();
        n = loop.size();
        benchmark::DoNotOptimize(loop.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK_CAPTURE(BM_AudioLoop, engine, audio::render_engine_loop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioLoop, hum, audio::render_hum_loop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioLoop, waltz, audio::render_waltz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioLoop, piano_song, audio::render_piano_song)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioLoop, brass_band, audio::render_brass_band)->Unit(benchmark::kMillisecond);

// All five stems come out of one pass.
void BM_AudioLoopStems(benchmark::State& state) {
    for (auto _ : state) {
        audio::MusicStems stems = audio::render_music_stems();
        benchmark::DoNotOptimize(stems[0].data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * audio::kStemSamples * audio::kStemCount));
}
BENCHMARK(BM_AudioLoopStems)->Unit(benchmark::kMillisecond);

}  // namespace
