#include "player/hands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace player {
namespace {

// Every reach is measured from the chest, this far above the body's centre.
constexpr glm::vec3 kChest{0.0f, 0.4f, 0.0f};
constexpr float kAimBeyondChest = 7.0f;
constexpr float kPunchReach = 3.4f;
constexpr float kPunchInterval = 0.3f;
constexpr float kGrabReach = 4.0f;
constexpr float kTooHeavy = 700.0f;  // kg

// What is carried floats ahead of the head, never far below or above the line of sight.
constexpr glm::vec3 kCarryPivot{0.0f, 0.9f, 0.0f};
constexpr float kCarryDistance = 2.8f;
constexpr float kCarryLowest = -0.3f, kCarryHighest = 0.5f;
constexpr float kCarryPull = 11.0f;       // 1/s: the velocity per metre the object is off its point
constexpr float kCarryTopSpeed = 25.0f;
constexpr float kCarrySpinKept = 0.85f;   // per fixed step
constexpr float kCarryLetGo = 8.0f;       // metres off its point: stuck or left behind

constexpr common::Sfx kHitSound = common::Sfx::Punch;
constexpr common::Sfx kSwingSound = common::Sfx::Whoosh;  // a punch at nothing, and a throw
constexpr common::Sfx kGrabSound = common::Sfx::Pop;

float punch_strength(std::uint32_t level) { return 10.0f + 7.0f * static_cast<float>(level); }
float throw_speed(std::uint32_t level) { return 16.0f + 4.0f * static_cast<float>(level); }

// The share of the throw's upward kick: all of it for an object of 1 kg or less (or one whose
// mass cannot be told), less for heavier ones.
float kick_share(float mass) {
    if (!std::isfinite(mass)) return 1.0f;
    return std::min(1.0f, 1.0f / mass);
}

glm::vec3 unit_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

}  // namespace

glm::vec3 aim_direction(const camera::CamRig& rig) {
    const glm::vec3 d = unit_or_zero(rig.look - rig.eye);
    if (d != glm::vec3(0.0f)) return d;
    return {-std::sin(rig.yaw), 0.0f, -std::cos(rig.yaw)};
}

void use_hands(eng::Res<eng::ButtonInput<eng::MouseButton>> mouse, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
               eng::Res<common::UiFocus> focus, eng::Res<camera::CamRig> rig, eng::ResMut<economy::Stats> stats,
               eng::Res<eng::PhysicsWorld> physics, eng::ResMut<PlayerState> state,
               eng::Query<const eng::GlobalTransform&, eng::Mut<characters::Character>> bodies,
               eng::Query<const eng::RigidBody*, const eng::MassProperties*> aimed,
               eng::Query<eng::Mut<eng::LinearVelocity>, const eng::MassProperties*> held,
               eng::Query<const eng::Transform&, eng::With<PlacedBlock>> blocks,
               eng::MessageWriter<common::Punch> punches, eng::MessageWriter<items::PlaceItem> placed,
               eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
               eng::Local<eng::QueryFilter> aim_filter) {
    PlayerState& s = *state;
    if (!s.body) return;
    if (s.vehicle) {
        s.aim.reset();
        return;
    }
    auto body = bodies.get(*s.body);
    if (!body) return;
    auto& [transform, character] = *body;

    // The aim is kept up to date even while a menu is open, for those who only look at it.
    const glm::vec3 chest = transform.translation() + kChest;
    const glm::vec3 eye = rig->eye;
    const glm::vec3 d = aim_direction(*rig);
    // The filter keeps its list from frame to frame: the body it leaves out is all it holds.
    aim_filter->excluded.assign(1, *s.body);
    const std::optional<eng::RayHit> hit =
        physics->raycast(eye, d, glm::length(eye - chest) + kAimBeyondChest, *aim_filter);
    s.aim.reset();
    if (hit) s.aim = Aim{hit->entity, eye + d * hit->distance, hit->normal};

    if (focus->ui_open || !focus->mouse_look) return;
    const std::uint32_t level = stats.read().upgrade_level;

    if (s.held) {
        if (mouse->just_pressed(eng::MouseButton::Left)) {
            if (auto object = held.get(*s.held)) {
                auto& [velocity, mass] = *object;
                const float m = mass ? mass->mass : std::numeric_limits<float>::quiet_NaN();
                velocity.write().value = throw_speed(level) * d + glm::vec3(0.0f, 3.0f * kick_share(m), 0.0f);
            }
            s.held.reset();
            character.write().punch = 1.0f;
            sounds.write(common::PlaySfx{chest, 1.0f, 1.0f, kSwingSound});
            return;
        }
        if (keys->just_pressed(eng::KeyCode::KeyE)) {
            s.held.reset();
            return;
        }
    }

    const auto in_reach = [&](float reach) { return s.aim && glm::length(s.aim->point - chest) <= reach; };

    if (!s.held && mouse->pressed(eng::MouseButton::Left) && s.punch_cooldown <= 0.0f) {
        s.punch_cooldown = kPunchInterval;
        characters::Character& c = character.write();
        c.punch = 1.0f;
        if (const glm::vec3 flat = unit_or_zero({d.x, 0.0f, d.z}); flat != glm::vec3(0.0f))
            c.target_yaw = std::atan2(-flat.x, -flat.z);
        if (in_reach(kPunchReach)) {
            const Aim& a = *s.aim;
            punches.write(common::Punch{a.entity, a.point, a.normal, d, punch_strength(level), s.body});
            // The same blow sounds a little different from place to place.
            const float pitch = 0.9f + 0.3f * (a.point.x - std::floor(a.point.x));
            sounds.write(common::PlaySfx{a.point, 1.0f, pitch, kHitSound});
        } else {
            sounds.write(common::PlaySfx{chest, 0.4f, 1.6f, kSwingSound});
        }
    }

    if (!s.held && keys->just_pressed(eng::KeyCode::KeyE) && in_reach(kGrabReach)) {
        // The collider may be a part; what is carried is the body it belongs to.
        const eng::Entity object = hit->body;
        if (auto found = aimed.get(object)) {
            const auto& [kind, mass] = *found;
            if (kind && *kind == eng::RigidBody::Dynamic) {
                if (!mass || !(mass->mass < kTooHeavy)) {
                    notices.write(common::Notify{"TOO HEAVY. SKIP LEG DAY LESS.", 1});
                } else {
                    s.held = object;
                    sounds.write(common::PlaySfx{s.aim->point, 1.0f, 0.7f, kGrabSound});
                }
            }
        }
    }

    if (s.hotbar && mouse->just_pressed(eng::MouseButton::Right)) {
        std::optional<PlaceAim> target;
        if (s.aim) {
            target = PlaceAim{s.aim->point, s.aim->normal, std::nullopt};
            if (const eng::Transform* block = blocks.get(hit->body)) target->block = block->translation;
        }
        const auto slot = static_cast<std::uint8_t>(std::min<std::size_t>(*s.hotbar, 255));
        place_item(slot, target, chest, rig->yaw, stats, placed, notices, sounds);
    }
}

void carry_held(eng::Res<camera::CamRig> rig, eng::ResMut<PlayerState> state, eng::Query<const eng::Position&> bodies,
                eng::Query<const eng::Position&, eng::Mut<eng::LinearVelocity>, eng::Mut<eng::AngularVelocity>> objects) {
    PlayerState& s = *state;
    if (!s.held || !s.body) return;
    const eng::Position* body = bodies.get(*s.body);
    if (!body) return;
    auto object = objects.get(*s.held);
    if (!object) {
        s.held.reset();
        return;
    }
    auto& [position, velocity, spin] = *object;

    // Looking straight down would put the object under the feet; it stays out in front.
    glm::vec3 d = aim_direction(*rig);
    d.y = std::clamp(d.y, kCarryLowest, kCarryHighest);
    d = unit_or_zero(d);

    const glm::vec3 offset = body->value + kCarryPivot + kCarryDistance * d - position.value;
    const float off = glm::length(offset);
    if (!(off <= kCarryLetGo)) {
        s.held.reset();
        return;
    }
    glm::vec3 v = kCarryPull * offset;
    if (kCarryPull * off > kCarryTopSpeed) v *= kCarryTopSpeed / (kCarryPull * off);
    velocity.write().value = v;
    spin.write().value *= kCarrySpinKept;
}

}  // namespace player
