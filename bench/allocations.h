#pragma once
// The benchmark program counts every heap allocation it makes and the bytes asked for (the
// replaced operator new lives in ecs_bench.cpp), so that figures can report allocations.
#include <cstdint>

std::uint64_t heap_allocations();
// Bytes asked for by those allocations (frees are not subtracted).
std::uint64_t heap_bytes();
