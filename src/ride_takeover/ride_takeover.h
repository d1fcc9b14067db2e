#pragma once
// How a ride holds the player's character: boarding saves its collision layers and clears
// them, hides its model, and the ride sets the body's physics position and velocity every
// frame (a transform write never reaches the body); getting off puts all of it back and hands
// the camera back, also when the rider is gone by then.
#include <glm/glm.hpp>

#include <optional>
#include <utility>

#include "camera/camera.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"

namespace ride_takeover {

// Whether the ride has lost its rider: the player names another body or none (as while
// driving, when the body is despawned), or sits in a vehicle.
inline bool rider_gone(const player::PlayerState& player, eng::Entity rider) {
    return !player.body || *player.body != rider || player.vehicle.has_value();
}

// Takes the rider over; the layers it had are what `release` gives back.
inline void board(eng::Commands& commands, eng::Entity rider, std::optional<eng::Entity> model) {
    commands.entity(rider).insert(eng::CollisionLayers{0u, 0u});
    if (model) commands.entity(*model).insert(eng::Visibility{eng::Visibility::Hidden});
}

// Where the rider's body is this ride frame, at rest.
inline void hold(eng::Commands& commands, eng::Entity rider, glm::vec3 at) {
    commands.entity(rider).insert(eng::Position{at}, eng::LinearVelocity{glm::vec3(0.0f)});
}

// The camera at `eye` looking at `look` for this frame.
inline void steer_camera(camera::CamRig& rig, glm::vec3 eye, glm::vec3 look) { rig.override_pose = std::pair{eye, look}; }

// Gives the rider back the layers saved at boarding and shows the model again, leaving the
// body where it is: for rides that drop or fling the rider themselves.
inline void give_back(eng::Commands& commands, eng::Entity rider, eng::CollisionLayers saved,
                      std::optional<eng::Entity> model) {
    commands.entity(rider).insert(saved);
    if (model) commands.entity(*model).insert(eng::Visibility{eng::Visibility::Inherited});
}

// Gets the rider off at `put_down` with the layers saved at boarding, shows the model again and
// hands the camera back. Commands for a rider that no longer exists fail and are only logged.
inline void release(eng::Commands& commands, eng::Entity rider, eng::CollisionLayers saved,
                    std::optional<eng::Entity> model, glm::vec3 put_down, camera::CamRig& rig) {
    commands.entity(rider).insert(saved, eng::Position{put_down}, eng::LinearVelocity{glm::vec3(0.0f)});
    if (model) commands.entity(*model).insert(eng::Visibility{eng::Visibility::Inherited});
    rig.override_pose.reset();
}

}  // namespace ride_takeover
