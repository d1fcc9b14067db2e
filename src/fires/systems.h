#pragma once
// The module's six per-frame systems, for its plugin and its tests.
#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "fires/fires.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "sky/sky.h"
#include "terrain_parts/terrain_parts.h"
#include "vehicle_toys/vehicle_toys.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "wind/wind.h"
#include "worldgen/layout.h"

namespace fires {

using UnburntTrees = eng::Query<eng::Entity, const props::Tree&, const eng::GlobalTransform&,
                                eng::Without<Burning>, eng::Without<Charred>>;
using AllTrees = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<props::Tree>>;
using NewTrees = eng::Query<eng::Entity, eng::With<props::Tree>, eng::Added<props::Tree>>;
using BurningTrees = eng::Query<eng::Entity, Burning&, const eng::GlobalTransform&, props::Tree&>;

void ignite_trees(eng::Res<eng::Time> time, eng::ResMut<Fires> fires, std::optional<eng::Res<sky::Weather>> weather,
                  eng::MessageReader<common::Explosion> explosions, eng::MessageReader<common::Hit> hits,
                  eng::MessageReader<common::GameEvent> events, UnburntTrees unburnt, AllTrees all,
                  NewTrees planted, eng::ResMut<eng::Assets<wind::WindMaterial>> materials,
                  std::optional<eng::Res<props::PropAssets>> props, eng::Commands commands,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                  eng::Local<std::vector<eng::Entity>> scratch);

void burn_trees(eng::Res<eng::Time> time, eng::ResMut<Fires> fires, std::optional<eng::Res<sky::Weather>> weather,
                BurningTrees burning, UnburntTrees unburnt, std::optional<eng::Res<props::PropAssets>> props,
                eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<common::SpawnFx> fx,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<std::vector<eng::Entity>> spread,
                eng::Local<std::vector<eng::Entity>> scratch);

void douse_with_water_jet(eng::Res<eng::Time> time, std::optional<eng::Res<vehicle_toys::WaterJet>> jet,
                          eng::Query<Burning&, const eng::GlobalTransform&> burning);

void light_fires(eng::Res<eng::Time> time,
                 eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                 eng::Query<const Burning&, const eng::GlobalTransform&> burning,
                 eng::Query<const FireLight&, eng::PointLight&, eng::Transform&> lights, eng::Commands commands,
                 eng::Local<bool> spawned, eng::Local<std::vector<std::pair<float, std::pair<glm::vec3, float>>>> near);

void dispatch_fire_department(eng::Res<eng::Time> time, eng::ResMut<Fires> fires,
                              eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
                              eng::Query<const eng::GlobalTransform&> positions,
                              eng::Query<const Burning&, const eng::GlobalTransform&> burning,
                              eng::Query<const FireCrew&> crews,
                              std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                              eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                              eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                              eng::MessageWriter<common::Notify> notices, eng::Local<std::uint64_t> counter);

using CrewTrucks = eng::Query<eng::Entity, npc::TrafficAi&, FireCrew&, vehicles::VehicleInput&, vehicles::Vehicle&,
                              const eng::LinearVelocity*, const eng::GlobalTransform&>;

void run_fire_crews(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                    std::optional<eng::Res<eng::PhysicsWorld>> physics,
                    eng::Query<Burning&, const eng::GlobalTransform&> burning, CrewTrucks crews,
                    eng::Query<eng::Entity, eng::With<props::Tree>> trees,
                    eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> ground,
                    eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<npc::Say> says,
                    eng::Commands commands);

}  // namespace fires
