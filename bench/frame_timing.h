#pragma once
// One frame of a pass timed over and over: the messages turned as the app would, a second of
// warm-up, then each run timed alone with its allocations counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "allocations.h"
#include "engine/app.h"

namespace bench {

template <typename... M>
void turn_messages(eng::World& w) {
    (w.resource_mut<eng::Messages<M>>()->update(), ...);
}

template <typename Prepare>
void time_frames(benchmark::State& state, eng::World& w, eng::Schedule& pass, Prepare&& prepare) {
    for (int i = 0; i < 64; ++i) {
        prepare();
        pass.run(w);
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        const std::uint64_t before = heap_allocations();
        state.ResumeTiming();
        pass.run(w);
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
}

}  // namespace bench
