#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

namespace worldgen {

inline glm::vec2 plan(glm::vec3 p) { return {p.x, p.z}; }

inline constexpr float far_away = std::numeric_limits<float>::max();

}  // namespace worldgen
