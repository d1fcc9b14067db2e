#pragma once
// The parking academy's record, as the map reads it; the academy's own module fills it.
#include <vector>

#include <glm/glm.hpp>

namespace parking {

struct Spot {
    glm::vec3 position{0.0f};
};

struct Academy {
    std::vector<Spot> spots;  // the second is where the map marks the academy
};

}  // namespace parking
