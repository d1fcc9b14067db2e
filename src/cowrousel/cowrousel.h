#pragma once
// The Cow-rousel: eight cows under a striped canopy beside the fair, turning for ever. $4 buys
// three turns on cow 0 with the camera behind; Space as the arm passes grabs the hanging ring,
// iron mostly, brass a third of the time (and always on the third turn for a rider without one).
#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "fair/fair.h"
#include "landmark_sites/landmark_sites.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace cowrousel {

inline constexpr std::int64_t kFare = 4;
inline constexpr float kSpawnDelay = 7.0f;
inline constexpr float kStepCap = 0.05f;
inline constexpr float kCooldown = 1.5f;
inline constexpr float kGrabWindow = 0.16f;
inline constexpr float kMissWindow = 0.6f;
inline constexpr std::uint64_t kSiteSalt = 0x9e3779b97f4abcf0ull;

enum class RingKind : std::uint8_t { Iron, Brass, Taken };

struct CowrouselRide {
    bool camera_ready = false;
    glm::vec3 camera_position{0.0f};
    eng::Entity rider;
    eng::CollisionLayers saved_layers{0u, 0u};
    float travelled = 0.0f;
    float creak_timer = 0.0f;
    std::uint32_t rings = 0;
    std::uint32_t brass = 0;
};

// The ride is a place to use G at, out to the far edge of where a cow can be boarded from (and
// from no nearer than its cows).
inline constexpr common::UsePlace kCowrouselUse{8.0f, "cow-rousel"};

struct Cowrousel {
    std::vector<eng::Entity> cows;
    std::optional<glm::vec3> position;  // the centre at ground level, once it stands
    std::optional<CowrouselRide> ride;
    eng::Handle<eng::Mesh> iron_ring_mesh;
    eng::Handle<eng::Mesh> brass_ring_mesh;
    std::optional<eng::Entity> top;
    std::optional<eng::Entity> ring;
    std::uint64_t rng = 0x9e3779b97f4a7934ull;
    float spawn_timer = 0.0f;
    glm::vec3 boarding{0.0f};
    float arm_angle = 0.0f;
    float spin = 0.0f;
    float spin_speed = 0.55f;
    float ring_timer = 0.0f;
    float cooldown = 0.0f;
    bool spawned = false;
    RingKind ring_kind = RingKind::Iron;
};

// ---- the site ----

// Midway between the two stalls when both stand, else the first big wheel, else the first
// town's centre; none without any of them.
std::optional<glm::vec2> search_centre(const fair::Fair& fair, const landmarks::LandmarkSites& sites,
                                       const worldgen::IslandLayout& layout);
struct Site {
    glm::vec3 base{0.0f};  // the candidate on its highest sample
};
// Whether anything but the ground stands in the upright cylinder of `radius` and full `height`
// centred at `centre`.
using Blocked = std::function<bool(float radius, float height, glm::vec3 centre)>;
// Whether a try's nine samples stand high and level enough: lowest at least 1 m, spread at most 0.8 m.
inline bool ground_ok(float lowest, float highest) { return lowest >= 1.0f && !(highest - lowest > 0.8f); }
// 400 tries on a ring widening from 14..30 m round `centre`.
std::optional<Site> find_site(const worldgen::IslandLayout& layout, glm::vec2 centre, const Blocked& blocked);

// What the build derives from the site: the facing towards the fair, the arm and the boarding point.
struct Layout {
    glm::vec2 towards{1.0f, 0.0f};
    float arm_angle = 0.0f;
    glm::vec2 post{0.0f};  // relative to the centre
    glm::vec3 boarding{0.0f};
};
Layout plan(glm::vec3 base, glm::vec2 centre);

meshgen::MeshBuilder base_mesh(float arm_angle);
meshgen::MeshBuilder top_mesh();
meshgen::MeshBuilder cow_mesh(std::size_t k);
eng::Mesh build_ring_mesh(glm::vec4 colour);
std::string hint_text();

// Builds everything on `site` and fills the resource; logs where it stands.
void build_cowrousel(eng::Commands& commands, Cowrousel& c, const Site& site, glm::vec2 centre,
                     eng::Assets<eng::Mesh>& meshes, eng::Handle<eng::StandardMaterial> material);

// ---- turning and riding ----

// Cow i's seat at game time `t`.
glm::vec3 seat_point(const Cowrousel& c, std::size_t i, double t);
// Cow 0's signed angle to the arm in -π..π; negative while it is still short of it.
float arm_offset(float spin, float arm_angle);

// One frame of the turning: the spin and the ring's re-hanging. True when a ring was hung again.
bool turn_step(Cowrousel& c, float frame_dt);

enum class Boarding : std::uint8_t { Ignored, Refused, Boarded };
// G at `reach` m from the centre: takes the fare and starts the ride for `rider`, or refuses.
// Whether a cow is boarded from `reach` (flat, from the centre): from the ring round the ride.
bool boards_from(float reach);
Boarding try_board(Cowrousel& c, economy::Stats& stats, float reach, eng::Entity rider, eng::CollisionLayers saved);

enum class Grab : std::uint8_t { Nothing, Early, Late, Iron, Brass };
// Space on this frame: grabs, misses or nothing by cow 0's offset to the arm.
Grab grab_ring(Cowrousel& c, economy::Stats& stats);

struct RideStep {
    glm::vec3 seat{0.0f};
    glm::vec3 eye{0.0f}, look{0.0f};
    bool waltz = false;
    Grab grab = Grab::Nothing;
    bool promised = false;  // the iron ring turned brass for the third turn
    bool ended = false;
    std::string summary;
};
// One ride frame; `space` is Space just pressed, `rider_here` whether the player still names
// the rider. An ended ride is cleared with the cooldown set and the ride counted.
RideStep ride_step(Cowrousel& c, economy::Stats& stats, float frame_dt, double t, bool space, bool rider_here);

std::string ride_summary(std::uint32_t rings, std::uint32_t brass);

struct CowrouselPlugin {
    void build(eng::App& app) const;
};

}  // namespace cowrousel
