#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"

namespace realities {

inline const glm::quat kNone{1.0f, 0.0f, 0.0f, 0.0f};

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

inline constexpr float kTwoPi = 2.0f * glm::pi<float>();

}  // namespace realities
