#pragma once
// A glide under way on the player's body. It stands apart from module `glider` so that the
// player's on-foot controller, which the glider builds on, can leave such a body's velocity alone.
#include <glm/vec3.hpp>

#include "engine/ecs.h"

namespace glider {

struct Gliding {
    eng::Entity canopy;          // child of the body
    float heading = 0.0f;        // yaw about +Y; forward is (-sin, 0, -cos)
    glm::vec3 launch{0.0f};      // the body's position at the opening
    float top_height = 0.0f;     // the highest y reached, from the launch height
};

}  // namespace glider
