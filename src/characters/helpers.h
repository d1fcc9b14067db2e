#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace characters {

inline glm::quat rx(float a) { return glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f)); }

}  // namespace characters
