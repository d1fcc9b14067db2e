#pragma once
// Knocked over: the standing capsule is let go to tumble under physics with a shove and a
// spin, and stood up again once it has slid to a stop.
#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"

namespace characters {

// On a knocked-over person's root; others react to it appearing (a hat flies off).
struct Ragdoll {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    // Getting up is a removal others react to (the player's hat goes back on).
    static void on_remove(eng::World& w, eng::Entity e) { eng::record_removal<Ragdoll>(w, e); }
    // Seconds before the body may try to get up; runs on below 0 while it still spins.
    float timer = 0.0f;
};

// Knocks the person over for `duration` seconds with `velocity`, tipping it the way it is
// pushed and spinning it about the vertical. Again on a fallen person, it starts afresh.
void push_ragdoll(eng::Commands& commands, eng::Entity character, glm::vec3 velocity, float duration);
// The same with a spin of the caller's own (a punch tips the body over its own way).
void push_ragdoll(eng::Commands& commands, eng::Entity character, glm::vec3 velocity, glm::vec3 spin, float duration);

// One frame of a fallen body: its timer runs down and, once out, it slides to a halt.
// True when it gets up this frame: no longer spinning fast, or 4 s after its time ran out.
bool tick_ragdoll(Ragdoll& ragdoll, glm::vec3& linear_velocity, glm::vec3 angular_velocity, float dt);

void recover_ragdolls(eng::Res<eng::Time> time,
                      eng::Query<eng::Entity, Ragdoll&, eng::Mut<eng::Rotation>, eng::Mut<eng::LinearVelocity>,
                                 const eng::AngularVelocity&, eng::Mut<eng::Transform>>
                          bodies,
                      eng::Commands commands);

}  // namespace characters
