#pragma once
// The bays' frame, their paint and the grading of a parked vehicle, apart from the systems.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "parking/parking.h"
#include "worldgen/layout.h"

namespace parking {

inline constexpr float kNear = 45.0f;

// The bays, their cones' spots and the academy's point along the runway's first stretch.
struct AcademyFrame {
    glm::vec3 along{0.0f, 0.0f, 1.0f};  // d
    glm::vec3 side{1.0f, 0.0f, 0.0f};   // a
    std::vector<ParkingBay> bays;
    std::vector<glm::vec3> cones;
    glm::vec3 place{0.0f};
};
AcademyFrame frame_academy(const worldgen::Footprint& runway);
// The six side lines and three end lines of the bays, in world coordinates.
meshgen::MeshBuilder bay_lines(const AcademyFrame& frame, float height);
meshgen::MeshBuilder sign_mesh();

// What grading reads of the vehicle driven.
struct ParkedCar {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec2 half{1.0f, 2.0f};  // across, along
    float speed = 0.0f;
};

// Every corner of the body inside the bay's lines.
bool inside_bay(const ParkingBay& bay, const ParkedCar& car);
struct BayScore {
    std::uint32_t score = 10;
    bool reversed = false;
};
// The score for bay `k`: straight, centred, a narrow bay and a reversed nose all count.
BayScore bay_score(const ParkingBay& bay, std::size_t k, const ParkedCar& car);
std::string_view grade_word(std::uint32_t score);

struct ParkOutput {
    std::vector<feedback::Stamp> stamps;
    std::vector<common::Notify> notices;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    void clear();
};
void step_parking(Academy& a, economy::Stats& stats, const std::optional<ParkedCar>& car, float dt, ParkOutput& out);
bool parking_line(const Academy& a, const economy::Stats& stats, std::string& out);

struct ParkingPlugin {
    void build(eng::App& app) const;
};

}  // namespace parking
