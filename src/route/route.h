#pragma once
// The player's satnav route, planned by the nav module and read by the minimap's dots
// and the guide chevrons; its own header so the HUD can draw it without the planner.
#include <optional>
#include <vector>

#include <glm/glm.hpp>

namespace nav {

struct Route {
    // Road-graph nodes from the first one not yet passed, then the destination itself.
    std::vector<glm::vec3> points;
    std::optional<glm::vec3> destination;
    float remaining = 0.0f;     // metres: to the first point, then along the polyline
    float replan_timer = 0.0f;  // seconds of game time
};

}  // namespace nav
