#pragma once
// The car-soccer arena's record, as the map and the mentor read it; the arena's own module
// fills it once it places the arena.
#include <glm/glm.hpp>

namespace soccer {

struct Soccer {
    glm::vec3 arena{0.0f};  // (0, 0, 0) until the arena is placed
};

}  // namespace soccer
