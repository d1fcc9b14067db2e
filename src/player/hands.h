#pragma once
// The player's hands on foot: the crosshair ray, punching, grabbing, carrying and throwing,
// and (last in the same frame) placing the hotbar's item.
#include <glm/glm.hpp>

#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player/placing.h"  // the hands' last step, and its prices
#include "player_state/player_state.h"

namespace player {

// The unit view direction, eye toward focus; along the rig's yaw when the two coincide.
glm::vec3 aim_direction(const camera::CamRig& rig);

// Per frame, on foot: aims, then punches or throws, grabs or drops, then places.
void use_hands(eng::Res<eng::ButtonInput<eng::MouseButton>> mouse, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
               eng::Res<common::UiFocus> focus, eng::Res<camera::CamRig> rig, eng::ResMut<economy::Stats> stats,
               eng::Res<eng::PhysicsWorld> physics, eng::ResMut<PlayerState> state,
               eng::Query<const eng::GlobalTransform&, eng::Mut<characters::Character>> bodies,
               eng::Query<const eng::RigidBody*, const eng::MassProperties*> aimed,
               eng::Query<eng::Mut<eng::LinearVelocity>, const eng::MassProperties*> held,
               eng::Query<const eng::Transform&, eng::With<PlacedBlock>> blocks,
               eng::MessageWriter<common::Punch> punches, eng::MessageWriter<items::PlaceItem> placed,
               eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
               eng::Local<eng::QueryFilter> aim_filter);

// Fixed step, ahead of the physics: pulls what is carried toward the point in front of the
// player, and lets go of it once it falls too far behind.
void carry_held(eng::Res<camera::CamRig> rig, eng::ResMut<PlayerState> state,
                eng::Query<const eng::Position&> bodies,
                eng::Query<const eng::Position&, eng::Mut<eng::LinearVelocity>, eng::Mut<eng::AngularVelocity>> objects);

}  // namespace player
