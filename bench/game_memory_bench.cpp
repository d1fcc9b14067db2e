// The memory the whole game keeps once play begins: the game as main() builds it, in a real
// window (under Xvfb, Mesa's software GL keeps every GPU buffer and texture in this
// process), run until the world of seed 1337 is built, drawn once and tidied. Run alone
// (--benchmark_filter), resident_MiB is what the game itself shows; growth_MiB leaves out
// what the benchmark program held before.
#include <benchmark/benchmark.h>

#include "common/common.h"
#include "engine/app.h"
#include "engine/os.h"
#include "engine/render.h"
#include "entry/entry.h"

#include <memory>
#include <optional>

namespace {

// Frames before giving up: the loading screen takes four and then waits for the sound bank,
// play one more.
constexpr int kFrameLimit = 20000;

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void BM_GameResidentAtPlaying(benchmark::State& state) {
    std::optional<eng::os::MemoryUse> before, at_play;
    bool drawn = true;
    for (auto _ : state) {
        before = eng::os::memory_use();
        auto app = std::make_unique<eng::App>();
        entry::build_game(*app);
        for (int frame = 0; frame < kFrameLimit && !app->exit_requested(); ++frame) {
            app->update();
            const auto* s = app->world().resource<eng::State<common::AppState>>();
            if (s && s->get() == common::AppState::Playing) break;
        }
        drawn = eng::app_renderer(app->world()) != nullptr;
        at_play = eng::os::memory_use();
    }
    if (!drawn) {
        state.SkipWithError("no window with OpenGL 3.3: the figure would leave out the GPU's copies");
        return;
    }
    if (!before || !at_play) {
        state.SkipWithError("this system does not report resident memory");
        return;
    }
    state.counters["resident_MiB"] = mib(at_play->resident);
    state.counters["growth_MiB"] = mib(at_play->resident) - mib(before->resident);
    state.counters["peak_MiB"] = mib(at_play->peak);
}
BENCHMARK(BM_GameResidentAtPlaying)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
