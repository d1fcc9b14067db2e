#pragma once
// The stunt jumps' sites, which the props' ramp placement fills when play begins; others keep
// their distance from them.
#include <glm/glm.hpp>

#include <vector>

namespace stunts {

struct StuntSite {
    glm::vec3 position{0.0f};  // on the ground
};

struct StuntSites {
    std::vector<StuntSite> sites;
};

}  // namespace stunts
