#pragma once
// A moving body's pose and velocities read at once: the copy into its components after every
// step reads them for each of the world's moving bodies.
#include "engine/physics.h"

namespace eng {

struct BodyState {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 linear_velocity{0.0f};
    glm::vec3 angular_velocity{0.0f};
};

// What `position`, `rotation`, `linear_velocity` and `angular_velocity` answer, bit for bit, with
// the body looked up and its pose worked out once. An unknown body reads as they read it.
BodyState body_state(const PhysicsWorld& world, BodyId id);

}  // namespace eng
