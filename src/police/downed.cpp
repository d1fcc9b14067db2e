// Bringing the police helicopter down: blasts nearby and heavy things flying into it cost it
// hit points; at none left it becomes a falling wreck that smokes and, once it has come to
// rest or at the latest 9 s on, blows up.
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "chase/chase.h"
#include "chatter/chatter.h"
#include "difficulty/difficulty.h"
#include "police/police.h"

namespace police {
namespace {

constexpr float kBlastReachBeyond = 5.0f;
constexpr float kRamRadius = 3.6f;
constexpr float kRamSpeed = 9.0f;
constexpr float kRamDamage = 1.2f;
constexpr float kRammerMemory = 2.0f;
constexpr float kHitAbove = 1.5f;   // "HIT" above this, "SMOKING" at or below
constexpr float kSmokesFrom = 2.0f;
constexpr float kPenalty = 0.5f;
constexpr float kCooldown[3] = {600.0f, 300.0f, 150.0f};

constexpr float kWreckFuse = 0.6f;
constexpr float kWreckLatest = 9.0f;
constexpr float kLandingHeight = 4.0f;
constexpr float kLandingFall = -1.0f;

const char* const kDownTip =
    "You brought down the police helicopter. The pilot's fine (a parachute, and a lot to say about it). The "
    "department is furious (half a star), and it'll be a while before they find another.";

// Whether a beat of `rate` a second fell between the previous frame and this one.
bool beat(double elapsed, double rate, float dt) {
    const double x = rate * elapsed;
    return x - std::floor(x) < rate * double(dt);
}

}  // namespace

float blast_damage(float distance, float radius) {
    const float reach = radius + kBlastReachBeyond;
    if (!(distance < reach) || !(reach > 0.0f)) return 0.0f;
    return 1.2f + 2.4f * (1.0f - distance / reach);
}

void hit_police_helicopter(eng::Commands commands, eng::Res<eng::Time> time,
                           std::optional<eng::Res<eng::PhysicsWorld>> physics,
                           eng::MessageReader<common::Explosion> explosions, DamageableHelis helis,
                           eng::Query<const eng::RigidBody&, const eng::LinearVelocity&> bodies,
                           eng::ResMut<chase::Wanted> wanted, eng::ResMut<economy::Stats> stats,
                           eng::Query<eng::Entity, const eng::GlobalTransform&, const chase::Chaser&> chasers,
                           eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                           eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                           eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<npc::Say> says,
                           eng::Local<HeliDamageScratch> scratch) {
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    scratch->blasts.clear();
    for (const common::Explosion& x : explosions.read()) scratch->blasts.push_back(x);

    helis.each([&](eng::Entity e, PoliceHeli& heli, const eng::Transform& t) {
        const float before = heli.hit_points;
        const glm::vec3 at = t.translation;
        for (const common::Explosion& x : scratch->blasts) heli.hit_points -= blast_damage(glm::distance(x.at, at), x.radius);

        for (auto& hit : heli.hits) hit.second += dt;
        std::erase_if(heli.hits, [](const auto& hit) { return hit.second >= kRammerMemory; });

        if (physics) {
            (*physics)->overlap_sphere(kRamRadius, at, eng::QueryFilter{}, scratch->touching);
            for (const eng::OverlapHit& touch : scratch->touching) {
                const eng::Entity body = touch.body.is_null() ? touch.entity : touch.body;
                if (body == e) continue;
                if (std::any_of(heli.hits.begin(), heli.hits.end(), [&](const auto& h) { return h.first == body; }))
                    continue;
                const auto moving = bodies.get(body);
                if (!moving) continue;
                const auto& [kind, velocity] = *moving;
                if (kind != eng::RigidBody::Dynamic || !(glm::length(velocity.value - heli.velocity) >= kRamSpeed))
                    continue;
                heli.hits.emplace_back(body, 0.0f);
                heli.hit_points -= kRamDamage;
                effects.write({at, glm::vec3(0.0f), 24, 1.0f, common::FxKind::Sparks});
                sounds.write({at, 1.0f, 0.7f, common::Sfx::Thud});
            }
        }

        if (heli.hit_points < before && heli.hit_points > 0.0f) {
            notices.write({heli.hit_points > kHitAbove ? "THE HELICOPTER'S HIT!" : "THE HELICOPTER'S SMOKING!", 1});
            shakes.write({0.3f});
        }
        if (heli.hit_points <= kSmokesFrom && beat(elapsed, 6.0, dt))
            effects.write({at, glm::vec3(0.0f, 1.5f, 0.0f), 3, 1.0f, common::FxKind::BlackSmoke});
        if (heli.hit_points > 0.0f) return;

        // Down it goes, as the same entity with its meshes and rotor: a falling body now.
        commands.entity(e).insert(HeliWreck{}, eng::RigidBody::Dynamic, eng::Collider::cuboid(2.4f, 2.0f, 7.0f),
                                  eng::Position{at}, eng::Rotation{t.rotation},
                                  eng::LinearVelocity{0.6f * heli.velocity + glm::vec3(0.0f, 2.0f, 0.0f)},
                                  eng::AngularVelocity{glm::vec3(0.6f, 5.5f, 0.3f)}, eng::Mass{1800.0f});
        stamps.write({"HELICOPTER DOWN!", glm::vec4(1.0f, 0.45f, 0.2f, 1.0f)});
        notices.write({kDownTip, 2});
        sounds.write({at, 1.2f, 0.8f, common::Sfx::Explosion});
        shakes.write({0.8f});
        const std::uint8_t difficulty = difficulty::level();
        wanted->stars = std::min(wanted->stars + kPenalty, chase::wanted_cap(difficulty));
        wanted->heli_cooldown = kCooldown[chase::difficulty_index(difficulty)];
        stats->copswrecked += 1;
        stats->helisdowned += 1;

        std::optional<eng::Entity> nearest;
        float best = std::numeric_limits<float>::infinity();
        chasers.each([&](eng::Entity car, const eng::GlobalTransform& g, const chase::Chaser& chaser) {
            if (!chaser.police) return;
            const float d = glm::distance(g.translation(), at);
            if (d < best) {
                best = d;
                nearest = car;
            }
        });
        if (nearest)
            says.write(chatter::say_line_ref(*nearest, chatter::code(chatter::SpeakerKind::Cop),
                                             chatter::code(chatter::Topic::HeliDown), 2.4f));
    });
}

bool wreck_ends(float age, glm::vec3 position, glm::vec3 velocity, float ground) {
    if (!(age > kWreckFuse)) return false;
    return age > kWreckLatest || (velocity.y > kLandingFall && position.y < std::max(ground, 0.0f) + kLandingHeight);
}

void drop_helicopter_wreck(eng::Commands commands, eng::Res<eng::Time> time,
                           std::optional<eng::Res<worldgen::IslandLayout>> layout,
                           eng::Query<eng::Entity, HeliWreck&, const eng::Position&, const eng::LinearVelocity&> wrecks,
                           eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::HoldSfx> hold,
                           eng::MessageWriter<common::Explosion> explosions) {
    const float dt = time->delta_secs();
    wrecks.each([&](eng::Entity e, HeliWreck& wreck, const eng::Position& p, const eng::LinearVelocity& v) {
        wreck.age += dt;
        const glm::vec3 at = p.value;
        if (beat(wreck.age, 10.0, dt)) {
            effects.write({at, glm::vec3(0.0f, 2.0f, 0.0f), 4, 1.0f, common::FxKind::BlackSmoke});
            effects.write({at, glm::vec3(0.0f), 2, 1.0f, common::FxKind::Fire});
        }
        hold.write({e, 0.7f, 0.6f, common::Sfx::HeliRotor});
        const float ground = layout ? worldgen::height_at(**layout, at.x, at.z) : 0.0f;
        if (!wreck_ends(wreck.age, at, v.value, ground)) return;
        explosions.write({at, 9.0f, 1.3f, at.y > 0.5f});
        effects.write({at, glm::vec3(0.0f, 8.0f, 0.0f), 30, 1.0f, common::FxKind::Debris});
        commands.entity(e).despawn();
    });
}

}  // namespace police
