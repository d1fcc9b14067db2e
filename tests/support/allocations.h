#pragma once
// The test program counts the heap allocations it makes (operator new is replaced in
// allocations.cpp), so that a test can check that a steady frame makes none.
#include <cstdint>

namespace test {

// Allocations made on this thread so far.
std::uint64_t heap_allocations();

}  // namespace test
