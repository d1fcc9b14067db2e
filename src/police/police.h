#pragma once
// The police on foot: officers who left their car run the player down, tackle, hold and
// cuff, walk up to the door of a stopped car, take civilian cars and drive off again. They
// fill the arrest meter of `chase::Wanted`; the pursuit director decides the bust.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "mending/mending.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "police_state/spike_strip.h"
#include "props/props.h"
#include "sky/sky.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace police {

// A vehicle as the search for a car to take sees it.
struct CarCandidate {
    eng::Entity entity;
    glm::vec3 position{0.0f};
    const vehicles::Vehicle* vehicle = nullptr;
    bool has_traffic_driver = false;
    bool parked = false;
    bool chaser = false;
};

struct NearestCar {
    eng::Entity entity;
    float distance = 0.0f;
};

// A car an officer may take: someone else's, driven by traffic, whole, not in the police's
// hands, and neither a cruiser nor one of the winged things.
bool is_free_car(const player::PlayerState& player, const CarCandidate& candidate);

// The candidate when it is a free car within 40 m of `reference` and strictly nearer than
// `best`; otherwise `best`.
std::optional<NearestCar> pick_nearer_free_car(const player::PlayerState& player, glm::vec3 reference,
                                               std::optional<NearestCar> best, const CarCandidate& candidate);

// How fast an officer runs: 8.2, 8.9 or 9.6 m/s by the difficulty byte (anything but 0 and
// 2 counts as the middle setting).
float officer_run_speed(std::uint8_t difficulty);

using Officers = eng::Query<eng::Entity, Officer&, npc::Pedestrian&, characters::Character&, eng::LinearVelocity&,
                            const eng::GlobalTransform&, const characters::Ragdoll*, eng::Without<player::Player>>;
using OfficerTargets = eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&, const characters::Ragdoll*,
                                  eng::With<player::Player>, eng::Without<Officer>>;
using OfficerVehicles =
    eng::Query<eng::Entity, vehicles::Vehicle&, npc::TrafficAi*, vehicles::VehicleInput&, const eng::GlobalTransform&,
               const eng::LinearVelocity&, const Parked*, const chase::Chaser*, eng::Without<Officer>,
               eng::Without<player::Player>, eng::Without<mending::TowTruck>>;

// Everything the officers on foot do in a frame; nothing until the chase keeps a wanted level.
void run_officers_on_foot(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                          std::optional<eng::ResMut<chase::Wanted>> level, Officers officers, OfficerTargets bodies,
                          OfficerVehicles vehicles, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          std::optional<eng::Res<characters::CharacterAssets>> assets, eng::MessageWriter<npc::Say> says,
                          eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::PlaySfx> sounds,
                          eng::MessageWriter<common::Notify> notices, eng::Commands commands);

// ---- shared by the escalation systems -----------------------------------------------------

using PlacedQuery = eng::Query<const eng::GlobalTransform&>;

// The position of the player's car, else of the player; none without a world transform.
std::optional<glm::vec3> player_target(const player::PlayerState& player, PlacedQuery& placed);

// Draw k (from 1) of a SplitMix64 stream that starts at `state`, and its [0, 1) fraction.
std::uint64_t stream_draw(std::uint64_t state, std::uint64_t k);
float unit_of(std::uint64_t draw);

// ---- the helicopters ----------------------------------------------------------------------

// Enough whole stars for the difficulty (5, 4, 3) and no cooldown running.
bool police_heli_wanted(float stars, float cooldown, std::uint8_t difficulty);

// The sun's height −1..1 at a fraction of the day (0 midnight).
float sun_height(float day);

// How far the crew sees at this hour and weather, how much lower it flies when the air is
// thick, and how dark it is (0 by day, 1 at night).
struct HeliSight {
    float range = 0.0f;
    float drop = 0.0f;
    float night = 0.0f;
};
HeliSight heli_sight(float day, float fog, float dimming, std::uint8_t difficulty);

// Whether the crew at `heli` sees the target: in range, not buried under the terrain, not
// under cover or water, and a clear line. Without a physics world nothing blocks the view.
struct HeliSightCheck {
    glm::vec3 heli{0.0f};
    glm::vec3 target{0.0f};
    float range = 0.0f;
    float ground = 0.0f;  // terrain height at the target
    bool on_foot = false;
    const eng::PhysicsWorld* physics = nullptr;
};
bool heli_sees(const HeliSightCheck& check);

// Where a helicopter that lost the player flies: round the last sighting, 38 m out, 30 m
// above the higher of ground and sighting.
glm::vec3 search_orbit_point(glm::vec3 last_seen, float ground, float phase, float elapsed);

// One step of the police helicopter's steering: the wish capped at the top speed, blended in.
glm::vec3 steer_heli(glm::vec3 velocity, glm::vec3 wish, float top_speed, float dt);
float turn_towards(float yaw, float goal, float rate, float dt);

// The news helicopter comes at three stars once the chase is longer than 40 s; its wish is
// capped at 32 m/s beyond 32 m.
bool news_heli_wanted(float stars, float chase_time);
glm::vec3 news_wish(glm::vec3 offset);

struct HelicopterLook {
    const char* name = "";
    glm::vec4 body{1.0f};
    glm::vec4 trim{1.0f};
    glm::vec4 second_trim{1.0f};
    const char* livery = "";
};
struct HeliSpawn {
    eng::Entity body;
    eng::Entity rotor;
};
// A helicopter body with its spinning rotor child, standing level at `at`.
HeliSpawn spawn_helicopter(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                           const eng::Handle<eng::StandardMaterial>& material, const HelicopterLook& look,
                           glm::vec3 at);

using PoliceHelis = eng::Query<eng::Entity, PoliceHeli&, eng::Transform&, eng::Without<HeliWreck>>;
using RotorQuery = eng::Query<eng::Transform&, eng::With<HeliRotor>, eng::Without<PoliceHeli>, eng::Without<NewsHeli>>;
using LightQuery = eng::Query<eng::SpotLight&, eng::With<HeliLight>>;
using NewsHelis = eng::Query<eng::Entity, NewsHeli&, eng::Transform&, eng::Without<PoliceHeli>>;

void fly_police_helicopter(eng::Commands commands, eng::Res<eng::Time> time,
                           std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                           eng::ResMut<chase::Wanted> wanted, eng::ResMut<PoliceDesk> desk,
                           std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<props::PropAssets>> props,
                           std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes, PlacedQuery placed,
                           PoliceHelis helis, RotorQuery rotors, LightQuery lights,
                           eng::MessageWriter<common::HoldSfx> hold, eng::MessageWriter<common::Notify> notices,
                           std::optional<eng::Res<eng::PhysicsWorld>> physics,
                           std::optional<eng::Res<sky::Weather>> weather, std::optional<eng::Res<sky::SkyTint>> tint);

void fly_news_helicopter(eng::Commands commands, eng::Res<eng::Time> time,
                         std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                         eng::ResMut<chase::Wanted> wanted, std::optional<eng::Res<props::PropAssets>> props,
                         std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes, PlacedQuery placed,
                         NewsHelis helis, eng::MessageWriter<common::HoldSfx> hold,
                         eng::MessageWriter<common::Notify> notices);

// ---- bringing the helicopter down ------------------------------------------------------------

// What a blast takes off the helicopter at `distance` from its centre: 3.6 right on it, 1.2 at
// the edge of its reach (5 m beyond the blast radius), nothing beyond.
float blast_damage(float distance, float radius);

// A wreck explodes once older than 0.6 s: when past 9 s, or when it has about come to rest (not
// falling faster than 1 m/s) within 4 m of the ground or the sea, whichever is higher.
bool wreck_ends(float age, glm::vec3 position, glm::vec3 velocity, float ground);

using DamageableHelis = eng::Query<eng::Entity, PoliceHeli&, const eng::Transform&, eng::Without<HeliWreck>>;

// The frame's explosions and what touches a helicopter, kept so that a frame allocates nothing.
struct HeliDamageScratch {
    std::vector<common::Explosion> blasts;
    std::vector<eng::OverlapHit> touching;
};

void hit_police_helicopter(eng::Commands commands, eng::Res<eng::Time> time,
                           std::optional<eng::Res<eng::PhysicsWorld>> physics,
                           eng::MessageReader<common::Explosion> explosions, DamageableHelis helis,
                           eng::Query<const eng::RigidBody&, const eng::LinearVelocity&> bodies,
                           eng::ResMut<chase::Wanted> wanted, eng::ResMut<economy::Stats> stats,
                           eng::Query<eng::Entity, const eng::GlobalTransform&, const chase::Chaser&> chasers,
                           eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                           eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                           eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<npc::Say> says,
                           eng::Local<HeliDamageScratch> scratch);

void drop_helicopter_wreck(eng::Commands commands, eng::Res<eng::Time> time,
                           std::optional<eng::Res<worldgen::IslandLayout>> layout,
                           eng::Query<eng::Entity, HeliWreck&, const eng::Position&, const eng::LinearVelocity&> wrecks,
                           eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::HoldSfx> hold,
                           eng::MessageWriter<common::Explosion> explosions);

// ---- roadblocks and spike strips ------------------------------------------------------------

// Whole stars a roadblock needs: 4, 3, 2 by difficulty.
std::uint8_t obstacle_stars_needed(std::uint8_t difficulty);

// Where an obstacle goes: 190 m ahead of the target on its nearest open road, by the way it
// travels; none off the road, near a road end or where the road runs under the ground.
struct ObstacleSite {
    std::size_t road = 0;
    float along = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // the road's
    float sign = 1.0f;                      // −1 when the player drives against the road
    float half_width = 0.0f;
};
std::optional<ObstacleSite> find_obstacle_site(const worldgen::IslandLayout& layout, glm::vec3 target,
                                               glm::vec3 velocity);

// A roadblock car's driver record, its look from draws `first_draw` to `first_draw + 2`.
npc::TrafficAi roadblock_driver(const ObstacleSite& site, std::uint64_t state, std::uint64_t first_draw);

using RoadblockCars =
    eng::Query<eng::Entity, Roadblock&, vehicles::Vehicle&, npc::TrafficAi*, const eng::GlobalTransform&>;

void place_roadblocks(eng::Commands commands, eng::Res<eng::Time> time,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                      eng::Res<chase::Wanted> wanted, eng::ResMut<PoliceDesk> desk,
                      std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                      std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                      std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                      std::optional<eng::Res<props::PropAssets>> props, PlacedQuery placed,
                      eng::Query<const eng::LinearVelocity&> velocities, RoadblockCars cars,
                      eng::MessageWriter<common::Notify> notices);

// ---- crews getting out ------------------------------------------------------------------------

struct CrewCar {
    bool pursuing = false;
    vehicles::VehicleKind kind = vehicles::VehicleKind::PoliceCruiser;
    bool wrecked = false;
    std::uint8_t controller = vehicles::kNonPlayer;
    glm::vec3 position{0.0f};
    float speed = 0.0f;
};
// A pursuing cruiser driven by the computer, whole, within 24 m and at most 6 m/s, while no
// more than 7 officers are out.
bool crew_may_leave(const CrewCar& car, glm::vec3 target, std::size_t officers);
// A police crew member's look (officer or roadblock driver) from draws `first_draw` (the
// variant) to `first_draw + 2`.
characters::Look officer_look(std::uint64_t seed, std::uint64_t first_draw);

using CrewCars = eng::Query<eng::Entity, const chase::Chaser&, vehicles::Vehicle&, npc::TrafficAi*,
                            vehicles::VehicleInput&, const eng::GlobalTransform&, const eng::LinearVelocity&,
                            eng::Without<Parked>, eng::Without<Officer>>;

void deploy_officers(eng::Commands commands, eng::Res<chase::Wanted> wanted, eng::Res<player::PlayerState> player,
                     eng::ResMut<PoliceDesk> desk, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<characters::CharacterAssets>> assets, PlacedQuery placed,
                     eng::Query<const eng::GlobalTransform&, eng::With<Officer>> officers, CrewCars cars,
                     eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices);

// ---- tyres and the tow ------------------------------------------------------------------------

// A wheel at `wheel_at` is on the strip: within its length, 1.4 m of its height and 0.5 m of
// its centre line along the road.
bool wheel_on_strip(const SpikeStrip& strip, glm::vec3 strip_at, glm::vec3 wheel_at);

using Strips = eng::Query<eng::Entity, SpikeStrip&, const eng::GlobalTransform&>;
using TyreVehicles = eng::Query<const eng::GlobalTransform&, vehicles::Vehicle&>;
using ImpoundedCars = eng::Query<eng::Entity, Impounded&, const eng::GlobalTransform&>;

void puncture_tyres(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<chase::Wanted> wanted,
                    eng::Res<player::PlayerState> player, Strips strips, TyreVehicles vehicles,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
                    eng::MessageWriter<common::Notify> notices);
void impound_car(eng::Commands commands, eng::Res<eng::Time> time, ImpoundedCars cars,
                 eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices);

struct PolicePlugin {
    void build(eng::App& app) const;
};

}  // namespace police
