#pragma once
// The human cannon ride: what the cannon's landmark carries for the ride to read. The ride
// itself comes later; the landmark fills the points from its site.
#include <glm/glm.hpp>

namespace cannon {

// All points in world space.
struct Cannon {
    glm::vec3 mat{0.0f};     // the loading mat; a player standing near it is loaded
    glm::vec3 hold{0.0f};    // where the loaded player waits, inside the breech
    glm::vec3 muzzle{0.0f};  // the launch point at the barrel's mouth
    glm::vec3 fuse{0.0f};    // where the fuse smokes during the countdown
    glm::vec3 aim{0.0f};     // unit launch direction along the barrel
    float cooldown = 0.0f;   // seconds before the cannon takes a new passenger
};

}  // namespace cannon
