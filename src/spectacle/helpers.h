#pragma once
// Small helpers and constants that several of the module's files share.
#include <cmath>

#include <glm/glm.hpp>

namespace spectacle {

inline float heading_of(glm::vec3 dir) { return std::atan2(-dir.x, -dir.z); }

}  // namespace spectacle
