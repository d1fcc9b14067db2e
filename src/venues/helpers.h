#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

namespace venues {

inline const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

}  // namespace venues
