#pragma once
// Small shared markers of the mending and fire crews. They stand apart so that the modules
// below the crews (the props, which write where a felled tree stood; the traffic driver,
// which must leave fire trucks alone and stop for road workers) can name them.
#include <glm/glm.hpp>

#include <cstdint>

#include "feed/feed.h"

namespace planted {

// Where a felled tree stood, kept on the log so that the mending crews can plant it back.
struct Planted {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};

// On each road worker of a mending crew; traffic stops for them as for the player.
struct Worker {};

// On a fire truck the fire department sent out, beside its traffic driver; while it is
// there the crew drives the truck and the traffic driver leaves it alone.
struct FireCrew {
    std::uint64_t road = 0;
    glm::vec3 fire{0.0f};    // the fire it heads for
    float fire_s = 0.0f;     // the fire's distance along `road`
    float dir = 1.0f;        // +1 towards larger distances along the road
    float stuck_time = 0.0f;
    float reverse_time = 0.0f;
    float shout_timer = 2.0f;
    float age = 0.0f;
    bool on_road = true;  // follows the road until level with the fire, then never again
};

}  // namespace planted

