// The tornado: a grey funnel that wobbles across the ground towards where the player stood,
// whirls every loose body up into a band, flings the trees it passes and dies out after 42 s.
#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "events/events.h"
#include "events/shared.h"

namespace events {
namespace {

constexpr float kWhirlRadius = 22.0f;
constexpr float kWhirlHeight = 80.0f;
constexpr float kFlingReach = 16.0f;
constexpr float kLife = 42.0f;

}  // namespace

glm::vec3 whirl_pull(glm::vec3 offset) {
    const float dx = offset.x, dz = offset.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float dc = std::max(d, 1.0f);
    glm::vec3 w(-8.0f * dx / dc, 14.0f * std::max(1.0f - dc / kWhirlRadius, 0.0f), -8.0f * dz / dc);
    // On the axis itself there is no way round.
    const float inv = 1.0f / d;
    if (std::isfinite(inv)) {
        w.x += 22.0f * -dz * inv;
        w.z += 22.0f * dx * inv;
    }
    if (offset.y > 45.0f) w.y -= 12.0f;
    return w;
}

void tornado_drift(eng::Res<eng::Time> time, Opt<worldgen::IslandLayout> layout,
                   eng::Query<eng::Entity, Tornado&, eng::Transform&> tornadoes,
                   eng::Query<const FunnelPiece&, eng::Transform&, eng::Without<Tornado>> pieces,
                   Opt<eng::PhysicsWorld> physics, Whirled bodies, Flung props_near,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices,
                   eng::Commands commands, eng::Local<PullScratch> scratch) {
    static const worldgen::IslandLayout kNoIsland{};
    const worldgen::IslandLayout& island = layout ? **layout : kNoIsland;
    const float dt = time->delta_secs();
    const float kv = 1.0f - std::exp(-1.2f * dt);
    const glm::vec3 spin(3.0f * dt, 6.0f * dt, 1.5f * dt);
    for (auto [e, tornado, at] : tornadoes) {
        tornado.age += dt;
        const float t = tornado.age;
        glm::vec3& p = at.translation;
        p.x += (tornado.velocity.x + 3.0f * std::sin(0.4f * t)) * dt;
        p.y += tornado.velocity.y * dt;
        p.z += (tornado.velocity.z + 3.0f * std::cos(0.31f * t)) * dt;
        p.y = std::max(worldgen::height_at(island, p.x, p.z), 0.0f);
        if (!on_grid(island, p.x, p.z) || t > kLife) {
            commands.entity(e).despawn();
            notices.write(common::Notify{"The tornado has dissipated. Your cows are wherever they are now.", 2});
            continue;
        }
        const glm::vec3 base = p;
        effects.write(common::SpawnFx{base + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, 4.0f, 0.0f}, 3, 3.0f,
                                      common::FxKind::Dust});
        if (!physics) continue;
        (*physics)->overlap_cylinder(kWhirlRadius, kWhirlHeight, base + glm::vec3(0.0f, 30.0f, 0.0f),
                                     glm::quat(1.0f, 0.0f, 0.0f, 0.0f), eng::QueryFilter{}, scratch->hits);
        scratch->taken.clear();
        for (const eng::OverlapHit& hit : scratch->hits) {
            const eng::Entity body = body_of(hit);
            if (std::find(scratch->taken.begin(), scratch->taken.end(), body) != scratch->taken.end()) continue;
            scratch->taken.push_back(body);
            if (auto found = bodies.get(body)) {
                auto& [position, velocity, angular, kind] = *found;
                if (kind == eng::RigidBody::Dynamic) {
                    velocity.value = velocity.value * (1.0f - kv) + whirl_pull(position.value - base) * kv;
                    if (angular) angular->value += spin;
                }
            }
            if (auto tree = props_near.get(body)) {
                auto& [prop, where] = *tree;
                const glm::vec3 offset = where.translation() - base;
                if (prop.fallen || !(glm::length(offset) < kFlingReach)) continue;
                const float l = std::sqrt(offset.x * offset.x + offset.z * offset.z);
                glm::vec3 dir(0.0f, 0.0f, 1.0f);
                if (l > 0.0f && std::isfinite(l)) dir = glm::vec3(-offset.z / l, 0.0f, offset.x / l);
                props::launch_prop(commands, body, prop, where, dir, 12.0f);
            }
        }
    }
    const float now = time->elapsed_secs();
    for (auto [piece, local] : pieces) {
        const float ph = piece.phase;
        local.rotation = glm::angleAxis(4.0f * now + ph, glm::vec3(0.0f, 1.0f, 0.0f));
        local.translation.x = 0.25f * ph * std::sin(1.3f * now + ph);
        local.translation.z = 0.25f * ph * std::cos(1.1f * now + ph);
    }
}

}  // namespace events
