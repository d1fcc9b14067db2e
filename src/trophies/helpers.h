#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

namespace trophies {

inline constexpr float kLongestStep = 0.05f;

inline constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};

inline constexpr glm::vec4 kMuted{0.9f, 0.92f, 1.0f, 0.72f};

}  // namespace trophies
