#pragma once
// The process-wide difficulty level: 0 easy, 1 normal, 2 hard.
#include <cstdint>

#include "engine/app.h"

namespace difficulty {

std::uint8_t level();
// Stores 0 for 0, 2 for 2 and 1 for anything else (menu choices, saved values).
void set_level(std::uint8_t value);
// Adds a signed step, clamped to 0 … 2 (the settings step).
void step_level(int step);

struct DifficultyPlugin {
    void build(eng::App& app) const;
};

}  // namespace difficulty
