// Writing and reading a large save (about 0.4 MB): every counter set, 2,000 craters with
// the crews' values, 2,500 removed trees, 1,000 placed items and 1,000 damaged structures
// of 16 numbers. The write reports building the text and the flushed file apart.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "economy/economy.h"
#include "save/save.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct LargeSave {
    std::filesystem::path dir;
    economy::Stats stats;
    std::vector<terrain::Crater> craters;
    save::SaveState state;

    LargeSave() {
        dir = std::filesystem::path(QUILL_BENCH_SCRATCH) / ("quill_save_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        save::Context& ctx = save::reset_context(dir / "saves");
        std::uint32_t n = 1;
        // Odd fractions, so every float takes its longest shortest form.
#define BENCH_SET_COUNTER(type, name) stats.name = static_cast<type>(n++ * 7919.37);
        ECONOMY_COUNTERS(BENCH_SET_COUNTER)
#undef BENCH_SET_COUNTER
        stats.traps = {1, 2, 3, 4, 5, 6, 7, 8};
        stats.drifts = {9, 10, 11, 12};
        stats.catchphrases.assign(40, 12345);
        for (std::uint8_t k = 0; k < 29; ++k) stats.tuning[k] = {1, 2, 3, 1};
        std::vector<double> crews;
        for (int i = 0; i < 2000; ++i) {
            craters.push_back({{i * 1.37f - 900.0f, 12.3456f, i * -0.91f + 400.0f}, 3.0f + i % 7 * 0.731f, 1.2345f});
            crews.push_back(i * 0.123456789);
        }
        ctx.crater_values.publish(std::move(crews));
        ctx.settings_line.publish("settings 1 0.85 1 0 1 75 1 1 0 0 2 0 1 100 0 1 0.8 0.6 0.9 2 1\n");
        state.seed = 1337;
        state.gen = 2;
        state.stats = &stats;
        state.time = 0.4567f;
        state.player = glm::vec3(123.456f, 7.89f, -321.5f);
        state.craters = &craters;
        for (std::uint32_t i = 0; i < 2500; ++i) state.removed_trees.push_back(1'000'000 + i * 37);
        for (std::uint32_t i = 0; i < 1000; ++i) {
            state.placed.push_back({i % 8, {i * 0.731f, 4.25f, i * -1.173f}, i * 0.01f});
            save::Building b{i * 3, {}};
            for (std::uint32_t j = 0; j < 16; ++j) b.damage.push_back(i * 1000 + j * 77);
            state.damaged.push_back(std::move(b));
        }
    }
    ~LargeSave() {
        save::reset_context("saves");
        std::filesystem::remove_all(dir);
    }
};

void BM_SaveWrite(benchmark::State& state) {
    LargeSave large;
    double text_ms = 0, disk_ms = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string text = save::save_text(large.state);
        text_ms += ms_since(start);
        const auto flushed = Clock::now();
        if (!save::write_save_text(text)) state.SkipWithError("the save failed");
        disk_ms += ms_since(flushed);
        bytes = text.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["text_ms"] = text_ms / n;
    state.counters["disk_ms"] = disk_ms / n;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveParse(benchmark::State& state) {
    LargeSave large;
    if (!save::write_save(large.state)) state.SkipWithError("the save failed");
    std::size_t craters = 0;
    for (auto _ : state) {
        const std::optional<save::SaveData> read = save::parse_save();
        craters = read ? read->craters.size() : 0;
        benchmark::DoNotOptimize(read);
    }
    if (craters != 2000) state.SkipWithError("the save did not read back");
}
BENCHMARK(BM_SaveParse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
