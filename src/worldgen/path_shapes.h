#pragma once
// The line of a road from its waypoints, shared by the island's road builder
// and the regions'.
#include "worldgen/generator.h"

#include <functional>
#include <vector>

namespace worldgen {

// How hard smooth_path works a route: the island's roads take the defaults; the
// regions' wide roads are thinned first and relaxed at gentler corners.
struct SmoothRules {
    bool decimate = false;  // keep every seventh point first
    int cut_passes = 3;
    int relax_passes = 60;
    float relax_angle = 0.48869219f;  // 28 degrees
};
std::vector<glm::vec2> smooth_path(const std::vector<glm::vec2>& waypoints, const SmoothRules& rules);

using PathSmoother = std::function<std::vector<glm::vec2>(const std::vector<glm::vec2>&)>;
// The first `head` and last `tail` waypoints only resampled when either is at
// least 2 and they leave a middle; the rest through `smooth`.
std::vector<glm::vec2> shape_with_kept_ends(const std::vector<glm::vec2>& waypoints, std::size_t head,
                                            std::size_t tail, const PathSmoother& smooth);

}  // namespace worldgen
