#pragma once
// Where a test stands a thing: a pose at a point, unturned.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/transform.h"

namespace test {

inline eng::GlobalTransform placed_at(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

inline eng::Transform transform_at(glm::vec3 at) { return eng::Transform::from_translation(at); }

}  // namespace test
