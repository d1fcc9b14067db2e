#include "menu/unstick.h"

#include <cmath>

#include "worldgen/queries.h"

namespace menu {
namespace {

// Ordinary order, with NaN after every number so it never wins.
bool closer(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace

std::optional<RoadSpot> nearest_road_point(std::span<const worldgen::Road> roads, float x, float z) {
    std::optional<RoadSpot> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const worldgen::RoadDistance near = worldgen::road_nearest(roads[i], x, z);
        if (!best || closer(near.d, best_d)) {
            best = RoadSpot{i, near.s};
            best_d = near.d;
        }
    }
    return best;
}

float heading_along(glm::vec3 direction) {
    if (direction.x == 0.0f && direction.z == 0.0f) return 0.0f;
    return std::atan2(-direction.x, -direction.z);
}

}  // namespace menu
