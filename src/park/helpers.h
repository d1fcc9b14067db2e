#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"

namespace park {

inline const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

inline constexpr float kPi = 3.14159265358979323846f;

inline glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 1.0f, 0.0f)); }

inline glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f)); }

inline constexpr float kTau = 6.28318530717958647692f;

inline const glm::vec4 kStone{0.66f, 0.63f, 0.58f, 1.0f};  // linear

inline glm::vec4 shade(glm::vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace park
