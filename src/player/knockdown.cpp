#include "player/knockdown.h"

#include <algorithm>
#include <cmath>

#include "player/helpers.h"

namespace player {
namespace {

constexpr float kLeastDown = 0.3f;      // seconds down before a tap rolls the body out
constexpr float kTapLasts = 1.0f;       // a tap is remembered this long, so one just before landing counts
constexpr float kHintAfter = 0.6f;
constexpr float kFlyingAlong = 16.0f;   // m/s: faster than this a tap waits for the timer
constexpr float kSliding = 6.0f;        // m/s: a body this fast has not come to rest
constexpr float kSlideGrace = 1.5f;     // seconds past its timer a sliding body still stays down
constexpr float kSteadyFall = 4.0f;     // m/s: a body falling or bouncing faster is not lying anywhere
constexpr float kGroundLook = 1.3f;
// Below the characters' own limit of -4 s, so their recovery stands the body up at once.
constexpr float kGetUpTimer = -4.1f;

constexpr common::Sfx kRollSound = common::Sfx::Whoosh;

}  // namespace

Rising rising(float down, float request, float timer, float speed) {
    if (down > kLeastDown && request > 0.0f) {
        if (speed < kFlyingAlong) return Rising::RollOut;
        if (timer > 0.0f) return Rising::StayDown;
    }
    if (timer > 0.0f) return Rising::StayDown;
    if (speed >= kSliding && timer >= -kSlideGrace) return Rising::StayDown;
    return Rising::GetUp;
}

void roll_out(eng::Res<eng::Time> time, eng::Res<PlayerState> state,
              std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
              std::optional<eng::Res<common::UiFocus>> focus, eng::Res<eng::PhysicsWorld> physics,
              eng::Query<characters::Ragdoll&, const eng::Position&, const eng::LinearVelocity&> bodies,
              eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
              eng::Local<Knockdown> knockdown) {
    if (!state->body) return;
    Knockdown& k = *knockdown;
    auto found = bodies.get(*state->body);
    if (!found) {
        k.down_time = 0.0f;
        k.roll_request = 0.0f;
        return;
    }
    auto& [ragdoll, position, velocity] = *found;
    const float dt = time->delta_secs();
    k.down_time += dt;
    const bool game_has_keys = !(focus && (*focus)->ui_open);
    if (game_has_keys && keys && (*keys)->just_pressed(eng::KeyCode::Space)) {
        k.roll_request = kTapLasts;
    } else {
        k.roll_request = std::max(k.roll_request - dt, 0.0f);
    }
    if (k.down_time > kHintAfter && !k.hint_shown) {
        k.hint_shown = true;
        notices.write(common::Notify{"Down? Space rolls you out of it and back on your feet.", kHint});
    }

    const glm::vec3 v = velocity.value;
    if (std::abs(v.y) >= kSteadyFall) return;
    const eng::QueryFilter past_body{0xFFFFFFFFu, {*state->body}};
    if (!physics->raycast(position.value, glm::vec3(0.0f, -1.0f, 0.0f), kGroundLook, past_body, true)) return;

    const Rising now = rising(k.down_time, k.roll_request, ragdoll.timer, glm::length(v));
    if (now == Rising::StayDown) return;
    ragdoll.timer = std::min(ragdoll.timer, kGetUpTimer);
    k.down_time = 0.0f;
    k.roll_request = 0.0f;
    if (now == Rising::RollOut) {
        sounds.write(common::PlaySfx{std::nullopt, 0.5f, 1.4f, kRollSound});
        notices.write(common::Notify{"ROLLED OUT OF IT", kShout});
    }
}

}  // namespace player
