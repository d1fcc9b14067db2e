#include "player/on_foot.h"

#include <algorithm>
#include <cmath>

#include "player/helpers.h"
#include "worldgen/rooms.h"

namespace player {
namespace {

// The body is the standing capsule: centre 0.83 m above the feet, a 0.33 m cap below a
// 0.5 m half of its straight part. It falls at 1.5 g.
constexpr float kCentreAboveFeet = 0.83f;
constexpr float kCapRadius = 0.33f;
constexpr float kHalfStraight = 0.5f;
constexpr float kBodyGravity = 14.715f;

constexpr float kWalkSpeed = 6.0f;
constexpr float kRunSpeed = 10.5f;
constexpr float kSwimSpeed = 3.4f;
constexpr float kFastSwimSpeed = 5.6f;
constexpr float kGroundAcceleration = 60.0f;
constexpr float kAirAcceleration = 16.0f;
constexpr float kWaterAcceleration = 10.0f;

constexpr float kProbeLength = 1.01f;
constexpr float kProbeSpread = 0.2f;

constexpr float kSnapLength = 1.33f;
constexpr float kSnapSteepest = 0.64f;  // the least normal.y the snap still follows
constexpr float kSnapReach = 0.45f;
constexpr float kSnapSlack = 0.04f;
constexpr float kSnapPull = 12.0f;
constexpr float kSnapFastestFall = 14.0f;
constexpr float kSnapOffAfterJump = 0.3f;

constexpr float kStepTopHeight = 0.55f;  // above the feet, where the look for a step's top starts
constexpr float kStepTopLook = 0.6f;
constexpr float kStepAhead = 0.58f;
constexpr float kStepWallLook = 0.63f;
constexpr float kStepClearance = 0.06f;
constexpr float kLowestStep = 0.04f;
constexpr float kHighestStep = 0.5f;
constexpr float kStepTopFlattest = 0.7f;  // the least normal.y a step's top may have
constexpr float kUnderfootSteepest = 0.5f;
constexpr float kHopLift = 29.4f;  // about twice the body's gravity: v² for a hop of one metre

constexpr float kJumpSpeed = 7.5f;
constexpr float kCoyoteTime = 0.14f;
constexpr float kSuperJumpWindow = 0.28f;
constexpr float kSuperJumpLift = 40.0f;

constexpr float kWaterSurface = -0.4f;
constexpr float kFloatLevel = -0.55f;
constexpr float kDiveSpeed = -2.8f;
constexpr float kSplashSpeed = -2.5f;
constexpr float kWakeSpeed = 1.5f;
constexpr float kWakesPerSecond = 3.0f;

constexpr float kHardLandingAir = 0.1f;
constexpr float kHardLandingSpeed = -17.0f;
constexpr float kKnockDownSecs = 1.8f;

constexpr common::Sfx kSplashSound = common::Sfx::Splash;
constexpr common::Sfx kThudSound = common::Sfx::Thud;
constexpr common::Sfx kJumpSound = common::Sfx::SwimLeap;

constexpr glm::vec3 kDown{0.0f, -1.0f, 0.0f};

// Every ray of a step: solid shapes, past the body itself.
struct Rays {
    const eng::PhysicsWorld& world;
    const eng::QueryFilter& filter;

    std::optional<eng::RayHit> cast(glm::vec3 from, glm::vec3 direction, float length) const {
        return world.raycast(from, direction, length, filter, true);
    }
    std::optional<eng::RayHit> down(glm::vec3 from, float length) const { return cast(from, kDown, length); }
};

bool probe_ground(const Rays& rays, glm::vec3 p) {
    const glm::vec3 spots[] = {{0.0f, 0.0f, 0.0f},
                               {kProbeSpread, 0.0f, 0.0f},
                               {-kProbeSpread, 0.0f, 0.0f},
                               {0.0f, 0.0f, kProbeSpread},
                               {0.0f, 0.0f, -kProbeSpread}};
    return std::any_of(std::begin(spots), std::end(spots),
                       [&](glm::vec3 s) { return rays.down(p + s, kProbeLength).has_value(); });
}

// Aims the vertical speed along the slope underfoot and closes a small gap to it, so that
// running downhill or off a kerb stays on the ground. False when there is nothing to follow.
bool snap_to_ground(const Rays& rays, glm::vec3 p, glm::vec3& v) {
    const std::optional<eng::RayHit> hit = rays.down(p, kSnapLength);
    if (!hit || hit->normal.y <= kSnapSteepest) return false;
    const glm::vec3 n = hit->normal;
    // The cap touches a plane of normal n when its centre is r / n.y above it.
    const float gap = hit->distance - (kCapRadius / n.y + kHalfStraight);
    if (gap >= kSnapReach) return false;
    v.y = std::max(-kSnapPull * std::max(gap - kSnapSlack, 0.0f) - (n.x * v.x + n.z * v.z) / n.y, -kSnapFastestFall);
    return true;
}

// The upward speed of a hop just high enough to clear a kerb or a low step ahead along `d`;
// none when there is none, it is too high, or the slope underfoot already rises that much.
std::optional<float> step_up_hop(const Rays& rays, glm::vec3 p, glm::vec3 d) {
    const float feet = p.y - kCentreAboveFeet;
    const std::optional<eng::RayHit> top =
        rays.down({p.x + kStepAhead * d.x, feet + kStepTopHeight, p.z + kStepAhead * d.z}, kStepTopLook);
    if (!top || top->normal.y <= kStepTopFlattest) return std::nullopt;
    const float step = kStepTopHeight - top->distance;
    if (step < kLowestStep || step >= kHighestStep) return std::nullopt;
    const bool blocked = rays.cast({p.x, feet + kStepClearance, p.z}, d, kStepWallLook).has_value();
    if (!blocked) {
        // The rise the slope under the feet gives over the same distance is no step.
        float slope = 0.0f;
        const std::optional<eng::RayHit> under = rays.down({p.x, feet + 0.3f, p.z}, 0.8f);
        if (under && under->normal.y > kUnderfootSteepest) {
            const glm::vec3 n = under->normal;
            slope = std::max(0.0f, -kStepAhead * (n.x * d.x + n.z * d.z) / n.y);
        }
        if (step - slope <= kStepClearance) return std::nullopt;
    }
    return std::sqrt((step + kStepClearance) * kHopLift);
}

// The keys' direction on the ground, along the camera's heading; zero without a key.
glm::vec3 heading(glm::vec2 input, float yaw) {
    const float r = input.x, f = input.y;
    const glm::vec3 d(r * std::cos(yaw) - f * std::sin(yaw), 0.0f, -r * std::sin(yaw) - f * std::cos(yaw));
    const float len = glm::length(d);
    return len > 0.0f ? d / len : glm::vec3(0.0f);
}

void steer(glm::vec3& v, glm::vec3 d, float speed, float acceleration, float dt) {
    glm::vec2 delta(speed * d.x - v.x, speed * d.z - v.z);
    const float most = acceleration * dt;
    const float len = glm::length(delta);
    if (len > most) delta *= most / len;
    v.x += delta.x;
    v.z += delta.y;
}

}  // namespace

void move_on_foot(eng::Res<eng::Time> time, eng::ResMut<PlayerState> state,
                  std::optional<eng::Res<camera::CamRig>> rig, std::optional<eng::Res<economy::Stats>> stats,
                  eng::Res<eng::PhysicsWorld> physics,
                  eng::Query<characters::Character&, const eng::Position&, eng::Mut<eng::LinearVelocity>,
                             const glider::Gliding*, eng::With<Player>, eng::Without<characters::Ragdoll>,
                             eng::Without<glitches::Helicopter>>
                      bodies,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::Commands commands,
                  eng::Local<eng::QueryFilter> filter) {
    PlayerState& s = *state;
    auto found = s.body ? bodies.get(*s.body) : std::nullopt;
    if (!found) {
        // Driving, knocked over or gone: a jump asked for now would fire on landing.
        s.jump_pressed = false;
        return;
    }
    auto& [character, position, velocity, gliding] = *found;
    const float dt = time->delta_secs();
    const glm::vec3 p = position.value;
    glm::vec3 v = velocity->value;
    filter->excluded.assign(1, *s.body);
    const Rays rays{*physics, *filter};

    bool grounded = probe_ground(rays, p);
    const bool in_water = p.y < kWaterSurface && !worldgen::in_rooms_volume(p);

    if (s.air_time > kHardLandingAir && grounded && s.last_vertical_speed < kHardLandingSpeed) {
        characters::push_ragdoll(commands, *s.body, glm::vec3(0.5f * v.x, 0.5f * v.y + 2.0f, 0.5f * v.z),
                                 kKnockDownSecs);
        notices.write(common::Notify{"OOF", kShout});
        sounds.write(common::PlaySfx{p, 1.0f, 1.0f, kThudSound});
        character.grounded = true;
        s.air_time = 0.0f;
        return;
    }

    if (s.jump_timer >= 0.0f) s.jump_timer += dt;
    const bool after_jump = s.jump_timer >= 0.0f && s.jump_timer <= kSnapOffAfterJump;
    if (s.air_time < 0.02f && !in_water && !after_jump && v.y < 2.5f && snap_to_ground(rays, p, v)) {
        s.jump_timer = -1.0f;
        grounded = true;
    }
    const bool supported = grounded || in_water;
    s.air_time = supported ? 0.0f : s.air_time + dt;
    s.last_vertical_speed = v.y;
    character.grounded = supported || s.air_time < 0.15f;

    const glm::vec3 d = heading(s.move_input, rig ? (*rig)->yaw : 0.0f);
    const float flat_speed = glm::length(glm::vec2(v.x, v.z));
    float speed = 0.0f;
    float acceleration = 0.0f;
    if (!in_water) {
        s.swimming = false;
        speed = s.sprint ? kRunSpeed : kWalkSpeed;
        acceleration = kAirAcceleration;
        if (grounded && d != glm::vec3(0.0f) && v.y < 1.0f) {
            if (const std::optional<float> hop = step_up_hop(rays, p, d)) {
                v.y = std::max(v.y, *hop);
                s.jump_timer = 0.0f;
            }
        }
    } else {
        if (!s.swimming && v.y < kSplashSpeed) {
            effects.write(common::SpawnFx{{p.x, p.y + 0.6f, p.z}, {0.0f, 4.0f, 0.0f}, 26, 1.0f, common::FxKind::Splash});
            sounds.write(common::PlaySfx{p, 1.0f, 1.0f, kSplashSound});
        }
        s.swimming = true;
        speed = s.sprint ? kFastSwimSpeed : kSwimSpeed;
        acceleration = kWaterAcceleration;
    }
    if (grounded) acceleration = kGroundAcceleration;
    steer(v, d, speed, acceleration, dt);
    if (glm::dot(d, d) > 0.01f) character.target_yaw = std::atan2(-d.x, -d.z);

    if (!in_water) {
        character.swim = std::max(character.swim - 4.0f * dt, 0.0f);
    } else {
        if (!s.swim_hint_shown) {
            s.swim_hint_shown = true;
            notices.write(common::Notify{std::string(kSwimHint), kHint});
        }
        // Gravity is cancelled and the swimmer eases toward its dive speed or bobs up to the float level.
        const float target = s.dive ? kDiveSpeed : std::clamp((kFloatLevel - p.y) * 3.0f, -2.0f, 3.0f);
        v.y += kBodyGravity * dt;
        v.y += (1.0f - std::exp(-6.0f * dt)) * (target - v.y);
        character.swim = std::min(character.swim + 3.0f * dt, 1.0f);
        const float phase = static_cast<float>(time->elapsed_secs_f64() * kWakesPerSecond);
        if (flat_speed > kWakeSpeed && phase - std::floor(phase) < kWakesPerSecond * dt)
            effects.write(common::SpawnFx{{p.x, p.y + 0.5f, p.z}, {0.0f, 1.5f, 0.0f}, 4, 1.0f, common::FxKind::Splash});
    }

    if (s.jump_pressed) {
        s.jump_pressed = false;
        if (supported || s.air_time < kCoyoteTime) {
            v.y = kJumpSpeed;
            s.jump_timer = 0.0f;
            s.air_time = 1.0f;  // no second jump before landing
            sounds.write(common::PlaySfx{p, 0.5f, 1.0f, kJumpSound});
        }
    }
    if (stats && economy::feature_active(**stats, economy::Feature::SuperJump) && s.jump_held &&
        s.jump_timer >= 0.0f && s.jump_timer < kSuperJumpWindow && v.y > 0.0f)
        v.y += kSuperJumpLift * dt;

    if (!gliding) velocity.write().value = v;
}

}  // namespace player
