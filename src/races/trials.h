#pragma once
// Laying out the time trials and running them.
#include <glm/glm.hpp>

#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "races/races.h"
#include "worldgen/layout.h"

namespace races {

inline constexpr std::uint64_t kSpeedwaySlot = 6;

// Island roads that may carry a Dash track, in road order: no pavement, not the speedway and
// longer than 420 m.
std::vector<std::size_t> road_track_candidates(const worldgen::IslandLayout& island);
// Every track the layout allows, in list order: Dash tracks, the speedway, the snow rally, the
// woods loop, the desert rally.
std::vector<RaceTrack> lay_out_tracks(const worldgen::IslandLayout& island, const worldgen::IslandLayout& world);
// The checkered gate in its own frame: -z along the road.
meshgen::MeshBuilder gate_mesh();
// The turn about +y that points a gate's -z along a start direction.
float gate_yaw(glm::vec3 start_dir);

// "2:05.0": whole tenths first, so 59.96 s reads 1:00.0.
std::string race_time(float seconds);

enum class Medal : std::uint8_t { Gold, Silver, Bronze, None };
Medal medal_for(const RaceTrack& track, float time);
// A best that is 0 or less, or not a number at all, is none.
bool has_best(float best);
// The pay of a finish with `medal`, by whether it is a new best and whether a best stood before.
std::int64_t finish_pay(Medal medal, bool new_best, bool had_best);

// What `run_races` remembers of the last frame.
struct RaceMemory {
    bool was_driving = false;
    glm::vec3 last_pos{0.0f};
};

struct RaceOutput {
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
    std::vector<common::PlaySfx> sounds;
    std::vector<common::SpawnFx> effects;
    std::vector<common::Notify> notices;
    void clear();
};

// One frame of the time trials for a vehicle at `driving` (none on foot).
void step_races(Races& races, economy::Stats& stats, RaceMemory& memory, std::optional<glm::vec3> driving, float dt,
                RaceOutput& out);

struct RingPose {
    glm::vec3 at{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
};
// Where the ring stands while a race runs; none shows it hidden.
std::optional<RingPose> ring_pose(const Races& races, float clock);

// The chip's line: the race, or the gate nearby; false without either.
bool race_line(const Races& races, const economy::Stats& stats, std::string& out);

struct RacesPlugin {
    void build(eng::App& app) const;
};

}  // namespace races
