#pragma once
// The parking academy at the runway's start: its three bays and the latest score, as the map,
// the HUD and the trailer read them.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace parking {

struct ParkingBay {
    glm::vec3 centre{0.0f};     // at the runway's height
    glm::vec3 direction{0.0f};  // level and unit, from the entry to the closed end
    float half_width = 0.0f;
    float half_length = 0.0f;
    float settle = 0.0f;    // s a vehicle has stood still inside
    float cooldown = 0.0f;  // s before the bay scores again
};

struct Academy {
    std::vector<ParkingBay> bays;  // widest first
    std::optional<std::uint32_t> last_score;
    glm::vec3 place{0.0f};  // where maps and cameras point at the academy
    bool spawned = false;
    bool near = false;  // driving within 45 m of the first bay
};

struct ParkingChip {};
struct ParkingText {};

}  // namespace parking
