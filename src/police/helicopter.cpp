// The police helicopter: it comes at a high level, hovers beside the player, holds the
// stars while its crew sees them, circles the last sighting once it lost them, and flies off
// when the chase no longer needs it. It also spins every helicopter rotor and lights the
// searchlights after dark.
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

#include "chase/chase.h"
#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "police/helpers.h"
#include "police/police.h"
#include "police_state/helicopter.h"

namespace police {
namespace {

constexpr std::uint64_t kSpawnSalt = 0x9E3779B97F4A3204ull;

constexpr std::uint8_t kStarsNeeded[3] = {5, 4, 3};
constexpr float kBaseRange[3] = {65.0f, 85.0f, 110.0f};
constexpr float kBaseWatch[3] = {7.0f, 11.0f, 20.0f};
constexpr float kTopSpeed[3] = {24.0f, 29.0f, 36.0f};

constexpr glm::vec3 kArrival{160.0f, 90.0f, -120.0f};
constexpr glm::vec3 kLeaveStep{49.28f, 17.25f, 29.57f};  // 60 m along (20, 7, 12)
constexpr float kLeaveTime = 12.0f;
constexpr float kLostAfter = 4.0f;
constexpr float kSearchRadius = 38.0f;
constexpr float kSearchHeight = 30.0f;
constexpr float kHoverOut = 24.0f;
constexpr float kHoverHeight = 46.0f;
constexpr float kBuried = 2.5f;  // m of ground above the target that hide it
constexpr float kRotorSpin = 28.0f;
constexpr float kLightFull = 9000000.0f;
constexpr glm::vec3 kRotorAt{0.0f, 1.55f, 0.0f};
constexpr std::uint32_t kSolidLayer = 1;

const char* const kHeliTip =
    "The police helicopter is up! While it can see you, the stars won't fade. Hide from it: under a bridge, in a "
    "tunnel, under water (Ctrl dives), in the fog. Or bring it down.";

float wrap_angle(float a) {
    const float two_pi = glm::two_pi<float>();
    const float m = std::fmod(a + glm::pi<float>(), two_pi);
    return (m < 0.0f ? m + two_pi : m) - glm::pi<float>();
}

}  // namespace

bool police_heli_wanted(float stars, float cooldown, std::uint8_t difficulty) {
    return chase::whole_level_byte(stars) >= kStarsNeeded[chase::difficulty_index(difficulty)] && !(cooldown > 0.0f);
}

float sun_height(float day) {
    if (!std::isfinite(day)) day = 0.5f;
    const float pi = glm::pi<float>();
    float a;
    if (day >= 0.2f && day < 0.8f) a = (day - 0.2f) / 0.6f * pi;
    else a = (day + (day >= 0.8f ? -0.8f : 0.2f)) / 0.4f * pi + pi;
    const float s = std::sin(a), c = 0.9f * std::cos(a);
    return s / std::sqrt(s * s + c * c + 0.42f * 0.42f);
}

HeliSight heli_sight(float day, float fog, float dimming, std::uint8_t difficulty) {
    const float s = sun_height(day);
    const float night = smoothstep(std::clamp((s - 0.1f) / -0.22f, 0.0f, 1.0f));
    const float dark = smoothstep(std::clamp((s - 0.08f) / -0.23f, 0.0f, 1.0f));
    const float f = std::isnan(fog) ? 0.0f : std::clamp(fog, 0.0f, 1.0f);
    const float k = std::isnan(dimming) ? 0.0f : std::clamp(dimming, 0.0f, 1.0f);
    const float clarity = std::clamp((1.0f - 0.72f * f) * (1.0f - 0.4f * k) * (1.0f - 0.25f * dark), 0.2f, 1.0f);
    const float base = kBaseRange[chase::difficulty_index(difficulty)];
    HeliSight out;
    out.night = night;
    out.range = std::min(clarity * base, 34.0f * night + (1.0f - night) * base);
    out.drop = std::clamp(1.0f - clarity, 0.0f, 1.0f) * 18.0f;
    return out;
}

glm::vec3 search_orbit_point(glm::vec3 last_seen, float ground, float phase, float elapsed) {
    const float angle = phase + 0.45f * elapsed;
    return {last_seen.x + kSearchRadius * std::cos(angle), std::max(ground, last_seen.y) + kSearchHeight,
            last_seen.z + kSearchRadius * std::sin(angle)};
}

bool heli_sees(const HeliSightCheck& c) {
    const glm::vec2 flat{c.target.x - c.heli.x, c.target.z - c.heli.z};
    if (!(glm::length(flat) <= c.range)) return false;
    if (c.ground - c.target.y > kBuried) return false;
    if (c.physics && chase::hide_reason(*c.physics, c.target, c.on_foot)) return false;
    if (!c.physics) return true;
    const glm::vec3 from = c.heli - glm::vec3{0.0f, 1.5f, 0.0f};
    const glm::vec3 to = c.target + glm::vec3{0.0f, 1.0f, 0.0f};
    const float distance = glm::distance(from, to);
    if (!(distance > 0.0f)) return true;
    static const eng::QueryFilter solid{kSolidLayer, {}};
    return !c.physics->raycast(from, (to - from) / distance, std::max(distance - 2.0f, 0.1f), solid, true);
}

glm::vec3 steer_heli(glm::vec3 velocity, glm::vec3 wish, float top_speed, float dt) {
    const float length = glm::length(wish);
    if (length > top_speed && length > 0.0f) wish *= top_speed / length;
    const float a = std::min(0.8f * dt, 1.0f);
    return velocity * (1.0f - a) + wish * a;
}

float turn_towards(float yaw, float goal, float rate, float dt) {
    return yaw + wrap_angle(goal - yaw) * std::min(rate * dt, 1.0f);
}

std::optional<glm::vec3> player_target(const player::PlayerState& player, PlacedQuery& placed) {
    const std::optional<eng::Entity> who = player.vehicle ? player.vehicle : player.body;
    if (!who) return std::nullopt;
    const eng::GlobalTransform* g = placed.get(*who);
    if (!g) return std::nullopt;
    return g->translation();
}

HeliSpawn spawn_helicopter(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                           const eng::Handle<eng::StandardMaterial>& material, const HelicopterLook& look,
                           glm::vec3 at) {
    HelicopterMeshes built = build_helicopter_mesh(look.body, look.trim, look.second_trim, look.livery);
    HeliSpawn out;
    out.body = commands
                   .spawn(eng::Name{look.name}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(built.body))},
                          eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform::from_translation(at))
                   .id();
    out.rotor = commands
                    .spawn(HeliRotor{}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(built.rotor))},
                           eng::MeshMaterial3d<eng::StandardMaterial>{material},
                           eng::Transform::from_translation(kRotorAt), eng::NotShadowCaster{}, eng::ChildOf{out.body})
                    .id();
    return out;
}

void fly_police_helicopter(eng::Commands commands, eng::Res<eng::Time> time,
                           std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                           eng::ResMut<chase::Wanted> wanted, eng::ResMut<PoliceDesk> desk,
                           std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<props::PropAssets>> props,
                           std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes, PlacedQuery placed,
                           PoliceHelis helis, RotorQuery rotors, LightQuery lights,
                           eng::MessageWriter<common::HoldSfx> hold, eng::MessageWriter<common::Notify> notices,
                           std::optional<eng::Res<eng::PhysicsWorld>> physics,
                           std::optional<eng::Res<sky::Weather>> weather, std::optional<eng::Res<sky::SkyTint>> tint) {
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    const std::uint8_t difficulty = difficulty::level();
    const int d = chase::difficulty_index(difficulty);
    chase::Wanted& w = *wanted;
    const std::optional<glm::vec3> target = player_target(*player, placed);
    auto ground_at = [&](float x, float z) {
        return layout ? worldgen::height_at(**layout, x, z) : -std::numeric_limits<float>::infinity();
    };

    w.heli_cooldown = std::max(w.heli_cooldown - dt, 0.0f);
    const bool needed = police_heli_wanted(w.stars, w.heli_cooldown, difficulty);

    if (needed && helis.count() == 0 && target && props && meshes) {
        SplitMix64 rng{kSpawnSalt ^ std::uint64_t(std::bit_cast<std::uint32_t>(elapsed))};
        PoliceHeli heli;
        heli.watch_timer = (0.6f + 0.8f * rng.next_unit()) * kBaseWatch[d];
        heli.phase = glm::two_pi<float>() * rng.next_unit();
        const HelicopterLook look{"Police helicopter", srgb(0.93f, 0.94f, 0.96f), srgb(0.1f, 0.25f, 0.7f),
                                  srgb(0.1f, 0.25f, 0.7f), "POLICE"};
        const HeliSpawn spawned = spawn_helicopter(commands, **meshes, (*props)->prop_material, look, *target + kArrival);
        commands.entity(spawned.body).insert(std::move(heli));
        eng::SpotLight light;
        light.color = glm::vec3(srgb(1.0f, 0.97f, 0.88f));
        light.intensity = 0.0f;
        light.range = 160.0f;
        light.radius = 0.3f;
        light.outer_angle = 0.24f;
        light.inner_angle = 0.12f;
        commands.spawn(HeliLight{}, light,
                       eng::Transform::from_translation({0.0f, -0.9f, -1.2f})
                           .looking_at({0.0f, -9.1f, -2.8f}, {0.0f, 0.0f, 1.0f}),
                       eng::ChildOf{spawned.body});
        if (!desk->heli_tip_shown) {
            desk->heli_tip_shown = true;
            notices.write({kHeliTip, 2});
        }
        notices.write({"POLICE HELICOPTER!", 1});
    }

    const HeliSight sight = heli_sight(clock ? (*clock)->time : 0.5f, weather ? (*weather)->fog : 0.0f,
                                       tint ? (*tint)->strength : 0.0f, difficulty);
    w.heli = 0;

    helis.each([&](eng::Entity e, PoliceHeli& heli, eng::Transform& t) {
        if (!needed && heli.leave_timer == 0.0f) heli.leave_timer = kLeaveTime;
        heli.blind_pause = std::max(heli.blind_pause - dt, 0.0f);
        heli.watch_timer -= dt;
        if (heli.watch_timer <= 0.0f) {
            SplitMix64 rng{e.bits() ^ (eng::saturating_cast<std::uint64_t>(1000.0f * elapsed) ^ kGoldenGamma)};
            heli.blind_pause = 2.5f + 2.0f * rng.next_unit();
            heli.watch_timer = heli.blind_pause + (0.6f + 0.8f * rng.next_unit()) * kBaseWatch[d];
        }
        heli.since_seen += dt;

        glm::vec3 destination = t.translation;
        if (heli.leave_timer > 0.0f) {
            heli.leave_timer -= dt;
            if (heli.leave_timer <= 0.0f) {
                commands.entity(e).despawn();
                return;
            }
            destination = t.translation + kLeaveStep;
        } else if (heli.since_seen > kLostAfter) {
            destination = search_orbit_point(w.last_seen, ground_at(w.last_seen.x, w.last_seen.z), heli.phase, elapsed);
        } else if (target) {
            glm::vec3 out{t.translation.x - target->x, 0.0f, t.translation.z - target->z};
            const float length = glm::length(out);
            out = length > 0.0f ? out / length : glm::vec3(0.0f);
            destination = *target + kHoverOut * out;
            destination.y = std::max(ground_at(target->x, target->z), target->y) + kHoverHeight - sight.drop;
        }

        const float top = (0.72f + 0.28f * (0.5f + 0.5f * std::sin(heli.phase + 0.23f * elapsed))) * kTopSpeed[d];
        heli.velocity = steer_heli(heli.velocity, destination - t.translation, top, dt);
        t.translation += heli.velocity * dt;

        const Attitude now = attitude_of(t.rotation);
        const float h = std::hypot(heli.velocity.x, heli.velocity.z);
        const float goal = h > 1.0f ? std::atan2(-heli.velocity.x, -heli.velocity.z) : now.yaw;
        const float turn = wrap_angle(goal - now.yaw);
        Attitude next;
        next.yaw = now.yaw + turn * std::min(1.5f * dt, 1.0f);
        next.pitch = -h / 38.0f * 0.28f;
        next.roll = -0.5f * std::clamp(turn, -0.5f, 0.5f);
        t.rotation = rotation_of(next);

        hold.write({e, 0.9f, 0.85f, common::Sfx::HeliRotor});
        if (heli.leave_timer != 0.0f) return;
        w.heli = 2;
        if (!target || heli.blind_pause != 0.0f) return;
        HeliSightCheck check;
        check.heli = t.translation;
        check.target = *target;
        check.range = sight.range;
        check.ground = ground_at(target->x, target->z);
        check.on_foot = !player->vehicle;
        check.physics = physics ? &**physics : nullptr;
        if (!heli_sees(check)) return;
        heli.since_seen = 0.0f;
        w.unseen = 0.0f;
        w.last_seen = *target;
        w.heli = 1;
    });

    const glm::quat spin = glm::angleAxis(kRotorSpin * elapsed, glm::vec3{0.0f, 1.0f, 0.0f});
    rotors.each([&](eng::Transform& t) { t.rotation = spin; });
    lights.each([&](eng::SpotLight& light) { light.intensity = kLightFull * sight.night; });
}

}  // namespace police
