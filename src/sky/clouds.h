#pragma once
// How clouds and wisps drift.
#include <glm/glm.hpp>

namespace sky {

// Clouds live in a square this far from the camera each way, so the sky never empties.
inline constexpr float cloud_reach = 3300.0f;

// A cloud at `at` moved by its wind for `dt` seconds; one that leaves the square round the
// camera's horizontal position re-enters on the far side, one side's length per axis per call.
glm::vec3 drift_cloud(glm::vec3 at, glm::vec3 velocity, float dt, glm::vec2 camera);

}  // namespace sky
