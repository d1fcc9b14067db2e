#include "characters/ragdoll.h"

#include <glm/gtc/quaternion.hpp>

namespace characters {
namespace {

// Every push spins the body at 3 rad/s about the vertical; slower than that, it may get up.
constexpr float kSpin = 3.0f;
constexpr float kLatestUp = -4.0f;  // seconds past its time when a body gets up, spinning or not
constexpr float kGetUpRaise = 0.4f;  // metres: most of the way from lying (0.33) to standing (0.83) height

}  // namespace

void push_ragdoll(eng::Commands& commands, eng::Entity character, glm::vec3 velocity, float duration) {
    push_ragdoll(commands, character, velocity, glm::vec3(0.6f * velocity.z, kSpin, -0.6f * velocity.x), duration);
}

void push_ragdoll(eng::Commands& commands, eng::Entity character, glm::vec3 velocity, glm::vec3 spin, float duration) {
    commands.entity(character)
        .insert(Ragdoll{duration}, eng::LockedAxes::all_unlocked(), eng::Friction{0.6f, eng::CombineRule::Average},
                eng::LinearVelocity{velocity}, eng::AngularVelocity{spin});
}

bool tick_ragdoll(Ragdoll& ragdoll, glm::vec3& linear_velocity, glm::vec3 angular_velocity, float dt) {
    ragdoll.timer -= dt;
    if (ragdoll.timer > 0.0f) return false;
    linear_velocity /= 1.0f + 4.0f * dt;
    return ragdoll.timer < kLatestUp || glm::length(angular_velocity) < kSpin;
}

void recover_ragdolls(eng::Res<eng::Time> time,
                      eng::Query<eng::Entity, Ragdoll&, eng::Mut<eng::Rotation>, eng::Mut<eng::LinearVelocity>,
                                 const eng::AngularVelocity&, eng::Mut<eng::Transform>>
                          bodies,
                      eng::Commands commands) {
    const float dt = time->delta_secs();
    bodies.each([&](eng::Entity e, Ragdoll& ragdoll, eng::Mut<eng::Rotation> rotation,
                    eng::Mut<eng::LinearVelocity> linear, const eng::AngularVelocity& angular,
                    eng::Mut<eng::Transform> transform) {
        glm::vec3 v = linear->value;
        const bool gets_up = tick_ragdoll(ragdoll, v, angular.value, dt);
        if (v != linear->value) linear.write().value = v;
        if (!gets_up) return;
        // The body takes the rotation and velocity now; the raised transform reaches it
        // through the copy of moved transforms before the next step.
        const glm::quat upright(1.0f, 0.0f, 0.0f, 0.0f);
        rotation.write().value = upright;
        linear.write().value = glm::vec3(0.0f);
        eng::Transform& t = transform.write();
        t.rotation = upright;
        t.translation.y += kGetUpRaise;
        commands.entity(e).remove<Ragdoll>();
        commands.entity(e).insert(eng::LockedAxes::rotation_locked(), eng::Friction{0.0f, eng::CombineRule::Min});
    });
}

}  // namespace characters
