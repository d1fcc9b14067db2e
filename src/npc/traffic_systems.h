#pragma once
// The traffic systems, apart from the plugin so that tests and benchmarks can run each one
// alone on a world of their own.
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "chatter/say.h"
#include "crime_state/crime_state.h"
#include "happenings_state/happenings_state.h"
#include "planted/planted.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "settings/settings.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace npc {

// On entering play: the road-end nodes of the layout's roads.
void number_junctions(eng::Res<worldgen::IslandLayout> layout, eng::Commands commands);

void show_traffic_label(
    eng::Res<sky::TimeOfDay> clock, eng::Res<worldgen::IslandLayout> layout, eng::Res<NpcDirector> director,
    eng::Query<eng::Mut<eng::ui::Text>, eng::ui::TextColor&, eng::Mut<eng::ui::Node>, eng::With<hud::TrafficLabel>>
        labels,
    eng::Local<std::string> text);

// The kept buffers of spawning: the roads a run may pick from.
struct SpawnScratch {
    std::vector<std::size_t> candidates;
};

void spawn_traffic(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                   std::optional<eng::Res<settings::Settings>> settings, eng::Res<player::PlayerState> player,
                   eng::Res<sky::TimeOfDay> clock, eng::Res<worldgen::IslandLayout> layout,
                   eng::Res<vehicles::VehicleModelCache> cache, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                   eng::Query<eng::Entity, const TrafficAi&, const vehicles::Vehicle&, const eng::GlobalTransform&>
                       traffic,
                   eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands,
                   eng::Local<SpawnScratch> scratch);

// Everything the driver looks at once a frame, and what it keeps between frames: the
// lists are rebuilt in place and the ray filter reused, so a steady frame allocates nothing.
struct DriveScratch {
    struct Other {
        eng::Entity entity;
        glm::vec3 position{0.0f};
        glm::vec3 velocity{0.0f};
        glm::vec3 forward{0.0f};  // unit, ground plane
    };
    std::vector<Other> vehicles;
    std::vector<glm::vec3> people;
    std::vector<std::uint64_t> candidates;
    // Who waited for whom this frame and the last: (vehicle, what it waited for).
    std::vector<std::pair<eng::Entity, eng::Entity>> waiting_now;
    std::vector<std::pair<eng::Entity, eng::Entity>> waiting_before;
    eng::QueryFilter rays;

    // Room for a busy town's road users up front: the lists only ever clear, so play never
    // grows them.
    DriveScratch() {
        vehicles.reserve(256);
        people.reserve(512);
        candidates.reserve(16);
        waiting_now.reserve(256);
        waiting_before.reserve(256);
    }
};

// The people traffic stops for: the player, walkers and road workers.
using PeopleOnRoads = eng::Query<const eng::GlobalTransform&, eng::With<player::Player>>;
using WalkersOnRoads = eng::Query<const eng::GlobalTransform&, eng::With<Pedestrian>>;
using WorkersOnRoads = eng::Query<const eng::GlobalTransform&, eng::With<planted::Worker>, eng::Without<Pedestrian>>;

// A car in a chase is driven by the chase until it lets go; then the driver takes it back.
// A fire truck on a call is its crew's to drive, a police car after a culprit the pursuit's.
// A culprit's driver, and a happening's, keeps it on the road whatever; a driver on the phone
// looks at nothing ahead.
// A car without a body looks ahead with no rays: nothing it could hit is near enough to matter.
using DrivenVehicles =
    eng::Query<eng::Entity, TrafficAi&, vehicles::Vehicle&, vehicles::VehicleInput&, const eng::GlobalTransform&,
               const eng::LinearVelocity&, DriveState*, const hitrun::HitAndRun*, const hitrun::Distracted*,
               const happenings::Part*, const KinematicTraffic*,
               eng::Without<chase::Chaser>, eng::Without<planted::FireCrew>, eng::Without<hitrun::PursueNpc>>;
// Fire trucks on a call: still on the road for everyone else.
using CrewVehicles = eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&,
                                const eng::LinearVelocity&, eng::With<TrafficAi>, eng::With<planted::FireCrew>>;
// Every vehicle the driver does not steer; with the driven ones they make the road's traffic.
using OtherVehicles = eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&,
                                 const eng::LinearVelocity&, eng::Without<TrafficAi>>;
// Traffic's own cars that a chase drives now: still on the road for everyone else, and
// taken back with a fresh start once the chase lets go.
using ChasingVehicles = eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&,
                                   const eng::LinearVelocity&, const DriveState*, eng::With<TrafficAi>,
                                   eng::With<chase::Chaser>>;

// Traffic's own police cars that the pursuit of a culprit drives now: on the road for everyone else.
using PursuingVehicles = eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&,
                                    const eng::LinearVelocity&, eng::With<TrafficAi>, eng::With<hitrun::PursueNpc>,
                                    eng::Without<chase::Chaser>>;

// The terrain's colliders, which the forward rays look through.
using TerrainParts = eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>>;

void drive_traffic(
    eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<RoadNodes>> nodes,
    eng::Res<eng::PhysicsWorld> physics, std::optional<eng::Res<characters::CharacterAssets>> character_assets,
    eng::ResMut<NpcDirector> director,
    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
    DrivenVehicles driven, OtherVehicles others, ChasingVehicles chasing, PursuingVehicles pursuing,
    PeopleOnRoads people, WalkersOnRoads walkers, WorkersOnRoads workers, CrewVehicles crews,
    TerrainParts terrain_parts,
    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events,
    eng::MessageWriter<Say> says, eng::Commands commands, eng::Local<DriveScratch> scratch);

// Traffic cars without a body, moved as their controls ask.
using KinematicCars = eng::Query<KinematicTraffic&, const TrafficAi*, vehicles::Vehicle&, const vehicles::VehicleInput*,
                                 eng::Mut<eng::Transform>, eng::Position*, eng::Rotation*, eng::LinearVelocity*,
                                 eng::AngularVelocity*>;
void move_kinematic_traffic(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout, KinematicCars cars);

// Who else has a hand in a traffic car; any of them keeps its body.
struct TrafficBodyLinks {
    bool chaser = false, crew = false, pursuer = false, culprit = false, distracted = false, happening = false;
};

using TrafficBodies =
    eng::Query<eng::Entity, TrafficCar&, TrafficAi*, vehicles::Vehicle&, const eng::Transform&,
               const eng::LinearVelocity*, const eng::AngularVelocity*, KinematicTraffic*, const eng::Collider*,
               const DriveState*, const eng::ExternalForces*, const chase::Chaser*, const planted::FireCrew*,
               const hitrun::PursueNpc*, const hitrun::HitAndRun*, const hitrun::Distracted*, const happenings::Part*>;

// The kept buffers of handing bodies out and back.
struct SettleScratch {
    std::vector<eng::Entity> struck;
    std::vector<eng::OverlapHit> hits;
    std::vector<std::pair<glm::vec3, float>> promoted;  // where and how far each car given a body this frame reaches
    eng::QueryFilter filter;
};

// After the driver and the move: bodies for the cars near or in sight (where there is room),
// none for the calm ones far out of sight, and none ever for a car spawned out of sight.
void settle_traffic_bodies(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                           eng::Res<worldgen::IslandLayout> layout,
                           std::optional<eng::Res<player::PlayerState>> player,
                           eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                           eng::Query<const eng::GlobalTransform&> placed, TrafficBodies cars,
                           TerrainParts terrain_parts, eng::MessageReader<common::Hit> hits, eng::Commands commands,
                           eng::Local<SettleScratch> scratch);

// What the look along a far lane looks past: the ground and the road surfaces, which a car
// without a body follows anyway, and the traffic and people its driver keeps track of itself.
using RoadSurfaces = eng::Query<eng::Entity, eng::With<terrain::RoadSurface>>;
using AnyVehicles = eng::Query<eng::Entity, eng::With<vehicles::Vehicle>>;
using AnyWalkers = eng::Query<eng::Entity, eng::With<Pedestrian>>;
using AnyPlayers = eng::Query<eng::Entity, eng::With<player::Player>>;
using AnyWorkers = eng::Query<eng::Entity, eng::With<planted::Worker>>;

using FarCars = eng::Query<eng::Entity, KinematicTraffic&, TrafficAi*, const vehicles::Vehicle&, eng::Mut<eng::Transform>,
                           eng::Position*, const DriveState*>;

// The kept buffers of the looks along far lanes.
struct LookScratch {
    std::vector<eng::OverlapHit> hits;
    eng::QueryFilter filter;       // the car alone
    eng::QueryFilter cast_filter;  // the car and everything the look passes over
    // Each kind's boxes as one collider, and the box its looks sweep, made for every kind at the
    // first look (a kind's first car in play takes no memory then): copies share the shape.
    std::array<std::optional<eng::Collider>, vehicles::kKindCount> boxes, swept;
    bool made = false;
};

// Bodiless cars within `kLookReach` sweep their boxes along the lane ahead, each at most every
// `kLookPeriod`, and note what stands in the way; one found already inside something before
// it comes into sight is set down at the nearest free spot of its lane.
void look_along_far_lanes(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                          eng::Res<worldgen::IslandLayout> layout,
                          std::optional<eng::Res<player::PlayerState>> player,
                          eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                          eng::Query<const eng::GlobalTransform&> placed, FarCars cars, TerrainParts terrain_parts,
                          RoadSurfaces road_surfaces, AnyVehicles any_vehicles, AnyWalkers walkers,
                          AnyPlayers players, AnyWorkers workers, eng::Local<LookScratch> scratch);

}  // namespace npc
