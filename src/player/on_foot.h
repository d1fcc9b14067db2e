#pragma once
// Walking, running, jumping and swimming: the player's body is steered through its velocity
// every fixed step, so it keeps colliding and sliding like any other body.
#include <optional>

#include "camera/camera.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "glider_state/glider_state.h"
#include "glitches_state/glitches_state.h"
#include "player_state/player_state.h"

namespace player {

// Fixed-step system, ahead of the physics step. Without a camera rig the keys move along the
// world's axes; without the economy there is no Super Jump. A gliding body's velocity is the
// glider's to set, a flying one's the glitch layer's.
void move_on_foot(eng::Res<eng::Time> time, eng::ResMut<PlayerState> state,
                  std::optional<eng::Res<camera::CamRig>> rig, std::optional<eng::Res<economy::Stats>> stats,
                  eng::Res<eng::PhysicsWorld> physics,
                  eng::Query<characters::Character&, const eng::Position&, eng::Mut<eng::LinearVelocity>,
                             const glider::Gliding*, eng::With<Player>, eng::Without<characters::Ragdoll>,
                             eng::Without<glitches::Helicopter>>
                      bodies,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::Commands commands,
                  eng::Local<eng::QueryFilter> filter);

}  // namespace player
