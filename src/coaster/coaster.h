#pragma once
// The Zorereduda: the island's one roller coaster. A fixed circuit placed once on a searched
// site near the big wheel or a large town, its covered station and ticket, a two-car train
// with eyes, an "R" on the map, and the $10 ride round the circuit behind the train.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "landmark_sites/landmark_sites.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace coaster {

inline constexpr std::int64_t kFare = 10;
inline constexpr float kSpawnDelay = 4.5f;  // game seconds into play
inline constexpr float kBoardReach = 7.0f;
// The boarding spot is a place to use G at, within the boarding reach.
inline constexpr common::UsePlace kBoardUse{kBoardReach, "coaster"};
inline constexpr float kStartDistance = 2.0f;
inline constexpr float kStartSpeed = 2.0f;
inline constexpr float kLiftFrom = 14.0f, kLiftTo = 40.0f, kLiftSpeed = 3.2f;
inline constexpr float kMinSpeed = 1.5f;
inline constexpr float kStepCap = 0.05f;
inline constexpr float kEarlyExitAfter = 1.5f;
inline constexpr float kRideCooldown = 2.0f;
// The circuit's seed constant, mixed with the world seed for the site's draws.
inline constexpr std::uint64_t kSiteSalt = 0x9e3779b97f467642ull;

// The built circuit and its site: either all of it or none.
struct Track {
    std::vector<glm::vec3> points;    // world positions, 0.5 m apart along the closed circuit
    std::vector<glm::vec3> tangents;  // unit, in the direction of travel
    std::vector<glm::vec3> ups;       // unit, twist-free and closed; downwards on the loop
    float length = 0.0f;              // 0.5 × the number of samples
    glm::vec3 boarding_spot{0.0f};    // on the platform, at the site's base height
    float base_height = 0.0f;
};

struct Coaster {
    std::optional<Track> track;
    std::uint32_t ride_state = 2;  // 0 boarded, 1 riding, 2 idle
    glm::vec3 camera_pos{0.0f};
    std::optional<eng::Entity> rider;
    eng::CollisionLayers rider_layers{0u, 0u};
    float distance = 0.0f;
    float speed = 0.0f;
    float energy_height = 0.0f;
    float ride_time = 0.0f;
    float top_speed = 0.0f;
    bool upside_down_shown = false;
    std::optional<eng::Entity> train;
    float spawn_timer = 0.0f;
    float board_cooldown = 0.0f;
    bool spawned = false;
    bool marker_posted = false;
};

// ---- the circuit ----

struct TrackPose {
    glm::vec3 position{0.0f};
    glm::vec3 tangent{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
};

// The whole circuit for the site origin `origin` and its yaw `rotation`.
Track build_track(glm::vec3 origin, glm::quat rotation);
// Unit central differences round the closed circuit; (1, 0, 0) where two neighbours meet.
std::vector<glm::vec3> track_tangents(const std::vector<glm::vec3>& points);
// The track at `d` metres along, wrapped round the circuit.
TrackPose sample_track(const Track& track, float d);
// Turns -Z onto `t` and +Y onto the part of `u` across it.
glm::quat track_rotation(glm::vec3 t, glm::vec3 u);

using GroundHeight = std::function<float(float x, float z)>;
// The samples that stand on a support column: every eighth, more than 1.8 m above the ground
// and not tilted past u.y 0.3.
std::vector<std::size_t> support_columns(const Track& track, const GroundHeight& ground);
// Rails, spine, ties and columns, in world coordinates.
meshgen::MeshBuilder build_track_mesh(const Track& track, const GroundHeight& ground);

// ---- the site ----

struct Site {
    glm::vec3 origin{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
// Whether anything stands in the box of half extents `half` at `centre`, turned by `rotation`.
using Blocked = std::function<bool(glm::vec3 half, glm::vec3 centre, glm::quat rotation)>;

// The search centres in order: the first big wheel, then up to five towns by radius, largest
// first; each with the radius its distances scale by (0 for the wheel).
struct Centre {
    glm::vec2 at{0.0f};
    float town_radius = 0.0f;
    bool wheel = false;
};
std::vector<Centre> search_centres(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites);
// The single search: 160 tries round each centre; none when every one fails.
std::optional<Site> find_site(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites,
                              const Blocked& blocked);

// ---- boarding and the ride ----

enum class Boarding : std::uint8_t { Ignored, Refused, Boarded };
// G at `reach` metres from the boarding spot: pays and sets the ride up, or refuses.
Boarding try_board(Coaster& c, economy::Stats& stats, float reach);

// What one ride frame did, for the system to voice.
struct RideStep {
    TrackPose train;          // where the train is now
    glm::vec3 seat{0.0f};     // where the rider sits
    glm::vec3 eye{0.0f}, look{0.0f};
    bool click = false;       // the chain lift
    std::optional<float> rush;  // pitch of the rushing sound
    bool upside_down = false;
    bool ended = false;
    bool complete = false;
    std::uint32_t kmh = 0;    // of a complete ride
};
// One frame of the ride; `space` is Space just pressed, `rider_here` whether the player still
// names the rider. Counts a complete ride into `stats`.
RideStep step_ride(Coaster& c, economy::Stats& stats, float frame_dt, bool space, bool rider_here);

std::string thank_you(std::uint32_t kmh);

struct CoasterPlugin {
    void build(eng::App& app) const;
};

}  // namespace coaster
