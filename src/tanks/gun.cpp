// The tank gun and its shells: the army's tanks fire when the player is in their sights, the
// player's tank on a click; shells drop on a shallow arc and burst on what they strike, beside
// a police helicopter or at the end of their flight. A player's burst near a driving police
// car raises the level.
#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "difficulty/difficulty.h"
#include "noise/noise.h"
#include "tanks/tanks.h"

namespace tanks {
namespace {

constexpr float kMuzzleAhead = 3.9f;
constexpr float kMuzzleSpeed = 95.0f;
constexpr float kPlayerReload = 1.6f;
constexpr float kArmyReload = 4.5f;
constexpr float kArmyRange = 95.0f;
constexpr float kArmyAlign = 0.985f;
constexpr float kRecoil = 0.9f;
constexpr float kShellLife = 4.0f;
constexpr float kLongestStep = 0.05f;
constexpr float kRayMargin = 0.2f;
constexpr float kOffSurface = 0.3f;
constexpr float kFuse = 4.5f;
constexpr float kStruckRadius = 7.5f;
constexpr float kFuseRadius = 6.0f;
constexpr float kSpentRadius = 5.0f;
constexpr float kBlastPower = 1.4f;
constexpr float kWitnessRange = 110.0f;
constexpr float kWantedRise = 0.8f;
constexpr float kPostCooldown = 150.0f;
constexpr std::size_t kHitsLooked = 6;

}  // namespace

bool ai_has_shot(glm::vec3 muzzle_base, glm::vec3 forward, glm::vec3 target) {
    const glm::vec3 to = target - muzzle_base;
    const float d = glm::length(to);
    if (!(d < kArmyRange)) return false;
    const float along = d > 0.0f && std::isfinite(d) ? glm::dot(forward, to / d) : 0.0f;
    return along > kArmyAlign;
}

TankWarfare tank_warfare(float stars, std::uint8_t difficulty) {
    TankWarfare out;
    out.stars = std::min(stars + kWantedRise, chase::wanted_cap(difficulty));
    const std::uint8_t now = chase::whole_stars(out.stars);
    if (now > chase::whole_stars(stars)) out.announce = now;
    return out;
}

void fire_tank_guns(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                    std::optional<eng::Res<common::UiFocus>> focus,
                    std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                    std::optional<eng::Res<TankAssets>> assets, GunTanks tanks, eng::Query<Turret&> turrets,
                    eng::Query<const eng::GlobalTransform&> placed, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Shake> shakes,
                    eng::MessageWriter<feed::Post> posts, eng::ResMut<economy::Stats> stats,
                    eng::Local<float> post_cooldown) {
    const float dt = time->delta_secs();
    *post_cooldown -= dt;
    if (!assets) return;
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* target_at = who ? placed.get(*who) : nullptr;
    const bool clicked = (!focus || !(*focus)->ui_open) && mouse && (*mouse)->just_pressed(eng::MouseButton::Left);

    tanks.each([&](eng::Entity tank, const HasTurret& fitted, const eng::GlobalTransform& hull,
                   eng::LinearVelocity& velocity, const vehicles::Vehicle& v, const ArmyTank* army) {
        Turret* turret = turrets.get(fitted.turret);
        if (!turret) return;
        turret->reload -= dt;
        if (turret->reload > 0.0f || v.wrecked) return;
        const eng::GlobalTransform* barrel = placed.get(turret->barrel);
        if (!barrel) return;
        const glm::vec3 b = barrel->translation();
        const glm::vec3 z = glm::normalize(glm::vec3(barrel->m[2]));
        const glm::vec3 f = -z;
        const bool mine = player->vehicle && *player->vehicle == tank;
        if (mine) {
            if (!clicked) return;
        } else if (!army || v.controller != vehicles::kNonPlayer || !target_at ||
                   !ai_has_shot(b, f, target_at->translation())) {
            return;
        }
        turret->reload = mine ? kPlayerReload : kArmyReload;
        const glm::vec3 muzzle = b + kMuzzleAhead * f;
        const TankAssets& a = **assets;
        commands.spawn(eng::Name{"Shell"}, Shell{tank, kMuzzleSpeed * f + velocity.value, kShellLife, mine},
                       ShellMarker{}, eng::Mesh3d{a.shell}, eng::MeshMaterial3d<eng::StandardMaterial>{a.shell_material},
                       eng::Transform{muzzle, look_rotation(f), glm::vec3(1.0f)}, eng::NotShadowCaster{});
        effects.write({muzzle, glm::vec3(0.0f), 1, 0.7f, common::FxKind::Flash});
        effects.write({muzzle, 6.0f * f, 10, 1.2f, common::FxKind::Smoke});
        effects.write({hull.translation() - glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(0.0f), 14, 1.4f, common::FxKind::Dust});
        sounds.write({muzzle, mine ? 1.2f : 1.0f, 1.35f, common::Sfx::Explosion});
        velocity.value.x += kRecoil * z.x;
        velocity.value.z += kRecoil * z.z;
        if (!mine) return;
        stats->shells += 1;
        shakes.write({0.45f});
        if (*post_cooldown <= 0.0f) {
            *post_cooldown = kPostCooldown;
            posts.write({"is that a TANK?? firing?? on a TUESDAY??"});
        }
    });
}

void fly_shells(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                eng::Query<eng::Entity, Shell&, eng::Transform&> shells,
                eng::Query<const eng::Transform&, eng::With<police::PoliceHeli>, eng::Without<Shell>> helis,
                eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&> vehicles,
                eng::ResMut<chase::Wanted> wanted, eng::MessageWriter<common::Explosion> explosions,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> effects,
                eng::Local<ShellScratch> scratch) {
    const float h = std::min(time->delta_secs(), kLongestStep);
    eng::QueryFilter& filter = scratch->filter;
    filter.excluded.resize(1);
    shells.each([&](eng::Entity e, Shell& shell, eng::Transform& t) {
        shell.time_left -= h;
        shell.velocity.y -= kShellGravity * h;
        const glm::vec3 step = shell.velocity * h;
        const float m = glm::length(step);
        const glm::vec3 at = t.translation;

        std::optional<glm::vec3> burst;
        float radius = kSpentRadius;
        bool struck = false;
        if (physics && std::isfinite(m) && m > 0.0f) {
            const glm::vec3 dir = step / m;
            filter.excluded[0] = shell.shooter;
            const std::vector<eng::RayHit> hits = (*physics)->raycast_all(at, dir, m + kRayMargin, filter, true);
            const std::size_t looked = std::min(hits.size(), kHitsLooked);
            for (std::size_t i = 0; i < looked; ++i) {
                if (hits[i].body == shell.shooter) continue;
                burst = at + dir * hits[i].distance + kOffSurface * hits[i].normal;
                radius = kStruckRadius;
                struck = true;
                break;
            }
        }
        if (!burst) {
            bool near_heli = false;
            helis.each([&](const eng::Transform& heli) {
                near_heli = near_heli || glm::distance(heli.translation, at) <= kFuse;
            });
            if (near_heli) {
                burst = at;
                radius = kFuseRadius;
            } else if (shell.time_left <= 0.0f) {
                burst = at;
                radius = kSpentRadius;
            }
        }
        if (!burst) {
            t.translation = at + step;
            const float speed = glm::length(shell.velocity);
            t.rotation = look_rotation(speed > 0.0f && std::isfinite(speed) ? shell.velocity / speed
                                                                             : glm::vec3(0.0f, 0.0f, -1.0f));
            if (static_cast<int>(shell.time_left * 20.0f) % 3 == 0)
                effects.write({t.translation, glm::vec3(0.0f), 1, 0.4f, common::FxKind::Smoke});
            return;
        }

        explosions.write({*burst, radius, kBlastPower, struck});
        commands.entity(e).despawn();
        if (!shell.by_player) return;
        bool witnessed = false;
        vehicles.each([&](const vehicles::Vehicle& v, const eng::GlobalTransform& g) {
            if (witnessed || v.kind != vehicles::VehicleKind::PoliceCruiser || v.controller != vehicles::kNonPlayer ||
                v.wrecked || !(glm::distance(g.translation(), *burst) <= kWitnessRange))
                return;
            witnessed = true;
            chase::Wanted& w = *wanted;
            if (w.grace > 0.0f) return;
            const TankWarfare rise = tank_warfare(w.stars, difficulty::level());
            w.stars = rise.stars;
            w.last_seen = *burst;
            w.unseen = 0.0f;
            if (rise.announce)
                notices.write({fmt::format("WANTED LEVEL {}: TANK WARFARE (UNLICENSED)", *rise.announce), 1});
        });
    });
}

}  // namespace tanks
