#pragma once
// The rotation that turns +Y onto a unit direction: how a unit cylinder along y (a rope, a
// string, a canopy line) is laid between its two ends.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace meshgen {

inline glm::quat up_onto(glm::vec3 d) {
    if (d.y > 0.99999976f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (d.y < -0.99999976f) return glm::quat(0.0f, 0.0f, 0.0f, 1.0f);
    return glm::normalize(glm::quat(1.0f + d.y, d.z, 0.0f, -d.x));
}

}  // namespace meshgen
