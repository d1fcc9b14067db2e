// The sound bank as start-up builds it: all 69 variants rendered, finished, encoded and
// added to a fresh store. Wall time is the start-up cost; cpu_sum_ms is every worker's time
// together; bank_MiB is what the store keeps of it (decoded samples).
#include <benchmark/benchmark.h>

#include <ctime>

#include "audio/bank.h"
#include "engine/jobs.h"

namespace {

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double bank_mib(const audio::SfxMap& map, const audio::SoundAssets& assets) {
    double bytes = 0;
    for (const auto& [id, handles] : map)
        for (const audio::SoundHandle& h : handles)
        {
            const eng::audio::Sound& s = *assets.get(h)->sound;
            bytes += static_cast<double>(s.samples.capacity() * sizeof(float) + s.pcm16.capacity() * sizeof(std::int16_t));
        }
    return bytes / (1024.0 * 1024.0);
}

// Argument: worker threads, 0 for every processor as the game uses.
void BM_SfxBank(benchmark::State& state) {
    const std::size_t workers = state.range(0) == 0 ? eng::machine_worker_count() : static_cast<std::size_t>(state.range(0));
    double cpu = 0, mib = 0;
    for (auto _ : state) {
        audio::SoundAssets assets;
        const double before = process_cpu_ms();
        const audio::SfxMap map = audio::build_sfx_map(assets, workers);
        cpu += process_cpu_ms() - before;
        state.PauseTiming();
        mib = bank_mib(map, assets);
        state.ResumeTiming();
    }
    state.counters["workers"] = static_cast<double>(workers);
    state.counters["cpu_sum_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["bank_MiB"] = mib;
}
BENCHMARK(BM_SfxBank)->Arg(1)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
