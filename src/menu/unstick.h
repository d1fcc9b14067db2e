#pragma once
// Where "I'M STUCK" puts the player: the nearest point of the nearest road.
#include <glm/vec3.hpp>

#include <cstddef>
#include <optional>
#include <span>

#include "worldgen/layout.h"

namespace menu {

struct RoadSpot {
    std::size_t road = 0;
    float s = 0.0f;  // distance along that road of its nearest point
};

// The road nearest to (x, z) in the ground plane, the earlier on equal distances; a road
// whose distance is NaN loses to any other. Nothing when there are no roads.
std::optional<RoadSpot> nearest_road_point(std::span<const worldgen::Road> roads, float x, float z);

// The yaw that faces along a road's direction; 0 for a direction of no length.
float heading_along(glm::vec3 direction);

}  // namespace menu
