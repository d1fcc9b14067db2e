// The memory the whole game keeps once play begins, as a player starts it: the game as main()
// builds it, in its real window at the game's own size (under Xvfb, Mesa's software GL keeps
// every GPU buffer and texture in this process), through the loading screen to the title.
// resident_MiB and peak_MiB are the figures the game itself logs at the start of play, read
// from its own line; playing_MiB is what it holds once the player has left the title and
// played a few seconds, measured the same way. Run alone (--benchmark_filter): the figures
// are the whole process's.
#include <benchmark/benchmark.h>

#include "engine/app.h"
#include "engine/log.h"
#include "engine/os.h"
#include "engine/render.h"
#include "entry/entry.h"
#include "game_drive.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kPlayFrames = 300;  // after the title, at the game's own pace

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct Logged {
    bool found = false;
    double resident = 0.0, peak = 0.0;  // MiB
};

// The game's own line: "[memory] resident N MiB at the start of play (peak M MiB)".
Logged logged_memory(const eng::LogCapture& log) {
    for (const eng::LogRecord& r : log.records()) {
        unsigned long resident = 0, peak = 0;
        if (std::sscanf(r.text.c_str(), "[memory] resident %lu MiB at the start of play (peak %lu MiB)", &resident,
                        &peak) == 2)
            return Logged{true, double(resident), double(peak)};
    }
    return {};
}

void BM_GameResidentAtPlaying(benchmark::State& state) {
    Logged at_play;
    std::optional<eng::os::MemoryUse> playing;
    bool drawn = true;
    for (auto _ : state) {
        game_drive::fresh_saves("game_memory_saves");
        eng::LogCapture log;
        auto app = std::make_unique<eng::App>();
        entry::build_game(*app);
        // The frame that enters play logs the line, after its drawing.
        if (!game_drive::load_until_playing(*app)) {
            state.SkipWithError("the game never reached play");
            return;
        }
        drawn = eng::app_renderer(app->world()) != nullptr;
        at_play = logged_memory(log);
        game_drive::leave_title(*app);
        for (int i = 0; i < kPlayFrames && !app->exit_requested(); ++i) app->update();
        eng::os::return_free_memory();
        playing = eng::os::memory_use();
    }
    if (!drawn) {
        state.SkipWithError("no window with OpenGL 3.3: the figure would leave out the GPU's copies");
        return;
    }
    if (!at_play.found || !playing) {
        state.SkipWithError("this system does not report resident memory");
        return;
    }
    state.counters["resident_MiB"] = at_play.resident;
    state.counters["peak_MiB"] = at_play.peak;
    state.counters["playing_MiB"] = mib(playing->resident);
}
BENCHMARK(BM_GameResidentAtPlaying)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
