#include "vehicles/impacts.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "vehicles/dents.h"

namespace vehicles {
namespace {

// Below this a contact tells nothing it was hit.
constexpr float kHitSpeed = 2.0f;
// Below this (and within the cooldown) a contact is no impact: kerbs, landings, nudges.
constexpr float kImpactSpeed = 5.5f;
constexpr float kImpactCooldown = 0.12f;  // s: eight 64 Hz steps
// The most of the impulse's speed change a contact's approach may count for: a fast touch that
// pushes nothing is a graze.
constexpr float kImpulseAllowance = 1.25f;
// Ploughing through a fence costs a vehicle about half the impact.
constexpr float kBreakthroughShare = 0.55f;

constexpr float kHardCrash = 14.0f;
constexpr float kDebrisStrength = 10.0f;
constexpr float kCrashEventStrength = 12.0f;
constexpr float kGlassStrength = 9.0f;
constexpr float kTyreStrength = 10.0f;
constexpr float kWheelLossStrength = 17.0f;

constexpr common::Sfx kCrashSound = common::Sfx::Crash;
constexpr common::Sfx kHardCrashSound = common::Sfx::BigCrash;
constexpr common::Sfx kGlassSound = common::Sfx::Shatter;
constexpr common::Sfx kBlowOutSound = common::Sfx::Pop;
constexpr common::Sfx kThudSound = common::Sfx::Thud;

// The mass a body's inverse mass stands for, 0 when none (immovable, or not a number).
float mass_of(float inverse_mass) {
    if (!std::isfinite(inverse_mass) || inverse_mass < std::numeric_limits<float>::min()) return 0.0f;
    const float m = 1.0f / inverse_mass;
    return std::isfinite(m) ? m : 0.0f;
}

float usable_inverse_mass(float inverse_mass) {
    return std::isfinite(inverse_mass) && inverse_mass > 0.0f ? inverse_mass : 0.0f;
}

float sturdiness_root(const Vehicle& v) {
    const float s = v.handling.sturdiness;
    return std::isfinite(s) && s > 0.0f ? std::sqrt(s) : 1.0f;
}

// The hardest contact of a vehicle's step.
struct Hardest {
    float speed = 0.0f;
    glm::vec3 at{0.0f};
    glm::vec3 toward{0.0f};  // from the vehicle towards what it hit
};

// One vehicle's contacts of the last step: hits on what it touched, the give-back of the first
// breakable it ploughed through, and its hardest contact.
struct ContactScan {
    eng::Entity self;
    float mass = 0.0f;   // 0 when undefined
    float scale = 1.0f;  // turns the impulse into the vehicle's speed change
    glm::vec3 prev_velocity{0.0f};
    glm::vec3 velocity{0.0f};
    bool broke_through = false;
    Hardest hardest;

    void scan(const eng::PhysicsWorld& pw, eng::Query<const common::Breakable&>& breakables,
              eng::MessageWriter<common::Hit>& hits) {
        const std::vector<eng::ContactPair>& pairs = pw.contacts();
        for (const std::uint32_t at : pw.contacts_of(self)) {
            const eng::ContactPair& pair = pairs[at];
            if (pair.sensor) continue;
            const bool first = pair.first == self;
            const eng::Entity other = first ? pair.second : pair.first;
            const eng::BodyId other_id = pw.find(other);
            const float other_inverse =
                pw.contains(other_id) ? usable_inverse_mass(pw.mass_properties(other_id).inverse_mass) : 0.0f;
            const common::Breakable* breakable = breakables.get(other);
            // Normals point at the pair's first body: turned to point away from the vehicle.
            const float towards_other = first ? -1.0f : 1.0f;
            const std::span<const eng::ContactPoint> points(pair.points);
            for (std::size_t begin = 0; begin < points.size();) {
                std::size_t end = begin;
                float impulse = 0.0f;
                while (end < points.size() && points[end].manifold == points[begin].manifold)
                    impulse += points[end++].normal_impulse;
                const float own_change = impulse / scale;
                const float other_change = impulse * other_inverse;
                for (std::size_t i = begin; i < end; ++i)
                    touch(points[i], towards_other * points[i].normal, other, breakable, own_change, other_change,
                          hits);
                begin = end;
            }
        }
    }

    void touch(const eng::ContactPoint& p, glm::vec3 n, eng::Entity other, const common::Breakable* breakable,
               float own_change, float other_change, eng::MessageWriter<common::Hit>& hits) {
        const float approach = p.approach_speed;
        const float own = std::min(approach, kImpulseAllowance * own_change);
        const float hit = std::min(approach, kImpulseAllowance * std::max(own_change, other_change));
        if (hit > kHitSpeed) {
            if (!breakable) {
                hits.write(common::Hit{other, self, p.point, n, hit, mass});
            } else if (breakable->break_speed < own && !broke_through) {
                hits.write(common::Hit{other, self, p.point, n, own, mass});
                velocity += breakable->carry_through * (prev_velocity - velocity);
                broke_through = true;
            }
        }
        if (own > hardest.speed) hardest = Hardest{own, p.point, n};
    }
};

}  // namespace

float damage_factor(std::uint8_t controller, std::uint8_t difficulty) {
    if (controller != kPlayer) return 1.0f;
    if (difficulty == 0) return 0.6f;
    if (difficulty == 2) return 1.0f;
    return 0.85f;
}

Damage impact_damage(const Vehicle& vehicle, glm::vec3 point, float strength, float factor) {
    const float half_length = vehicle.half_extents.z;
    // The engine suffers most from what lands on it or on the vehicle's nose.
    const bool near = glm::length(point - vehicle.engine_point) < 0.8f * half_length || point.z < -0.35f * half_length;
    Damage d;
    d.health = 1.4f * std::pow(std::max(strength - 4.0f, 0.0f), 1.25f) * factor;
    d.engine = factor * std::max(strength - (near ? 5.0f : 8.0f), 0.0f) * (near ? 2.6f : 0.8f);
    return d;
}

bool glass_breaks(float strength, bool broken, SplitMix64& draws) {
    if (!(strength > kGlassStrength) || broken) return false;
    const float chance = std::min(std::max((strength - kGlassStrength) / 11.0f, 0.0f), 0.85f);
    return draws.next_unit() < chance;
}

WheelHit hit_wheels(Vehicle& vehicle, glm::vec3 point, float strength, SplitMix64& draws) {
    WheelHit out;
    std::optional<std::size_t> nearest;
    float d = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < vehicle.wheels.size(); ++i) {
        const WheelState& w = vehicle.wheels[i];
        if (w.detached) continue;
        // Nearer the tyre's middle than its mount's top.
        const float at = glm::length(point - (w.mount - glm::vec3(0.0f, 0.3f, 0.0f)));
        if (!nearest || at < d) {
            nearest = i;
            d = at;
        }
    }
    if (!nearest) return out;
    WheelState& wheel = vehicle.wheels[*nearest];
    if (strength > kTyreStrength && d < 1.2f && !wheel.tyre_burst && draws.next_unit() < 0.6f) {
        wheel.tyre_burst = true;
        out.burst = nearest;
    }
    // The bulldozer's tracks stay on, but the draw is taken all the same.
    if (strength > kWheelLossStrength && d < 1.3f && draws.next_unit() < 0.45f &&
        vehicle.kind != VehicleKind::Bulldozer) {
        wheel.detached = true;
        out.lost = nearest;
    }
    return out;
}

void detect_impacts(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                    eng::Query<eng::Entity, Vehicle&, const eng::Position&, const eng::Rotation&,
                               eng::Mut<eng::LinearVelocity>>
                        vehicles,
                    eng::Query<const common::Breakable&> breakables, eng::MessageWriter<common::Hit> hits,
                    eng::MessageWriter<VehicleImpact> impacts) {
    const float dt = time->delta_secs();
    const eng::PhysicsWorld& pw = *physics;
    vehicles.each([&](eng::Entity e, Vehicle& veh, const eng::Position& pos, const eng::Rotation& rot,
                      eng::Mut<eng::LinearVelocity> velocity) {
        veh.impact_cooldown -= dt;
        const eng::BodyId id = pw.find(e);
        ContactScan scan;
        scan.self = e;
        scan.mass = pw.contains(id) ? mass_of(pw.mass_properties(id).inverse_mass) : 0.0f;
        scan.scale = std::max(scan.mass, 1.0f);
        scan.prev_velocity = veh.prev_velocity;
        scan.velocity = velocity->value;
        scan.scan(pw, breakables, hits);
        if (scan.broke_through) velocity.write().value = scan.velocity;

        const float speed = scan.hardest.speed * (scan.broke_through ? kBreakthroughShare : 1.0f);
        if (speed > kImpactSpeed && veh.impact_cooldown <= 0.0f) {
            const glm::quat back = glm::inverse(rot.value);
            impacts.write(VehicleImpact{e, back * (scan.hardest.at - pos.value), back * -scan.hardest.toward,
                                        speed / sturdiness_root(veh)});
            veh.impact_cooldown = kImpactCooldown;
            veh.last_impact = speed;
        }
        veh.prev_velocity = scan.velocity;
    });
}

void apply_impacts(eng::Res<eng::Time> time, eng::MessageReader<VehicleImpact> impacts,
                   eng::Query<Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                   eng::Query<const GlassPart&, eng::Mut<eng::Visibility>, eng::Without<WheelVisual>> glass,
                   WheelVisualQuery wheel_visuals, eng::Query<const eng::Children&> children,
                   BodyworkQuery bodywork, PartLookQuery part_looks, eng::Commands commands,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> fx,
                   std::optional<eng::MessageWriter<common::Shake>> shakes, eng::MessageWriter<common::GameEvent> events,
                   eng::MessageWriter<common::Notify> notices) {
    // A fresh sequence every frame, from the clock: the same crash at the same moment plays alike.
    SplitMix64 draws{eng::saturating_cast<std::uint64_t>(time->elapsed_secs() * 1000.0f) ^ 0x9E3779B97F4A7C15ull};
    const std::uint8_t difficulty = difficulty::level();
    for (const VehicleImpact& impact : impacts.read()) {
        auto found = vehicles.get(impact.vehicle);
        if (!found) continue;
        auto [veh, transform, velocity] = *found;
        const glm::vec3 p = impact.point;
        const float n = impact.strength;
        const glm::vec3 at = transform.transform_point(p);
        const glm::vec3 v = velocity.value;
        const bool player = veh.controller == kPlayer;

        const Damage damage = impact_damage(veh, p, n, damage_factor(veh.controller, difficulty));
        veh.health = std::max(0.0f, veh.health - damage.health);
        veh.engine_health = std::max(0.0f, veh.engine_health - damage.engine);

        const bool hard = n > kHardCrash;
        sounds.write(common::PlaySfx{at, std::clamp(n / 18.0f, 0.3f, 1.3f), 0.85f + 0.3f * draws.next_unit(),
                                     hard ? kHardCrashSound : kCrashSound});
        if (hard) sounds.write(common::PlaySfx{at, std::clamp(n / 20.0f, 0.6f, 1.6f), 0.45f, kThudSound});
        fx.write(common::SpawnFx{at, 0.3f * v, eng::saturating_cast<std::uint32_t>(1.2f * n), 1.0f,
                                 common::FxKind::Sparks});
        if (n > kDebrisStrength)
            fx.write(common::SpawnFx{at, 0.3f * v, eng::saturating_cast<std::uint32_t>(0.4f * n), 1.0f,
                                     common::FxKind::Debris});
        if (player) {
            // The camera rig owns the shakes; without one there is nothing to shake.
            if (shakes) shakes->write(common::Shake{std::min(n / 30.0f, 0.9f)});
            if (n > kCrashEventStrength) events.write(common::GameEvent{common::event::Crash{n * 3.6f, at}});
        }

        const PartsHit parts_hit{impact.vehicle, p, at, n, &transform, v, &draws};
        if (const eng::Children* kids = children.get(impact.vehicle)) {
            dent_deformables(kids->list, bodywork, p, impact.direction, n);
            damage_parts(parts_hit, veh, kids->list, bodywork, part_looks, commands, events, notices);
        }

        if (glass_breaks(n, veh.glass_broken, draws)) {
            veh.glass_broken = true;
            glass.each([&](const GlassPart& g, eng::Mut<eng::Visibility> shown) {
                if (g.vehicle == impact.vehicle && shown->mode != eng::Visibility::Hidden)
                    shown.write().mode = eng::Visibility::Hidden;
            });
            sounds.write(common::PlaySfx{at, 1.0f, 1.0f, kGlassSound});
            fx.write(common::SpawnFx{at + glm::vec3(0.0f, 0.5f, 0.0f), 0.5f * v, 30, 1.0f, common::FxKind::Glass});
        }

        const WheelHit wheel = hit_wheels(veh, p, n, draws);
        if (wheel.burst) {
            sounds.write(common::PlaySfx{at, 1.0f, 1.0f, kBlowOutSound});
            if (player) notices.write(common::Notify{"TYRE: DECEASED", 1});
        }
        if (wheel.lost) launch_runaway_wheel(parts_hit, veh, *wheel.lost, wheel_visuals, commands, events, notices);
    }
}

}  // namespace vehicles
