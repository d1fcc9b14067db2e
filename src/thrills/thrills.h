#pragma once
// Near misses: squeezing past other vehicles at speed without touching them pays a bonus that
// grows with how close it was and how fast the player went.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app.h"
#include "engine/ecs.h"

namespace thrills {

// The side clearance that still pays, and the one that pays "TOO NEAR" (m).
inline constexpr float kPaysBelow = 1.1f;
inline constexpr float kTooNearBelow = 0.35f;

// What a pass pays, in dollars: more the closer (`closest`, m; below 0 for overlapping
// boxes, counted as 0) and the faster (`kmh`), never under $5.
std::int64_t near_miss_amount(float closest, float kmh);

// The vehicles beside the player's, each with the closest it came so far. Kept in a flat
// list: a handful at a time, and no allocation once it has grown.
struct NearMissWatch {
    struct Entry {
        eng::Entity vehicle;
        float closest = 0.0f;
        bool touched = false;
    };
    std::vector<Entry> entries;
    std::vector<eng::Entity> seen;  // this frame's, within reach
};

struct ThrillsPlugin {
    void build(eng::App& app) const;
};

}  // namespace thrills
