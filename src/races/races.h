#pragma once
// The time trials' record, as the map reads it; the races' own module fills it.
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace races {

struct TimeTrial {
    std::string name;
    glm::vec3 position{0.0f};
};

struct Races {
    std::vector<TimeTrial> trials;
};

}  // namespace races
