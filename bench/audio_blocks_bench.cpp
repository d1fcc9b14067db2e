// The synthesis blocks on one core, as the generators use them: items are samples (steps
// of the string for the pluck).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/blocks.h"
#include "audio/wav.h"

namespace {

constexpr std::size_t kLen = 1 << 16;

std::vector<float> test_tone() {
    std::vector<float> buf(kLen);
    audio::Rng32 rng{12345};
    for (std::size_t i = 0; i < kLen; ++i) buf[i] = 0.6f * std::sin(static_cast<float>(i) * 0.031f) + 0.2f * rng.noise();
    return buf;
}

// The commonest inner loop of the recipes: a draw, its noise value and a one-pole low-pass.
void BM_SynthKernel_noise_one_pole(benchmark::State& state) {
    std::vector<float> buf(kLen);
    audio::Rng32 rng{7};
    audio::OnePole lp{audio::one_pole_coeff(1200.0f)};
    for (auto _ : state) {
        for (float& x : buf) x = lp(rng.noise());
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLen));
}
BENCHMARK(BM_SynthKernel_noise_one_pole)->Name("BM_SynthKernel/noise_one_pole");

void BM_SynthKernel_finish_oneshot(benchmark::State& state) {
    const std::vector<float> tone = test_tone();
    std::vector<float> buf;
    for (auto _ : state) {
        state.PauseTiming();
        buf = tone;
        state.ResumeTiming();
        audio::finish_oneshot(buf, 4000.0f, 0.8f);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLen));
}
BENCHMARK(BM_SynthKernel_finish_oneshot)->Name("BM_SynthKernel/finish_oneshot");

// One second of a low string: its delay line turns over about a hundred times.
void BM_SynthKernel_pluck(benchmark::State& state) {
    std::size_t steps = 0;
    for (auto _ : state) {
        const std::vector<float> s = audio::pluck(220.0f, 1.0f, 0.6f, 3);
        steps += s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
}
BENCHMARK(BM_SynthKernel_pluck)->Name("BM_SynthKernel/pluck");

// Past full scale now and then, so the clamps are taken too.
void BM_SynthKernel_encode_wav(benchmark::State& state) {
    std::vector<float> buf = test_tone();
    for (float& x : buf) x *= 1.4f;
    for (auto _ : state) {
        const std::vector<std::uint8_t> wav = audio::encode_wav(buf, 44100);
        benchmark::DoNotOptimize(wav.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLen));
}
BENCHMARK(BM_SynthKernel_encode_wav)->Name("BM_SynthKernel/encode_wav");

void BM_SynthKernel_scale_to_peak(benchmark::State& state) {
    std::vector<float> buf = test_tone();
    for (auto _ : state) {
        audio::scale_to_peak(buf, 0.7f);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLen));
}
BENCHMARK(BM_SynthKernel_scale_to_peak)->Name("BM_SynthKernel/scale_to_peak");

}  // namespace
