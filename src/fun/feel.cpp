// Dust behind the sprinting player and the exhaust's pop on a sharp lift-off at high revs.
#include <cmath>

#include "fun/systems.h"
#include "worldgen/queries.h"

namespace fun {
namespace {

constexpr float kSprint = 8.0f;  // m/s across the ground
constexpr float kPuffEvery = 0.26f;
constexpr float kFeet = 0.85f;  // below the body's origin
constexpr float kFromThrottle = 0.7f, kToThrottle = 0.2f;
constexpr float kHighRevs = 0.55f;
constexpr float kPopRest = 0.7f;
constexpr std::size_t kPruneAbove = 64;

bool dusty(worldgen::GroundKind k) {
    return k == worldgen::GroundKind::Grass || k == worldgen::GroundKind::Sand || k == worldgen::GroundKind::Dirt;
}

}  // namespace

void running_dust(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                  eng::Query<const characters::Character&, const eng::LinearVelocity&, const eng::GlobalTransform&,
                             const characters::Ragdoll*>
                      bodies,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Local<float> wait,
                  eng::MessageWriter<common::SpawnFx> fx) {
    *wait -= time->delta_secs();
    if (*wait > 0.0f || player->vehicle || !player->body) return;
    const auto found = bodies.get(*player->body);
    if (!found) return;
    const auto& [character, velocity, at, knocked] = *found;
    if (knocked || !character.grounded) return;
    const glm::vec3 v = velocity.value;
    const glm::vec3 p = at.translation();
    if (std::sqrt(v.x * v.x + v.z * v.z) < kSprint || !layout) return;
    if (!dusty(worldgen::ground_kind_at(**layout, p.x, p.z)) || !(p.y - kFeet > 0.0f)) return;
    *wait = kPuffEvery;
    fx.write({{p.x, p.y - kFeet, p.z}, -0.15f * v, 2, 0.45f, common::FxKind::Dust});
}

void exhaust_backfire(eng::Res<eng::Time> time,
                      eng::Query<eng::Entity, const vehicles::Vehicle&, const vehicles::VehicleInput&,
                                 const eng::LinearVelocity&, const eng::GlobalTransform&>
                          vehicles,
                      eng::Local<Backfires> records, eng::MessageWriter<common::SpawnFx> fx,
                      eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    vehicles.each([&](eng::Entity e, const vehicles::Vehicle& car, const vehicles::VehicleInput& input,
                      const eng::LinearVelocity& velocity, const eng::GlobalTransform& at) {
        if (car.controller != vehicles::kPlayer || car.wrecked) return;
        Backfire& r = (*records)[e];
        r.rest -= dt;
        const float now = input.throttle;
        const bool lifted = r.last_throttle > kFromThrottle;
        r.last_throttle = now;
        if (!lifted || !(now < kToThrottle) || r.rest > 0.0f || !(car.engine_level >= kHighRevs)) return;
        r.rest = kPopRest;
        const glm::vec3 exhaust = at.transform_point(car.exhaust_point);
        const glm::vec3 rear = -at.forward();
        const glm::vec3 v = velocity.value;
        fx.write({exhaust, v + 6.0f * rear, 4, 0.5f, common::FxKind::Fire});
        fx.write({exhaust, v + 2.5f * rear, 2, 0.45f, common::FxKind::Smoke});
        sounds.write({exhaust, 1.3f, 0.42f, common::Sfx::Pop});
        sounds.write({exhaust, 0.9f, 0.6f, common::Sfx::Pop});
    });
    if (records->size() <= kPruneAbove) return;
    std::erase_if(*records, [&](const auto& kv) { return !vehicles.contains(kv.first); });
}

}  // namespace fun
