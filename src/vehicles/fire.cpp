#include "vehicles/fire.h"

namespace vehicles {
namespace {

constexpr float kSmokingBelow = 55.0f;  // engine health
constexpr float kDarkBelow = 25.0f;
constexpr float kLightSmokeEvery = 0.22f;  // s
constexpr float kDarkSmokeEvery = 0.08f;
constexpr float kWreckSmokeEvery = 0.35f;
constexpr float kBurnsFor = 7.0f;  // s before it goes up
constexpr float kBlastRadius = 11.0f;
constexpr common::Sfx kCatchingFireSound = common::Sfx::Alarm;

}  // namespace

Burn burn(Vehicle& v, float dt) {
    Burn out;
    v.smoke_timer -= dt;
    if (!v.wrecked) {
        if (v.smoke_timer <= 0.0f && v.engine_health < kSmokingBelow) {
            const bool dark = v.engine_health < kDarkBelow;
            v.smoke_timer = dark ? kDarkSmokeEvery : kLightSmokeEvery;
            out.smoke = dark ? common::FxKind::BlackSmoke : common::FxKind::Smoke;
        }
        if (v.engine_health <= 0.0f || v.health <= 0.0f) {
            // Only the first burning frame warns, and only the one who drives it then.
            out.warned = v.fire_time == 0.0f && v.controller == kPlayer;
            v.fire_time += dt;
            out.flames = true;
            if (v.fire_time > kBurnsFor) {
                v.wrecked = true;
                v.engine_health = 0.0f;
                out.exploded = true;
            }
        }
    }
    if (v.wrecked && v.smoke_timer <= 0.0f) {
        v.smoke_timer = kWreckSmokeEvery;
        out.wreck_smoke = true;
    }
    return out;
}

void burn_vehicles(eng::Res<eng::Time> time, std::optional<eng::Res<VehicleModelCache>> cache,
                   eng::Query<eng::Entity, Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> vehicles,
                   eng::Query<const GlassPart&, eng::Mut<eng::Visibility>> glass,
                   eng::Query<const eng::ChildOf&, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>,
                              eng::With<Deformable>>
                       bodywork,
                   eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::Notify> notices,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Explosion> explosions,
                   eng::MessageWriter<common::GameEvent> events) {
    const float dt = time->delta_secs();
    vehicles.each([&](eng::Entity e, Vehicle& veh, const eng::GlobalTransform& g, const eng::LinearVelocity* velocity) {
        const Burn b = burn(veh, dt);
        if (!b.smoke && !b.flames && !b.wreck_smoke) return;
        // Just above the engine.
        const glm::vec3 at = g.transform_point(veh.engine_point + glm::vec3(0.0f, 0.3f, 0.0f));
        const glm::vec3 v = velocity ? velocity->value : glm::vec3(0.0f);
        if (b.smoke)
            fx.write(common::SpawnFx{at, glm::vec3(0.6f * v.x, 0.6f * v.y + 1.5f, 0.6f * v.z), 1, 1.0f, *b.smoke});
        if (b.warned) {
            notices.write(common::Notify{"YOUR VEHICLE IS ON FIRE. CONSIDER LEAVING (F).", 3});
            sounds.write(common::PlaySfx{at, 1.0f, 1.0f, kCatchingFireSound});
        }
        if (b.flames)
            fx.write(common::SpawnFx{at, glm::vec3(0.8f * v.x, 0.8f * v.y + 2.0f, 0.8f * v.z), 1, 1.0f,
                                     common::FxKind::Fire});
        if (b.exploded) {
            explosions.write(common::Explosion{at, kBlastRadius, 1.0f, false});
            events.write(common::GameEvent{common::event::TotalLoss{at}});
            glass.each([&](const GlassPart& part, eng::Mut<eng::Visibility> shown) {
                if (part.vehicle == e && shown->mode != eng::Visibility::Hidden)
                    shown.write().mode = eng::Visibility::Hidden;
            });
            if (cache)
                bodywork.each([&](const eng::ChildOf& link, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>> m) {
                    if (link.parent == e) m.write().material = (*cache)->charred;
                });
        }
        if (b.wreck_smoke)
            fx.write(common::SpawnFx{at, glm::vec3(0.0f, 2.0f, 0.0f), 1, 1.0f, common::FxKind::BlackSmoke});
    });
}

}  // namespace vehicles
