#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace building {

inline glm::quat about_y(float yaw) { return glm::angleAxis(yaw, glm::vec3{0.0f, 1.0f, 0.0f}); }

}  // namespace building
