#pragma once
// The pastimes' venues as the rest of the island sees them: where each one stands, so that
// what is placed later keeps clear of it. Empty until the pastimes put theirs up.
#include <vector>

#include <glm/glm.hpp>

namespace venues {

struct Venue {
    glm::vec3 centre{0.0f};
};

struct Venues {
    std::vector<Venue> venues;
};

}  // namespace venues
