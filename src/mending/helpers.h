#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"

namespace mending {

inline glm::quat about_y(float yaw) { return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }

inline glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace mending
