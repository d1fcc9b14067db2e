#pragma once
// What the north's files share: colours, turns and the layers of its bodies.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"

namespace north {

inline constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr std::uint32_t kStaticLayer = 1;
inline constexpr std::uint32_t kLooseLayer = 0x10;
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }
inline glm::vec4 scaled(glm::vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline glm::quat about_y(float yaw) { return glm::angleAxis(yaw, glm::vec3{0.0f, 1.0f, 0.0f}); }
// The turn of +Z onto the level unit vector n (a half turn about +Y when opposite).
glm::quat turn_z_onto(glm::vec3 n);
// The turn of +X onto the level unit vector n.
glm::quat turn_x_onto(glm::vec3 n);

}  // namespace north
