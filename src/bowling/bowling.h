#pragma once
// The cow-bowling alley's record, as the map reads it; the alley's own module fills it.
#include <glm/glm.hpp>

namespace bowling {

struct Bowling {
    glm::vec3 alley{0.0f};  // (0, 0, 0) while there is none
};

}  // namespace bowling
