#pragma once
// Cow bowling by the cow field: the rack, the counting window and the reset, as the map, the
// activities and the trailer read them.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace bowling {

struct Bowling {
    std::vector<glm::vec3> pins;            // the ten spots in rack order; empty without a lane
    std::optional<float> count_timer;       // only while the six-second count runs
    std::optional<std::uint32_t> last;      // cows counted in the last bowl
    glm::vec3 lane{0.0f};                   // where the front cow stands, on the ground
    glm::vec3 dir{0.0f};                    // level and unit, from the approach to the cows
    float reset_delay = 0.0f;
    bool spawned = false;
    bool near = false;  // the player is within 90 m of the lane head
};

// On each bowling cow: the spot it was put on.
struct Pin {
    glm::vec3 home{0.0f};
};

struct BowlingChip {};
struct BowlingText {};

}  // namespace bowling
