#pragma once
// Small helpers and constants that several of the module's files share.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/numeric.h"

namespace careers {

inline constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

inline constexpr float kSpeechLift = 1.8f;

inline float flat_distance(glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }

inline std::uint64_t whole_seconds(float t) { return eng::saturating_cast<std::uint64_t>(t); }

}  // namespace careers
