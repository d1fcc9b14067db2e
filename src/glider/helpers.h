#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>

#include "engine/render.h"

namespace glider {

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace glider
