#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

namespace bounty {

inline const glm::vec4 kBountySrgb{1.0f, 0.4f, 0.32f, 1.0f};

}  // namespace bounty
