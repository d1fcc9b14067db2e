#include "difficulty/difficulty.h"

#include <algorithm>
#include <atomic>

namespace difficulty {
namespace {

// Read and written whole by menus, settings and the save; atomic so that is never a race.
std::atomic<std::uint8_t> g_level{1};

}  // namespace

std::uint8_t level() { return g_level.load(std::memory_order_relaxed); }

void set_level(std::uint8_t value) {
    g_level.store(value == 0 || value == 2 ? value : 1, std::memory_order_relaxed);
}

void step_level(int step) {
    g_level.store(static_cast<std::uint8_t>(std::clamp(int(level()) + step, 0, 2)), std::memory_order_relaxed);
}

void DifficultyPlugin::build(eng::App&) const { set_level(1); }

}  // namespace difficulty
