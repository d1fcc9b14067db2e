// The saucer's visit: it sinks to its hover height, circles lazily, lifts every loose body in
// its beam, takes the cows that reach it, and after 45 s shoots off with a count of them.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "events/events.h"
#include "events/shared.h"

namespace events {
namespace {

constexpr float kBeamRadius = 9.0f;
constexpr float kBeamHeight = 60.0f;
constexpr float kMaxPull = 14.0f;
constexpr float kAbductReach = 4.0f;

}  // namespace

glm::vec3 beam_pull(glm::vec3 d) {
    glm::vec3 w(0.8f * d.x, 9.0f - 0.05f * std::min(d.y, 0.0f), 0.8f * d.z);
    const float l = glm::length(w);
    if (l > kMaxPull) w *= kMaxPull / l;
    return w;
}

void ufo_visit(eng::Res<eng::Time> time, eng::Query<eng::Entity, Ufo&, eng::Transform&> saucers,
               Opt<eng::PhysicsWorld> physics, Pulled bodies, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands, eng::Local<PullScratch> scratch) {
    const float dt = time->delta_secs();
    const float k1 = 1.0f - std::exp(-1.5f * dt);
    const float k2 = 1.0f - std::exp(-0.8f * dt);
    const float kv = 1.0f - std::exp(-2.0f * dt);
    const glm::quat spin = glm::angleAxis(1.5f * dt, glm::vec3(0.0f, 1.0f, 0.0f));
    // Cows taken this frame: a cow under two saucers is taken once.
    scratch->taken.clear();
    for (auto [e, ufo, at] : saucers) {
        ufo.age += dt;
        const float t = ufo.age;
        const glm::vec3 target(ufo.centre.x + 25.0f * std::sin(0.3f * t), ufo.centre.y + 1.5f * std::sin(1.3f * t),
                               ufo.centre.z + 25.0f * std::cos(0.23f * t));
        if (t < 4.0f) {
            at.translation = at.translation * (1.0f - k2) + target * k2;
        } else if (t <= 45.0f) {
            at.translation = at.translation * (1.0f - k1) + target * k1;
        } else {
            at.translation.y += 60.0f * (t - 45.0f) * dt;
        }
        at.rotation = spin * at.rotation;
        if (t > 55.0f) {
            commands.entity(e).despawn();
            notices.write(
                common::Notify{fmt::format("The UFO left with {} cow(s). They seemed happy.", ufo.abducted), 2});
            continue;
        }
        if (!(t >= 4.0f && t < 45.0f) || !physics) continue;
        (*physics)->overlap_cylinder(kBeamRadius, kBeamHeight, at.translation - glm::vec3(0.0f, 30.0f, 0.0f),
                                     glm::quat(1.0f, 0.0f, 0.0f, 0.0f), eng::QueryFilter{}, scratch->hits);
        const std::vector<eng::OverlapHit>& hits = scratch->hits;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const eng::Entity body = body_of(hits[i]);
            // A body of several colliders is met once per collider: pulled once.
            if (std::any_of(hits.begin(), hits.begin() + std::ptrdiff_t(i),
                            [&](const eng::OverlapHit& h) { return body_of(h) == body; }))
                continue;
            auto found = bodies.get(body);
            if (!found) continue;
            auto& [position, velocity, kind, cow] = *found;
            // Loose bodies only: a kinematic one keeps its scripted path.
            if (kind != eng::RigidBody::Dynamic) continue;
            const glm::vec3 d = at.translation - position.value;
            velocity.value = velocity.value * (1.0f - kv) + beam_pull(d) * kv;
            if (!cow || !(glm::length(d) < kAbductReach)) continue;
            if (std::find(scratch->taken.begin(), scratch->taken.end(), body) != scratch->taken.end()) continue;
            scratch->taken.push_back(body);
            ufo.abducted += 1;
            sounds.write(common::PlaySfx{position.value, 1.0f, 0.7f, common::Sfx::Moo});
            notices.write(common::Notify{"COW ABDUCTED", 1});
            commands.entity(body).despawn();
        }
    }
}

}  // namespace events
