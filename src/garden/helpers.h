#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace garden {

inline const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

inline const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};

}  // namespace garden
