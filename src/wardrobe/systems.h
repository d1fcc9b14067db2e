#pragma once
// The wardrobe's systems, for its plugin; the topic files define them.
#include "camera/camera.h"
#include "characters/ragdoll.h"
#include "delivery_state/delivery_state.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "juice/juice.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "wardrobe/wardrobe.h"

namespace wardrobe {

using DeliveringCars = eng::Query<eng::Entity, eng::With<delivery::Delivering>>;

// The player's cars: the one driven, the one before it, then those on their way to the player,
// in that order, a repeat dropped.
std::vector<eng::Entity> player_cars(const player::PlayerState& state, DeliveringCars& delivering);
// The same into `cars`, which keeps its memory from frame to frame.
void player_cars(const player::PlayerState& state, DeliveringCars& delivering, std::vector<eng::Entity>& cars);

void sync_look_at_start(eng::Res<economy::Stats> stats, eng::ResMut<characters::CharacterAssets> assets,
                        eng::MessageWriter<WardrobeRequest> requests, eng::ResMut<LookDirty> dirty,
                        eng::Local<bool> done);

void respawn_player_body(eng::Commands commands, eng::ResMut<LookDirty> dirty,
                         eng::ResMut<player::PlayerState> state, eng::ResMut<camera::CamRig> rig,
                         eng::Res<characters::CharacterAssets> assets,
                         eng::Query<const characters::Character&, const eng::Transform&> bodies);

void spin_propeller(eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> state, eng::Res<eng::Time> time,
                    eng::Query<const characters::Character&> characters,
                    eng::Query<const eng::ChildOf&, eng::Transform&, eng::With<characters::HatSlot>> hats);

void handle_requests(eng::MessageReader<WardrobeRequest> requests, eng::ResMut<economy::Stats> stats,
                     eng::ResMut<characters::CharacterAssets> assets, eng::Res<player::PlayerState> state,
                     eng::Query<const characters::Character&> characters,
                     eng::Query<eng::Entity, const eng::ChildOf&, eng::With<characters::HatSlot>> hats,
                     eng::Commands commands, eng::MessageWriter<juice::Stamp> stamps,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::ResMut<LookDirty> dirty,
                     eng::Res<eng::RealTime> clock, eng::Local<std::uint32_t> outfits,
                     std::optional<eng::ResMut<menu::MenuState>> menu);

void apply_paint(eng::Commands commands, eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> state,
                 DeliveringCars delivering, eng::Query<const vehicles::Vehicle&, Painted&, const Resprayed*> painted,
                 eng::Query<const vehicles::Vehicle&, eng::Without<Painted>> unpainted,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<eng::RealTime> clock,
                 std::optional<eng::Res<sky::TimeOfDay>> day, eng::Local<std::vector<eng::Entity>> cars);

void apply_underglow(eng::Commands commands, eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> state,
                     DeliveringCars delivering, eng::Query<const vehicles::Vehicle&> cars,
                     eng::Query<eng::Entity, const Underglow&, const eng::ChildOf&, eng::PointLight*,
                                const eng::MeshMaterial3d<eng::StandardMaterial>*>
                         glows,
                     std::optional<eng::Res<vehicles::VehicleModelCache>> models,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<eng::RealTime> clock);

void launch_flying_hats(eng::Commands commands,
                        eng::Query<const characters::Character&, const eng::LinearVelocity*,
                                   eng::Added<characters::Ragdoll>>
                            fallen,
                        eng::Query<eng::Entity, const eng::ChildOf&, const eng::GlobalTransform&, const eng::Mesh3d&,
                                   const eng::MeshMaterial3d<eng::StandardMaterial>&, eng::With<characters::HatSlot>>
                            hats,
                        eng::Removed<characters::Ragdoll> got_up, eng::Query<const characters::Ragdoll&> lying,
                        eng::Res<player::PlayerState> state, eng::Res<economy::Stats> stats,
                        eng::MessageWriter<WardrobeRequest> requests, eng::Local<std::uint32_t> launched);

}  // namespace wardrobe
