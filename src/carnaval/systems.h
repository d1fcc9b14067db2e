#pragma once
// The parade's three systems, which the happenings plugin runs in its chain, and the start's
// first half as a plain step.
#include <optional>

#include "carnaval/carnaval.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "nav/nav.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "sky/sky.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace carnaval {

// Takes the request and finds the anchor, the route and the town, storing them in the parade
// with its fields reset; a request that cannot be built cancels the happening (30 s to the
// next pick). The requested place when a parade begins.
std::optional<glm::vec3> begin_parade(Parade& parade, happenings::Happenings& director,
                                      const worldgen::IslandLayout& layout, float day_fraction,
                                      const RouteFinder& find);

// What the floats are dressed from; without the props or the voxel materials (a test) they go
// without decoration or signs.
struct Dressing {
    const vehicles::VehicleModelCache* cache = nullptr;
    const props::PropAssets* props = nullptr;
    const voxel::VoxelMaterials* voxels = nullptr;
};

void start_parade(eng::ResMut<Parade> parade, eng::ResMut<happenings::Happenings> director,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<nav::RoadGraph>> graph,
                  std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                  std::optional<eng::Res<characters::CharacterAssets>> people,
                  std::optional<eng::Res<props::PropAssets>> props,
                  std::optional<eng::Res<voxel::VoxelMaterials>> voxels,
                  std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                  eng::MessageWriter<common::Notify> notices, eng::Commands commands);

using FloatBodies = eng::Query<eng::Entity, Float&, vehicles::Vehicle&, vehicles::VehicleInput&,
                               const eng::GlobalTransform&, const eng::LinearVelocity&>;
using RevellerPlaces = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Reveller>>;

void drive_parade(eng::Res<eng::Time> time, eng::ResMut<Parade> parade, eng::ResMut<happenings::Happenings> director,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                  FloatBodies floats, RevellerPlaces revellers, eng::Query<eng::Entity, eng::With<vehicles::Vehicle>> cars,
                  eng::Query<const FloatLight&, eng::PointLight&> lights,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::ResMut<common::StreetMusic>> music, eng::MessageWriter<common::HoldSfx> held,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> fx,
                  eng::MessageWriter<npc::Say> says, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<economy::Earn> earnings, eng::Commands commands);

using Dancers = eng::Query<eng::Entity, Reveller&, characters::Character&, eng::LinearVelocity&,
                           const eng::GlobalTransform&>;
using FloatPlaces = eng::Query<const eng::GlobalTransform&, eng::With<Float>>;

void dance_along(eng::Res<eng::Time> time, eng::ResMut<Parade> parade, eng::Res<happenings::Happenings> director,
                 eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                 eng::Query<characters::Character&, eng::Without<Reveller>> bodies, Dancers dancers,
                 FloatPlaces floats, eng::MessageReader<common::GameEvent> events, eng::ResMut<economy::Stats> stats,
                 eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                 eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace carnaval
