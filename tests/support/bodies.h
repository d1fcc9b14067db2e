#pragma once
// Bodies for tests that build a physics world by hand.
#include <glm/glm.hpp>

#include "engine/physics.h"

namespace test {

// A fixed box of full size `size` centred at `centre`: a wall, a parked car, a building.
inline eng::BodyDesc static_box(glm::vec3 centre, glm::vec3 size) {
    eng::BodyDesc b;
    b.kind = eng::RigidBody::Static;
    b.collider = eng::Collider::cuboid(size.x, size.y, size.z);
    b.position = centre;
    return b;
}

}  // namespace test
