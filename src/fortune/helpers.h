#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace fortune {

inline const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};

}  // namespace fortune
