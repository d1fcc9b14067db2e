// The sound bank as start-up builds it: every variant, loop, station and stem rendered,
// finished, encoded and added to a fresh store. Wall time is the start-up cost; cpu_sum_ms is
// every worker's time together; bank_MiB is what the store keeps of it (16-bit samples), and
// the resident figures are the process's own around one build: peak_growth_MiB is the most
// held during the build above what was held before it.
#include <benchmark/benchmark.h>

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "audio/bank.h"
#include "audio/stations.h"
#include "engine/jobs.h"
#include "engine/os.h"

namespace {

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

double sound_bytes(const eng::audio::AudioSource& source) {
    const eng::audio::Sound& s = *source.sound;
    return static_cast<double>(s.samples.capacity() * sizeof(float) + s.pcm16.capacity() * sizeof(std::int16_t));
}

double bank_mib(const audio::SfxBank& bank, const audio::SoundAssets& assets) {
    double bytes = 0;
    for (const auto& [id, handles] : bank.sfx)
        for (const audio::SoundHandle& h : handles) bytes += sound_bytes(*assets.get(h));
    for (std::size_t k = 0; k < audio::kLoopCount; ++k)
        if (k != audio::kAmbientLoopCount) bytes += sound_bytes(*assets.get(bank.loops[k]));  // slot 7 is a station
    for (const audio::SoundHandle& h : bank.stations) bytes += sound_bytes(*assets.get(h));
    return mib(bytes);
}

// Argument: worker threads, 0 for every processor as the game uses.
void BM_SfxBank(benchmark::State& state) {
    const std::size_t workers = state.range(0) == 0 ? eng::machine_worker_count() : static_cast<std::size_t>(state.range(0));
    double cpu = 0, kept = 0;
    bool peak_reset = false;
    std::optional<eng::os::MemoryUse> before, after;
    for (auto _ : state) {
        eng::os::return_free_memory();
        peak_reset = eng::os::reset_peak_memory();
        before = eng::os::memory_use();
        audio::SoundAssets assets;
        const double start = process_cpu_ms();
        const audio::SfxBank bank = audio::add_bank(assets, audio::make_bank_parts(workers));
        cpu += process_cpu_ms() - start;
        state.PauseTiming();
        kept = bank_mib(bank, assets);
        eng::os::return_free_memory();
        after = eng::os::memory_use();
        state.ResumeTiming();
    }
    state.counters["workers"] = static_cast<double>(workers);
    state.counters["cpu_sum_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["bank_MiB"] = kept;
    if (before && after) {
        state.counters["resident_growth_MiB"] = mib(static_cast<double>(after->resident) - static_cast<double>(before->resident));
        state.counters["peak_MiB"] = mib(static_cast<double>(after->peak));
        // Without the reset the peak may be an earlier benchmark's.
        if (peak_reset)
            state.counters["peak_growth_MiB"] =
                mib(static_cast<double>(after->peak) - static_cast<double>(before->resident));
    }
}
BENCHMARK(BM_SfxBank)->Arg(1)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The five stations from their rendered songs: levelled, repeated, faded, joined and encoded.
void BM_StationAssembly(benchmark::State& state) {
    std::vector<std::vector<std::vector<float>>> rendered;
    for (const audio::StationDef& station : audio::STATION_SONGS) {
        rendered.emplace_back();
        for (const audio::StationSong& song : station.songs) rendered.back().push_back(song.render());
    }
    std::size_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<std::vector<float>>> songs = rendered;
        state.ResumeTiming();
        samples = 0;
        for (std::size_t k = 0; k < songs.size(); ++k) {
            audio::StationLoop loop = audio::assemble_station(std::move(songs[k]));
            samples += loop.samples.size();
            benchmark::DoNotOptimize(audio::encode_source(std::move(loop.samples), audio::kStationRate));
        }
    }
    state.counters["station_samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_StationAssembly)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
