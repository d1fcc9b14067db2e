#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

namespace activities {

inline constexpr glm::vec4 kLavender{0.7f, 0.48f, 1.0f, 1.0f};

}  // namespace activities
