#pragma once
// Getting into and out of vehicles: F on foot takes the nearest one, F at the wheel gets out by
// the driver's door; a wreck throws the player out, and after every update the driver check
// puts right whatever the world and the player state disagree on.
#include <glm/glm.hpp>

#include <optional>
#include <source_location>
#include <string>

#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace player {

// The vehicle the player drives is swept above this speed, so a fast car cannot pass through a wall.
inline constexpr eng::SweptCcd kDrivenSweep{.linear_threshold = 12.0f, .angular_threshold = 1000.0f};

// Hands `vehicle` (whose `car` the caller looked up) to the player: the body on foot goes, the
// camera chases the vehicle.
void enter_vehicle(eng::Commands& commands, PlayerState& state, camera::CamRig& rig, eng::Entity vehicle,
                   vehicles::Vehicle& car);

// Puts the player on foot as a fresh body at `position` (the capsule's centre) facing `yaw`,
// moving with `velocity`; the body remembers the caller's place in the source.
eng::Entity exit_to_foot(eng::Commands& commands, PlayerState& state, camera::CamRig& rig,
                         const characters::CharacterAssets& assets, glm::vec3 position, float yaw, glm::vec3 velocity,
                         std::source_location where = std::source_location::current());

// The player's character as a body on foot, without touching the state; `exit_to_foot` and the
// spawn share it.
eng::Entity spawn_body(eng::Commands& commands, const characters::CharacterAssets& assets, glm::vec3 position,
                       float yaw, glm::vec3 velocity, std::source_location where);

// "file:line:column" of the call that made a body, "?" without one.
std::string spawned_at(const BodyOrigin* origin);

using VehicleQuery = eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>, const eng::GlobalTransform&,
                                const eng::LinearVelocity*, vehicles::VehicleInput*>;

void use_vehicle_key(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                     eng::Res<economy::Stats> stats, eng::Res<worldgen::IslandLayout> layout,
                     eng::Res<characters::CharacterAssets> assets, eng::ResMut<PlayerState> state,
                     eng::ResMut<camera::CamRig> rig, VehicleQuery cars,
                     eng::Query<const eng::Transform&, eng::With<Player>> bodies, eng::Commands commands,
                     eng::MessageWriter<common::CarJacked> carjacks, eng::MessageWriter<common::Notify> notices,
                     eng::MessageWriter<common::PlaySfx> sounds);

void eject_from_wreck(eng::ResMut<PlayerState> state, eng::ResMut<camera::CamRig> rig,
                      eng::Res<characters::CharacterAssets> assets, eng::Res<worldgen::IslandLayout> layout,
                      VehicleQuery cars, eng::Commands commands, eng::MessageWriter<common::Notify> notices);

// After the update, before the camera: one driven vehicle that knows it, one body, no other
// vehicle listening to the keys.
void check_driver(eng::ResMut<PlayerState> state, eng::ResMut<camera::CamRig> rig,
                  eng::Query<eng::Entity, const BodyOrigin*, eng::With<Player>> bodies,
                  eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>, vehicles::VehicleInput*, const eng::SweptCcd*>
                      cars,
                  eng::Commands commands);

}  // namespace player
