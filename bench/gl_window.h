#pragma once
// The benchmarks' one hidden GL window, opened on first use and never closed: closing the
// last context would unload the driver in the middle of the run.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/window.h"

// Current on return; null, with the benchmark skipped, when there is no display.
inline eng::NativeWindow* bench_gl_window(benchmark::State& state) {
    static std::string error;
    static eng::NativeWindow* window = eng::open_hidden_gl_window({16, 16}, error).release();
    if (!window) {
        state.SkipWithError(("no display for GL: " + error).c_str());
        return nullptr;
    }
    window->make_current();
    return window;
}
