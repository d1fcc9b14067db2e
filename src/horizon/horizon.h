#pragma once
// The open road: speed traps on the straightest roads, drift zones on the curviest stretches,
// boards to smash and barns with something rusty inside, as the activities and the trailer
// read them. A board's or barn's index in its list is what the save's bits mean.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace horizon {

struct DriftRun {
    std::uint32_t zone = 0;
    float score = 0.0f;
    float direction = 1.0f;  // +1 from the zone's start towards its end
};

struct SpeedTrap {
    std::string name;
    std::uint32_t road = 0;
    glm::vec3 position{0.0f};              // on the centre line
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // level and unit
    float distance = 0.0f;                 // along the road
};

struct DriftZone {
    std::string name;
    std::uint32_t road = 0;
    float start = 0.0f;
    float end = 0.0f;  // start + 300
    glm::vec3 start_position{0.0f};
};

struct SitePose {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float yaw = 0.0f;
};

struct HorizonSites {
    std::optional<DriftRun> drift;
    std::vector<SpeedTrap> traps;
    std::vector<DriftZone> zones;
    std::vector<SitePose> board_sites;
    std::vector<SitePose> barn_sites;
    std::optional<glm::vec3> last_pos;  // the vehicle's, last frame; none on foot
    float barn_timer = 0.0f;
    bool spawned = false;
};

// On a board, on the barn doors: the site's index.
struct DorvelBoard {
    std::uint32_t index = 0;
};
struct BarnDoors {
    std::uint32_t index = 0;
};

struct DriftChip {};
struct DriftText {};

// n stars out of three as "*" and "-": always three characters.
std::string star_bar(std::uint32_t n);

}  // namespace horizon
