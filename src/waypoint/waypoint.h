#pragma once
// The waypoint: the one place the player has chosen to go to, which the map sets and the
// satnav, the chevrons and the compass steer to.
#include <optional>
#include <string>

#include <glm/glm.hpp>

namespace activities {

// Clearing removes the target and keeps the old name; a writer that sets a target also
// writes the name.
struct Waypoint {
    std::string name;
    std::optional<glm::vec3> target;
};

}  // namespace activities
