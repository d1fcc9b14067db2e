#include "effects/blast.h"

#include <algorithm>
#include <cmath>

#include "characters/ragdoll.h"
#include "engine/numeric.h"

namespace effects {

using common::FxKind;
using common::SpawnFx;

namespace {

constexpr float kPush = 22.0f;        // m/s per unit of force at the blast
constexpr float kTumble = 0.3f;       // of the push, as spin about the horizontal
constexpr float kLift = 0.8f;         // upwards, added to the way out before normalising
constexpr float kKnockOver = 0.1f;    // people nearer in than this falloff fall over
constexpr float kHitPerForce = 30.0f;
constexpr float kHitFloor = 12.0f;    // what a static or breakable thing feels at the very edge
constexpr float kHitImpulse = 4000.0f;
constexpr float kDentAt = 1.5f;       // m, how far from the vehicle's centre the blast strikes
constexpr float kShakeReaches = 7.0f;
constexpr glm::vec3 kFlashColour{1.0f, 0.7f, 0.4f};  // sRGB
constexpr float kFlashRangeReaches = 6.0f;
constexpr float kFlashLift = 1.5f;
constexpr float kCraterRadius = 0.55f;
constexpr float kCraterDepth = 0.22f;

std::uint32_t count_of(float n) { return eng::saturating_cast<std::uint32_t>(std::trunc(n)); }

glm::vec3 camera_at(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    const eng::GlobalTransform* cam = cameras.single();
    return cam ? cam->translation() : glm::vec3(0.0f);
}

void spawn_flash_light(eng::Commands& commands, glm::vec3 at, float reach) {
    eng::PointLight light;
    light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(kFlashColour, 1.0f)));
    light.intensity = kFlashFirstLumens;
    light.range = kFlashRangeReaches * reach;
    const eng::Transform placed = eng::Transform::from_translation(at + glm::vec3(0.0f, kFlashLift, 0.0f));
    commands.spawn(FlashLight{kFlashSecs, kFlashSecs, kFlashFirstLumens / 10.0f * reach}, light, placed,
                   eng::GlobalTransform{placed.matrix()});
}

}  // namespace

float blast_reach(float radius) { return std::isfinite(radius) ? std::max(radius, 0.0f) : 0.0f; }

std::array<SpawnFx, 5> blast_particles(glm::vec3 at, float r) {
    return {SpawnFx{at, glm::vec3(0.0f), 1, r / 6.0f, FxKind::Flash},
            SpawnFx{at, glm::vec3(0.0f, 4.0f, 0.0f), count_of(5.0f * r), r / 5.0f, FxKind::Fire},
            SpawnFx{at, glm::vec3(0.0f, 2.0f, 0.0f), count_of(2.5f * r), r / 6.0f, FxKind::BlackSmoke},
            SpawnFx{at, glm::vec3(0.0f), count_of(3.0f * r), r / 8.0f, FxKind::Debris},
            SpawnFx{at, glm::vec3(0.0f), count_of(4.0f * r), 1.5f, FxKind::Sparks}};
}

float blast_volume(float r) { return std::clamp(r / 8.0f, 0.7f, 2.0f); }

float blast_shake(float r, float distance) {
    if (!(r > 0.0f) || !std::isfinite(distance)) return 0.0f;
    return std::clamp(1.0f - distance / (kShakeReaches * r), 0.0f, 1.0f);
}

float blast_falloff(float r, float distance) {
    if (!(r > 0.0f) || !std::isfinite(distance)) return 0.0f;
    return std::clamp(1.0f - distance / r, 0.0f, 1.0f);
}

glm::vec3 push_direction(glm::vec3 at, glm::vec3 body) {
    const glm::vec3 off = body - at;
    const float len = glm::length(off);
    if (!(len > 0.0f)) return glm::vec3(0.0f, 1.0f, 0.0f);
    return glm::normalize(off / len + glm::vec3(0.0f, kLift, 0.0f));
}

float flash_intensity(const FlashLight& f) {
    if (!(f.total > 0.0f)) return 0.0f;
    const float k = f.left / f.total;
    return k * k * f.peak;
}

BlastOutcome blast_on_body(const common::Explosion& blast, const BodyInBlast& body) {
    const float r = blast_reach(blast.radius);
    const float force = std::isfinite(blast.power) ? blast.power : 0.0f;
    const glm::vec3 off = body.position - blast.at;
    const float dc = glm::length(off);
    const bool at_blast = !(dc > 0.0f);
    const glm::vec3 u = at_blast ? glm::vec3(0.0f, 1.0f, 0.0f) : off / dc;
    const bool fixed = body.kind == eng::RigidBody::Static;
    const float d = fixed && body.collider_distance ? *body.collider_distance : dc;

    BlastOutcome out;
    out.falloff = blast_falloff(r, d);
    out.direction = push_direction(blast.at, body.position);
    out.linear = body.linear;
    out.angular = body.angular;
    const float push = kPush * force * out.falloff;
    if (!fixed) {
        out.linear += out.direction * push;
        const float h = std::hypot(off.x, off.z);
        if (h > 0.0f) out.angular += kTumble * push * glm::vec3(off.z / h, 0.0f, -off.x / h);
        if (body.character && out.falloff > kKnockOver) out.knock_down_secs = 2.5f + 2.0f * out.falloff;
        if (body.vehicle) {
            const glm::quat back = glm::inverse(body.rotation);
            vehicles::VehicleImpact dent;
            dent.point = at_blast ? glm::vec3(0.0f, -kDentAt, 0.0f) : back * (-kDentAt * u);
            dent.direction = at_blast ? glm::vec3(0.0f, 1.0f, 0.0f) : back * u;
            dent.strength = kHitPerForce * out.falloff * force;
            out.dent = dent;
        }
    }
    if (fixed || body.breakable) out.hit_strength = kHitPerForce * out.falloff * force + kHitFloor;
    return out;
}

void explode(eng::MessageReader<common::Explosion> blasts,
             eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
             std::optional<eng::Res<eng::PhysicsWorld>> physics,
             eng::Query<const eng::Position&, const eng::Rotation*, eng::LinearVelocity*, eng::AngularVelocity*,
                        const eng::RigidBody*, const characters::Character*, const vehicles::Vehicle*,
                        const common::Breakable*>
                 bodies,
             eng::Query<const common::Breakable&> breakables, eng::MessageWriter<SpawnFx> fx,
             eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Shake> shakes,
             eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Hit> hits,
             eng::MessageWriter<terrain::DeformTerrain> craters,
             eng::MessageWriter<vehicles::VehicleImpact> impacts, eng::Commands commands) {
    if (blasts.is_empty()) return;
    const glm::vec3 eye = camera_at(cameras);
    for (const common::Explosion& blast : blasts.read()) {
        const float r = blast_reach(blast.radius);
        const glm::vec3 p = blast.at;
        for (const SpawnFx& s : blast_particles(p, r)) fx.write(s);
        sounds.write(common::PlaySfx{p, blast_volume(r), 1.0f, common::Sfx::Explosion});
        shakes.write(common::Shake{blast_shake(r, glm::distance(eye, p))});
        spawn_flash_light(commands, p, r);
        events.write(common::GameEvent{common::event::Exploded{p}});
        if (blast.crater) craters.write(terrain::DeformTerrain{p, kCraterRadius * r, kCraterDepth * r});
        if (!physics || !(r > 0.0f)) continue;
        const float force = std::isfinite(blast.power) ? blast.power : 0.0f;

        for (const eng::Entity e : (*physics)->overlap_sphere(r, p)) {
            const eng::BodyId id = (*physics)->find(e);
            auto found = id.valid() ? bodies.get(e) : std::nullopt;
            if (!found) {
                if (breakables.contains(e))
                    hits.write(common::Hit{e, std::nullopt, p, glm::vec3(0.0f, 1.0f, 0.0f), kHitPerForce * force,
                                           kHitImpulse});
                continue;
            }
            auto& [position, rotation, linear, angular, kind, character, vehicle, breakable] = *found;
            BodyInBlast body;
            body.position = position.value;
            if (rotation) body.rotation = rotation->value;
            if (linear) body.linear = linear->value;
            if (angular) body.angular = angular->value;
            body.kind = kind ? *kind : eng::RigidBody::Static;
            if (body.kind == eng::RigidBody::Static) body.collider_distance = (*physics)->distance_to_collider(id, p, r);
            body.character = character != nullptr;
            body.vehicle = vehicle != nullptr;
            body.breakable = breakable != nullptr;

            const BlastOutcome out = blast_on_body(blast, body);
            if (body.kind != eng::RigidBody::Static) {
                if (linear) linear->value = out.linear;
                if (angular) angular->value = out.angular;
            }
            if (out.knock_down_secs) characters::push_ragdoll(commands, e, out.linear, *out.knock_down_secs);
            if (out.dent) {
                vehicles::VehicleImpact dent = *out.dent;
                dent.vehicle = e;
                impacts.write(dent);
            }
            if (out.hit_strength)
                hits.write(common::Hit{e, std::nullopt, p, out.direction, *out.hit_strength, kHitImpulse});
        }
    }
}

void fade_flash_lights(eng::Res<eng::Time> time, eng::Query<eng::Entity, FlashLight&, eng::PointLight&> flashes,
                       eng::Commands commands) {
    const float dt = time->delta_secs();
    flashes.each([&](eng::Entity e, FlashLight& f, eng::PointLight& light) {
        f.left -= dt;
        if (f.left <= 0.0f) {
            commands.entity(e).despawn();
            return;
        }
        light.intensity = flash_intensity(f);
    });
}

}  // namespace effects
