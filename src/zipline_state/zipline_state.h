#pragma once
// What a zipline's top tower carries for the ride to read. It stands apart from module
// `zipline` so that the landmark, which the characters' modules sit above, can build it while
// the ride uses the characters.
#include <glm/glm.hpp>

namespace zipline {

// All points in world space; the ride runs straight from `start` to `end`.
struct Zipline {
    glm::vec3 start{0.0f};     // the cable's upper end, where the trolley starts
    glm::vec3 end{0.0f};       // the cable's lower end
    glm::vec3 boarding{0.0f};  // where the player stands to board
    float cooldown = 0.0f;     // seconds until the zipline takes a rider again
};

}  // namespace zipline
