#pragma once
// Small helpers and constants that several of the module's files share.
#include <numbers>

#include <glm/glm.hpp>

namespace terrain {

inline constexpr float kPi = std::numbers::pi_v<float>;

inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

}  // namespace terrain
