#pragma once
// The paint shops' three systems and what they read, for the plugin, the tests and the benchmarks.
#include "chase/chase.h"
#include "spray/spray.h"

namespace spray {

using GasBodies = eng::Query<eng::Entity, const voxel::VoxelBody&, const eng::GlobalTransform&>;

// Tries every 2 s until the buildings, the voxel materials and the people's assets are there,
// then records and dresses the stations once.
void spawn_paint_shops(eng::Commands commands, eng::Res<eng::Time> time,
                       std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<Stations> stations,
                       GasBodies bodies, std::optional<eng::Res<voxel::VoxelMaterials>> materials,
                       std::optional<eng::Res<characters::CharacterAssets>> assets,
                       std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes, eng::Local<float> timer);

using PaintCars = eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&, const wardrobe::Resprayed*>;
using PoliceCars = eng::Query<const chase::Chaser&, const vehicles::Vehicle&, const eng::GlobalTransform&>;
using OfficersOnFoot = eng::Query<const eng::GlobalTransform&, eng::With<police::Officer>>;
using Buildings = eng::Query<const voxel::VoxelBody&>;

// Points the escape at the nearest standing station and repaints a wanted car held still
// under a canopy out of the police's sight.
void repaint_at_station(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                        eng::Res<Stations> stations, eng::ResMut<Escape> escape, eng::ResMut<chase::Wanted> wanted,
                        eng::ResMut<economy::Stats> stats, PaintCars cars, PoliceCars police, OfficersOnFoot officers,
                        Buildings buildings, eng::MessageWriter<npc::Say> says,
                        eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                        eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::GameEvent> events,
                        eng::MessageWriter<common::SpawnFx> effects,
                        eng::MessageWriter<vehicles::RepairVehicle> repairs, eng::Local<RepaintState> state);

using Attendants = eng::Query<eng::Entity, Attendant&, const eng::GlobalTransform&, eng::LinearVelocity&,
                              characters::Character&, const characters::Ragdoll*>;
using PlayerPlaces = eng::Query<const eng::GlobalTransform&, eng::Without<Attendant>>;

// The attendants walk back to their spot, watch the player or the forecourt, and shout.
void attendant_calls(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<chase::Wanted> wanted,
                     PlayerPlaces places, Attendants attendants, eng::MessageWriter<npc::Say> says);

}  // namespace spray
