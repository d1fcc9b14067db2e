#include "characters/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "characters/helpers.h"

namespace characters {
namespace {

constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
constexpr float kHeadHeight = 1.62f;  // the head's centre above the feet
constexpr float kNeckBase = 1.34f;
constexpr float kBigHead = 2.4f;
constexpr float kFeet = -0.83f;  // the feet below the capsule's centre
constexpr float kEyeHeight = 0.8f;  // above the capsule's centre, where a look starts from
constexpr float kRim = 0.032f;  // how far a pupil may wander from its home

glm::quat ry(float a) { return glm::angleAxis(a, glm::vec3(0.0f, 1.0f, 0.0f)); }

}  // namespace

float ease_factor(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

glm::quat ease_rotation(glm::quat from, glm::quat to, float k) {
    float cosine = glm::dot(from, to);
    if (cosine < 0.0f) {
        to = -to;
        cosine = -cosine;
    }
    if (cosine > 0.9999999f) return glm::normalize(from * (1.0f - k) + to * k);
    const float angle = std::acos(cosine);
    const float sine = std::sin(angle);
    return from * (std::sin((1.0f - k) * angle) / sine) + to * (std::sin(k * angle) / sine);
}

float stretch_noodle(Noodle& noodle, glm::vec3 velocity, bool ragdolled, float dt) {
    const float target = ragdolled ? std::clamp((glm::length(velocity) - 4.0f) * 0.14f, 0.0f, 2.4f) : 0.0f;
    noodle.stretch_speed += (-9.0f * noodle.stretch_speed + 90.0f * (target - noodle.stretch)) * dt;
    noodle.stretch = std::clamp(noodle.stretch + noodle.stretch_speed * dt, -0.35f, 3.0f);
    return noodle.stretch;
}

glm::quat head_target(const std::optional<glm::vec3>& look_at, glm::vec3 root, float yaw) {
    if (!look_at) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 d = *look_at - (root + glm::vec3(0.0f, kEyeHeight, 0.0f));
    const float distance = glm::length(d);
    d = distance > 0.0f ? d / distance : glm::vec3(0.0f, 0.0f, -1.0f);
    d = ry(-yaw) * d;
    const float aside = d.x == 0.0f && d.z == 0.0f ? 0.0f : std::clamp(std::atan2(-d.x, -d.z), -1.2f, 1.2f);
    const float up = std::clamp(std::asin(std::clamp(d.y, -0.99f, 0.99f)), -0.4f, 0.5f);
    return ry(aside) * rx(up);
}

void pose_head(eng::Transform& head, float stretch, bool big_heads, glm::quat target, float dt) {
    float size = head.scale.x;
    size += ((big_heads ? kBigHead : 1.0f) - size) * ease_factor(6.0f, dt);
    head.scale = glm::vec3(size);
    head.translation.y = std::max(stretch, 0.0f) * 0.55f + (size - 1.0f) * 0.2f + kHeadHeight;
    head.rotation = ease_rotation(head.rotation, target, ease_factor(5.0f, dt));
}

float neck_length(float head_height) { return std::max(head_height - 0.1f - kNeckBase, 0.02f); }

void advance_character(Character& c, glm::vec3 velocity, bool ragdolled, float dt, bool landing_squash) {
    c.speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    c.walk_phase += c.speed * dt * 2.4f;
    c.punch = std::max(c.punch - 4.0f * dt, 0.0f);
    c.wave = std::max(c.wave - dt, 0.0f);
    c.startle = std::max(c.startle - dt, 0.0f);
    c.arms_forward = std::max(c.arms_forward - 2.5f * dt, 0.0f);
    // A fallen person keeps its facing, and stands up facing the same way.
    if (!ragdolled) {
        c.yaw += std::remainder(c.target_yaw - c.yaw, kTurn) * ease_factor(12.0f, dt);
        const float fall = c.last_vertical_speed;
        if (landing_squash && fall < -5.0f && velocity.y - fall > 4.0f) {
            c.squash = std::max(c.squash, std::clamp((-4.0f - fall) / 12.0f, 0.15f, 1.0f) * 0.8f);
            c.squash_speed = 0.0f;
        }
    }
    c.last_vertical_speed = velocity.y;
    c.squash_speed += (-180.0f * c.squash - 14.0f * c.squash_speed) * dt;
    c.squash = std::clamp(c.squash + c.squash_speed * dt, -0.5f, 1.0f);
}

eng::Transform body_transform(const Character& c, bool ragdolled, bool t_pose, std::uint64_t visual_bits, float t) {
    const float run_lean =
        c.swim < 0.4f && c.grounded && !ragdolled ? 0.16f * std::clamp((c.speed - 3.0f) * 0.125f, 0.0f, 1.0f) : 0.0f;
    const float stroke = std::min(c.speed / 3.0f, 1.0f);
    const glm::quat facing = ry(c.yaw);
    eng::Transform body;
    // A negative angle tips the body forward.
    body.rotation = facing * rx(-(stroke * c.swim * 1.05f + c.swim * 0.2f + run_lean));
    // Out of step with the neighbours, by the visual's identifier.
    const float breath =
        c.speed < 0.5f && !ragdolled ? 1.0f + 0.012f * std::sin(static_cast<float>(visual_bits % 97) + 1.7f * t) : 1.0f;
    const float wide = 1.0f + 0.18f * c.squash;
    body.scale = glm::vec3(wide, (1.0f - 0.3f * c.squash) * breath, wide);
    const float bob =
        t_pose || c.swim > 0.5f ? 0.0f : std::min(c.speed / 6.0f, 1.0f) * std::abs(std::sin(2.0f * c.walk_phase)) * 0.05f;
    const float seat = ragdolled ? 0.0f : c.sit;
    const glm::vec3 back = facing * glm::vec3(0.0f, 0.0f, 1.0f);
    body.translation = glm::vec3(0.55f * seat * back.x, kFeet + bob + stroke * c.swim - 0.3f * seat, 0.55f * seat * back.z);
    if (c.tilt != 0.0f) {
        // About the body's own right axis through the root's centre: positive tips it forward.
        const glm::quat tip = glm::angleAxis(-c.tilt, facing * glm::vec3(1.0f, 0.0f, 0.0f));
        body.rotation = tip * body.rotation;
        body.translation = tip * body.translation;
    }
    return body;
}

void jiggle_pupil(Pupil& pupil, glm::vec3 body_velocity, float dt) {
    const glm::vec2 acceleration(-90.0f * pupil.offset.x - 60.0f * (body_velocity.x * 0.0006f) - 6.0f * pupil.velocity.x,
                                 60.0f * ((-9.81f - body_velocity.y) * 0.0006f) - 90.0f * pupil.offset.y -
                                     6.0f * pupil.velocity.y);
    pupil.velocity += acceleration * dt;
    glm::vec2 offset = pupil.offset + pupil.velocity * dt;
    const float reach = glm::length(offset);
    if (reach > kRim) {
        pupil.velocity *= -0.4f;
        offset *= kRim / reach;
    }
    pupil.offset = offset;
}

void animate_characters(eng::Res<eng::Time> time, eng::Res<CharacterMods> mods,
                        std::optional<eng::Res<settings::Settings>> settings, CharacterRoots roots,
                        CharacterParts parts, LimbQuery limbs, eng::Local<PoseMap> poses) {
    const float dt = time->delta_secs();
    const float t = time->elapsed_secs();
    const bool reduced_motion = settings && (*settings)->reduced_motion;
    poses->clear();
    roots.each([&](Character& c, const eng::LinearVelocity& velocity, const eng::GlobalTransform& global,
                   Noodle* noodle, const Ragdoll* ragdoll, const TPose* t_pose) {
        const glm::vec3 v = velocity.value;
        const bool ragdolled = ragdoll != nullptr;
        const float stretch = noodle ? stretch_noodle(*noodle, v, ragdolled, dt) : 0.0f;
        if (auto head = parts.get(c.head)) {
            // A fallen person looks straight ahead.
            const glm::quat target = head_target(ragdolled ? std::nullopt : c.look_at, global.translation(), c.yaw);
            eng::Transform h = head->get();
            pose_head(h, stretch, mods->big_heads, target, dt);
            set_transform(*head, h);
            if (auto neck = parts.get(c.neck)) {
                eng::Transform n = neck->get();
                n.scale.y = neck_length(h.translation.y);
                set_transform(*neck, n);
            }
        }
        advance_character(c, v, ragdolled, dt, !reduced_motion);
        if (auto body = parts.get(c.visual))
            set_transform(*body, body_transform(c, ragdolled, t_pose != nullptr, c.visual.bits(), t));
        poses->insert(c.visual, pose_record(c, stretch, c.visual, ragdolled, t_pose != nullptr));
    });
    pose_limbs(*poses, limbs, t, dt);
}

void jiggle_pupils(eng::Res<eng::Time> time, eng::Query<Pupil&, eng::Mut<eng::Transform>> pupils,
                   eng::Query<const eng::Position&, eng::Mut<Character>> roots) {
    const float dt = time->delta_secs();
    const float step = std::max(dt, 0.0001f);
    pupils.each([&](Pupil& pupil, eng::Mut<eng::Transform> transform) {
        auto root = roots.get(pupil.owner);
        if (!root) return;
        const auto& [position, character] = *root;
        const glm::vec3 moved = (position.value - character->last_position) / step;
        jiggle_pupil(pupil, ry(-character->yaw) * moved, dt);
        eng::Transform moved_to = *transform;
        moved_to.translation = pupil.home + glm::vec3(pupil.offset, 0.0f);
        set_transform(transform, moved_to);
    });
    roots.each([](const eng::Position& position, eng::Mut<Character> character) {
        if (character->last_position != position.value) character.write().last_position = position.value;
    });
}

}  // namespace characters
