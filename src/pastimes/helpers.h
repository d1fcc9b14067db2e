#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

namespace pastimes {

inline const glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};

}  // namespace pastimes
