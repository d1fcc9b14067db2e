#pragma once
// What a human cannon's landmark carries for the ride to read. It stands apart from module
// `cannon` so that the landmark, which the characters' modules sit above, can build it while
// the ride uses the characters.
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
