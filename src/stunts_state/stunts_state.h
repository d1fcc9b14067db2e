#pragma once
// The stunt jumps' sites, which the props' ramp placement fills when play begins; the rings
// that score the jumps hang beyond them, and others keep their distance from them. Apart from
// the rings' module, so that the props below it can fill them.
#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

namespace stunts {

// A size above this counts as a big jump.
inline constexpr float kBigSite = 1.5f;

struct StuntSite {
    glm::vec3 position{0.0f};  // the ramp's reference point, a little above the ground
    glm::vec3 dir{0.0f, 0.0f, 1.0f};  // unit and horizontal: where the jump launches
    float size = 1.0f;                // 1 an ordinary ramp, 3 a big one
};

// On each stunt ring: the jump it scores (an index into the sites) and where it hangs.
struct StuntRing {
    std::size_t stunt = 0;
    glm::vec3 centre{0.0f};
    glm::vec3 axis{0.0f, 0.0f, 1.0f};  // the site's jump direction: the ring counts crossed this way
    float radius = 0.0f;               // the ring's outer radius, also how near the middle counts
    float phase = 0.0f;                // its sway's clock, started at the site's index
};

struct StuntSites {
    std::vector<StuntSite> sites;  // in the order they were placed: the index is a site's identity
    bool rings_built = false;
};

}  // namespace stunts
