#pragma once
// The benchmark program counts every heap allocation it makes and the bytes asked for (the
// replaced operator new lives in allocations.cpp), so that figures can report allocations.
#include <cstdint>
#include <string>

std::uint64_t heap_allocations();
// Bytes asked for by those allocations (frees are not subtracted).
std::uint64_t heap_bytes();

// Who allocates: with QUILL_ALLOC_SITES=N in the environment, every allocation made while
// tracing is on (on any thread) has its call stack recorded, and alloc_sites_report() gives
// the N stacks that allocated most often, with their counts. Without it both do nothing.
bool alloc_sites_wanted();
void trace_alloc_sites(bool on);
void clear_alloc_sites();
// Ends one traced stretch: its stacks are kept for the report, or forgotten.
void end_alloc_sites_frame(bool keep);
std::string alloc_sites_report();
