#pragma once
// The benchmark program counts every heap allocation it makes (the replaced operator new
// lives in ecs_bench.cpp), so that frame figures can report allocations per frame.
#include <cstdint>

std::uint64_t heap_allocations();
