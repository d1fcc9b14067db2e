#pragma once
// A whole app's frame for each iteration, after a few to settle, with the heap allocations the
// frames make reported per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "allocations.h"
#include "engine/app.h"

namespace bench {

inline void play_frames(benchmark::State& state, eng::App& app, int settle) {
    for (int i = 0; i < settle; ++i) app.update();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
}

}  // namespace bench
