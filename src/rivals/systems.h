#pragma once
// The two rival systems, apart from the plugin so that tests can run them on a world of their own.
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "rivals/rivals.h"
#include "say/say.h"
#include "tasks/tasks.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace rivals {

using Driven = eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&>;
using RivalCars = eng::Query<eng::Entity, Rival&, npc::TrafficAi&, const vehicles::Vehicle&, const eng::GlobalTransform&>;

void spawn_rival(eng::Res<eng::Time> time, eng::ResMut<RivalDirector> director, eng::Res<player::PlayerState> player,
                 eng::Res<worldgen::IslandLayout> layout, Driven driven, eng::Query<eng::Entity, eng::With<Rival>> rivals,
                 std::optional<eng::Res<vehicles::VehicleModelCache>> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
void run_race(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
              eng::Query<const eng::GlobalTransform&> placed, RivalCars cars,
              eng::ResMut<tasks::Tasks> tasks, eng::ResMut<economy::Stats> stats,
              eng::MessageReader<common::GameEvent> events, eng::Commands commands,
              eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
              eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
              eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace rivals
