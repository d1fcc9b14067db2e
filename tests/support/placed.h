#pragma once
// Where a test stands a thing: a pose at a point, turned `yaw` about the vertical.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/transform.h"

namespace test {

inline eng::GlobalTransform placed_at(glm::vec3 at, float yaw = 0.0f) {
    return eng::GlobalTransform{glm::rotate(glm::translate(glm::mat4(1.0f), at), yaw, glm::vec3(0, 1, 0))};
}

inline eng::Transform transform_at(glm::vec3 at) { return eng::Transform::from_translation(at); }

}  // namespace test
