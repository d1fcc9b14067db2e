#pragma once
// The cars of a chase: who joins it (reinforcements, road ragers), how they drive after the
// player, how a road rage ends, and how traffic makes way for sirens. The plugin chains the
// systems; the rules they share stand here as plain functions so tests can reach them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "nav/nav.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "terrain/terrain.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace chase {

// ---------------------------------------------------------------- reinforcements

inline constexpr float kDispatchPeriod = 1.5f;  // s between reinforcement rounds
inline constexpr float kRecruitReach = 380.0f;  // m from the target
inline constexpr float kSpawnNear = 150.0f;     // the ring new cars appear in
inline constexpr float kSpawnFar = 260.0f;
inline constexpr float kShortRoad = 40.0f;  // roads this long or shorter never get a new car

// How many police cars a whole level wants on the chase: 1 to 10.
int wanted_police_cars(float stars, std::uint8_t difficulty);

// Where the police believe the player is: where they last saw them while they search.
glm::vec3 pursuit_target(const Wanted& wanted, glm::vec3 player_position);

// One new police car, ready to spawn.
struct Reinforcement {
    vehicles::VehicleKind kind = vehicles::VehicleKind::PoliceCruiser;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    npc::TrafficAi driver;
    std::uint64_t seed = 0;  // for the spawner
};

// The car of spawn round `round` (counted from 1) near `target`: a road of the layout open to
// traffic, 150 to 260 m away, facing the target. None when no road fits within 24 draws.
// `candidates` is the caller's kept buffer.
std::optional<Reinforcement> plan_reinforcement(const worldgen::IslandLayout& layout, glm::vec3 target,
                                                std::uint8_t level, std::uint64_t round,
                                                std::vector<std::size_t>& candidates);

struct ReinforceState {
    std::uint64_t spawn_count = 0;
    std::vector<std::size_t> candidates;
};

// Roadblock cars stand apart: they join the chase on their own when the player comes close.
using PoliceFleet = eng::Query<eng::Entity, vehicles::Vehicle&, const eng::GlobalTransform&, const Chaser*,
                               eng::Without<police::Roadblock>>;

// Every 1.5 s of a chase: recruits patrol cruisers near the action, then spawns one more
// police car when that is not enough. Without the model cache nothing is spawned.
void send_reinforcements(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<Wanted> wanted,
                         eng::Res<worldgen::IslandLayout> layout,
                         std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                         std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                         std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                         eng::Query<const eng::GlobalTransform&> placed, PoliceFleet fleet, eng::Commands commands,
                         eng::MessageWriter<common::Notify> notices, eng::Local<ReinforceState> state);

// ---------------------------------------------------------------- steering

inline constexpr float kRouteBeyond = 70.0f;  // m; nearer than this a chaser drives straight
inline constexpr float kProbeLift = 0.4f;

using TerrainParts = eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>>;

// A ray probe from the front of a car.
struct Probe {
    const eng::PhysicsWorld* physics = nullptr;
    TerrainParts* terrain = nullptr;  // none: nothing counts as ground by its marker
    const eng::QueryFilter* filter = nullptr;
    glm::vec3 origin{0.0f};
    float length = 0.0f;
    std::optional<eng::Entity> target;  // the player's vehicle or body: never an obstacle
};

// How far along the horizontal `direction` the nearest obstacle lies, at most the probe's
// length. The player, the terrain and surfaces facing mostly up are no obstacles.
float obstacle_distance(const Probe& probe, glm::vec3 direction);

// `forward` (horizontal, unit) turned by `angle` radians to the left, seen from above.
glm::vec3 turned_left(glm::vec3 forward, float angle);

// Signed angle from the heading to a direction, both horizontal: positive to the left.
float signed_angle(glm::vec3 heading, glm::vec3 direction);

// Where a searching police car heads: the predicted point plus its slot on the search ring.
glm::vec3 search_point(const Wanted& wanted, std::uint64_t slot, float elapsed);

// What the top speed depends on.
struct SpeedView {
    bool police = false;
    bool searching = false;
    bool player_on_foot = false;
    std::uint8_t stars = 0;  // whole, at most 5
    float distance = 0.0f;
    float target_speed = 0.0f;  // 0 while searching
    float half_length = 0.0f;
};
float chaser_top_speed(const SpeedView& view);

// The side to dodge an obstacle ahead to: +1 right, -1 left.
float dodge_side(float left, float right, const Chaser& chaser);

// The side to back out to: the opposite of the last on odd reversals, else the roomier side
// (`lo`, `ro`: the nearest obstacle on each side), else the way the car already steers.
float reversal_side(const Chaser& chaser, float lo, float ro, float steer);

struct SteerScratch {
    eng::QueryFilter rays;  // one filter, its one exclusion set per car
};

using SteeredCars = eng::Query<eng::Entity, Chaser&, vehicles::Vehicle&, vehicles::VehicleInput&,
                               const eng::GlobalTransform&, const eng::LinearVelocity&>;
using BodyStates = eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&>;

// Drives every car with `Chaser` at the player, or at the search ring while the police have
// lost sight: routes when far, dodges, reverses out when stuck, shouts when close.
void steer_chasers(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<Wanted> wanted,
                   SteeredCars cars, BodyStates bodies, eng::Res<eng::PhysicsWorld> physics, TerrainParts terrain,
                   eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds,
                   std::optional<eng::Res<nav::RoadGraph>> graph, eng::Local<SteerScratch> scratch);

// ---------------------------------------------------------------- road rage

struct RoadRageState {
    std::unordered_map<eng::Entity, float> cooldowns;  // s until the car may be picked again
    float random_timer = 360.0f;  // s of driving until a random road rage is tried
    float start_cooldown = 0.0f;  // s until another road rage may start
    bool explained = false;
};

inline constexpr int kMaxRagers = 2;

// A car traffic drives that may lose its temper.
bool rage_eligible(const vehicles::Vehicle& vehicle, const npc::TrafficAi& ai);

// The per-frame random stream of the starter, from the game clock.
SplitMix64 rage_stream(double elapsed);

// A fresh road rager's mark; `roll` below 0.6 lets the driver get out.
Chaser road_rager(float roll);

struct RageCandidate {
    eng::Entity car;
    std::uint8_t topic = 0;
};

struct RageScratch {
    std::vector<RageCandidate> candidates;
};

using RageEligibleCars = eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&,
                                    const npc::TrafficAi&, eng::Without<Chaser>>;

void start_road_rage(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<RoadRageState> state,
                     eng::MessageReader<common::Hit> hits, eng::MessageReader<common::GameEvent> events,
                     RageEligibleCars cars, eng::Query<const Chaser&> chasers, BodyStates bodies,
                     eng::Commands commands, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                     eng::Local<RageScratch> scratch);

// How a road rage ends this frame, if it does.
enum class RageEnd : std::uint8_t { None, LostCar, GotOut, Done, Tired };

// Where the driver steps out: beside the door on the car's left.
glm::vec3 rager_exit(const eng::GlobalTransform& car, float half_width);
// The yaw the driver gets out with, from the car's identifier.
float rager_exit_yaw(eng::Entity car);

using RagingCars = eng::Query<eng::Entity, Chaser&, vehicles::Vehicle&, npc::TrafficAi&, vehicles::VehicleInput&,
                              const eng::GlobalTransform&>;

void update_road_rage(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::Res<worldgen::IslandLayout> layout,
                      std::optional<eng::Res<characters::CharacterAssets>> assets, eng::ResMut<economy::Stats> stats,
                      RagingCars cars, BodyStates bodies, eng::Commands commands, eng::MessageWriter<npc::Say> says,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings,
                      eng::MessageWriter<common::GameEvent> events);

// ---------------------------------------------------------------- yielding

inline constexpr float kYieldScan = 0.25f;  // s between scans
inline constexpr float kYieldReach = 40.0f;
inline constexpr float kYieldHold = 1.5f;

struct YieldState {
    float scan_timer = 0.0f;
    std::uint64_t count = 0;  // drivers that started yielding, since the start
    std::vector<std::pair<eng::Entity, glm::vec3>> sirens;
};

using Sirens = eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&>;
using YieldingTraffic = eng::Query<eng::Entity, npc::TrafficAi&, const eng::GlobalTransform&, eng::Without<Chaser>>;

// Four times a second: traffic near a sounding siren pulls over for a moment.
void yield_to_sirens(eng::Res<eng::Time> time, Sirens sirens, YieldingTraffic traffic,
                     eng::MessageWriter<npc::Say> says, eng::Local<YieldState> state);

}  // namespace chase
