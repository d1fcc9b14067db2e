#pragma once
// The director and the thief system, apart from the plugin so that tests and benchmarks can
// run each one on a world of their own.
#include "brawl_state/brawl_state.h"
#include "careers/careers.h"
#include "characters/ragdoll.h"
#include "chase_state/chase_state.h"
#include "crime/crime.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "npc/traffic.h"
#include "planted/planted.h"
#include "police_state/police_state.h"
#include "races/races.h"

namespace crime {

// Who may be robbed, or complain about a theft: a walker nobody else has a hold of.
using Bystanders = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>,
                              eng::Without<brawl::Brawler>, eng::Without<police::Officer>, eng::Without<Thief>,
                              eng::Without<characters::Ragdoll>>;
// What a thief may drive off: no traffic, no work vehicle.
using ParkedCars = eng::Query<eng::Entity, vehicles::Vehicle&, const eng::GlobalTransform&,
                              eng::Without<npc::TrafficAi>, eng::Without<careers::WorkVehicle>>;

void stage_crime(eng::Res<eng::Time> time, eng::ResMut<CrimeDirector> director, eng::Res<player::PlayerState> player,
                 std::optional<eng::Res<chase::Wanted>> wanted, eng::Res<worldgen::IslandLayout> layout,
                 std::optional<eng::Res<characters::CharacterAssets>> people,
                 std::optional<eng::Res<vehicles::VehicleModelCache>> vehicle_models,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                 eng::Query<const eng::GlobalTransform&> transforms,
                 Bystanders bystanders, ParkedCars cars, eng::Commands commands, eng::MessageWriter<npc::Say> says,
                 eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<feed::Post> posts, std::optional<eng::Res<races::Races>> trials);

using Thieves = eng::Query<eng::Entity, Thief&, npc::Pedestrian&, characters::Character&, const eng::GlobalTransform&,
                           eng::LinearVelocity&, const characters::Ragdoll*, const eng::Children*>;

void run_thieves(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> transforms,
                 eng::Query<eng::Entity, eng::With<Bag>> bags, Thieves thieves, eng::ResMut<economy::Stats> stats,
                 eng::Commands commands, eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<feed::Post> posts);

}  // namespace crime
