#pragma once
// Getting up early: a tap of Space rolls the player out of a knock-down once the body lies on
// the ground and has slowed, and a body come to rest gets up without waiting out its timer.
#include <cstdint>
#include <optional>

#include "characters/ragdoll.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "player_state/player_state.h"

namespace player {

// What a knocked-down body on the ground does this frame.
enum class Rising : std::uint8_t { StayDown, GetUp, RollOut };

// `down` the seconds since it fell, `request` what is left of a tap of Space, `timer` the
// ragdoll's own, `speed` the body's.
Rising rising(float down, float request, float timer, float speed);

// How long the body has been down, what is left of a tap, and whether the hint was shown;
// kept between frames.
struct Knockdown {
    float down_time = 0.0f;
    float roll_request = 0.0f;
    bool hint_shown = false;
};

// Per-frame system; without the keys there is no tap, without the UI focus the game has the keys.
void roll_out(eng::Res<eng::Time> time, eng::Res<PlayerState> state,
              std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<eng::PhysicsWorld> physics,
              eng::Query<characters::Ragdoll&, const eng::Position&, const eng::LinearVelocity&> bodies,
              eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
              eng::Local<Knockdown> knockdown);

}  // namespace player
