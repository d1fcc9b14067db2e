#pragma once
// Small helpers and constants that several of the module's files share.
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>

namespace gadgets {

inline constexpr std::uint32_t kLooseLayer = 0x8;

inline float horizontal(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace gadgets
