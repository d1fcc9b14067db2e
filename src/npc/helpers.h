#pragma once
// Small helpers and constants that several of the module's files share.
#include <cmath>
#include <cstdint>

#include <glm/glm.hpp>

namespace npc {

inline constexpr float kRaining = 0.35f;

inline glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }

inline glm::vec2 unit2(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec2(0.0f);
}

inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

}  // namespace npc
