// The pigeons: their meshes, and the flock pecking round home, scattering from anyone who
// comes too close, circling high over the park and gliding back down.
#include <cmath>

#include "engine/numeric.h"
#include "noise/noise.h"
#include "noise/yaw.h"
#include "park/helpers.h"
#include "park/park.h"
#include "park/systems.h"

namespace park {
namespace {

constexpr float kScareOnFoot = 3.2f;
constexpr float kScareDriving = 9.0f;
constexpr float kCrowding = 1.6f;
constexpr float kFlockRange = 160.0f;
constexpr float kLongestStep = 0.05f;
constexpr std::uint32_t kPigeonsSalt = 0x57B16CECu;
constexpr std::uint32_t kGolden = 0x27D4EB2Du;

// The hashes' float to int: toward zero, saturating, NaN as 0; then wrapped to 32 bits.
std::uint32_t hash_int(float f) { return static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(f)); }

float wrap_pi(float a) {
    a = std::fmod(a + kPi, kTau);
    if (a < 0.0f) a += kTau;
    return a - kPi;
}

float flat_length(glm::vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// v scaled to length 1 in (x, z), or none when its reciprocal length is no finite positive number.
std::optional<glm::vec2> flat_unit(glm::vec3 v) {
    const float inv = 1.0f / flat_length(v);
    if (!(std::isfinite(inv) && inv > 0.0f)) return std::nullopt;
    return glm::vec2(v.x * inv, v.z * inv);
}

float ground(const worldgen::IslandLayout& layout, float x, float z) { return worldgen::height_at(layout, x, z) + 0.05f; }

glm::vec3 near_home(const Pigeon& p, float t) {
    const float phi = 7.3f * p.seed + t;
    return {p.home.x + 1.5f * std::cos(phi), p.home.y, p.home.z + 1.5f * std::sin(phi)};
}

}  // namespace

float unit_draw(std::uint32_t y) { return float(mix32(y) >> 8) * (1.0f / 16777216.0f); }

float wing_angle(float amplitude, float seed, float t, float x) {
    const float a = amplitude > 0.0f ? 0.9f * amplitude * std::sin(seed + 22.0f * t) : -0.1f;
    return x < 0.0f ? -a : a;
}

float step_pigeon(Pigeon& p, eng::Transform& transform, const PigeonWorld& w, const worldgen::IslandLayout& layout) {
    const float dt = w.dt, t = w.t;
    const glm::vec3 player = w.player;
    glm::vec3& at = transform.translation;
    const std::uint32_t h = mix32(hash_int(131.0f * t) + kPigeonsSalt);
    const std::uint32_t hs = mix32(hash_int(131.0f * std::floor(t)) + kPigeonsSalt);
    const std::uint32_t k = hash_int(97.0f * t) * kGolden;
    const std::uint32_t s97 = hash_int(97.0f * p.seed) * kGolden;
    const std::uint32_t s131 = mix32(hash_int(131.0f * p.seed) + kPigeonsSalt);

    if (p.crumb_time > 0.0f) {
        p.crumb_time -= dt;
        if (w.in_vehicle) p.crumb_time = 0.0f;
        if (p.crumb_time > 0.0f) {
            const float th = 2.4f * p.seed + 0.07f * t;
            const float r = 0.7f + 1.1f * (1.37f * p.seed - std::trunc(1.37f * p.seed));
            const float x = player.x + r * std::cos(th), z = player.z + r * std::sin(th);
            p.target = {x, ground(layout, x, z), z};
            if (p.flight > 0.0f) p.flight = -1.0f;
        } else if (glm::distance(at, p.home) > 5.0f) {
            p.target = near_home(p, t);
            p.flight = -1.0f;
        }
    }

    const float radius = w.in_vehicle ? kScareDriving : kScareOnFoot;
    const bool player_near = glm::distance(player, at) < radius;
    if (p.crumb_time <= 0.0f && p.flight == 0.0f && (player_near || w.crowded)) {
        glm::vec2 away{1.0f, 0.0f};
        if (player_near)
            if (const auto u = flat_unit(at - player)) away = *u;
        const float turn = 1.2f * unit_draw(s97 ^ h) - 0.6f;
        const float c = std::cos(turn), s = std::sin(turn);
        away = {c * away.x + s * away.y, -s * away.x + c * away.y};
        p.velocity = {4.5f * away.x, 4.0f, 4.5f * away.y};
        p.flight = 5.0f + 5.0f * unit_draw(s131 ^ k);
    }

    float amplitude = 0.0f;
    if (p.flight > 0.0f) {
        p.flight -= dt;
        const glm::vec3 c{at.x - p.home.x, 0.0f, at.z - p.home.z};
        glm::vec2 side{0.0f};
        const float inv = 1.0f / flat_length(c);
        if (std::isfinite(inv) && inv > 0.0f) side = glm::vec2(-c.z, c.x) * 5.0f * inv;
        const glm::vec3 wanted{side.x + 0.05f * (p.home.x - at.x),
                               std::clamp(p.home.y - at.y + 12.0f + 3.0f * std::sin(3.1f * p.seed), -2.0f, 4.0f),
                               side.y + 0.05f * (p.home.z - at.z)};
        const float f = std::min(0.8f * dt, 1.0f);
        p.velocity = p.velocity * (1.0f - f) + wanted * f;
        if (p.flight <= 0.0f) {
            p.flight = -1.0f;
            p.target = near_home(p, t);
        }
        amplitude = 1.0f;
    } else if (p.flight < 0.0f) {
        const glm::vec3 e = p.target - at;
        const float m = glm::length(e);
        const float speed = std::clamp(0.8f * m, 1.2f, 6.0f);
        const float inv = 1.0f / m;
        const glm::vec3 wanted = std::isfinite(inv) && inv > 0.0f ? e * inv * speed : glm::vec3(0.0f);
        const float g = std::min(2.0f * dt, 1.0f);
        p.velocity = p.velocity * (1.0f - g) + wanted * g;
        amplitude = m < 3.0f ? 1.0f : 0.35f;
        if (m < 0.25f) {
            p.flight = 0.0f;
            p.velocity = glm::vec3(0.0f);
            at = p.target;
        }
    } else if (p.crumb_time > 0.0f) {
        const glm::vec3 e = p.target - at;
        const float n = flat_length(e);
        if (n > 6.0f) {
            p.flight = -1.0f;
        } else if (n > 0.12f) {
            const float speed = std::clamp(1.6f * n, 0.4f, 2.2f);
            p.velocity = {e.x / n * speed, 0.0f, e.z / n * speed};
        } else {
            p.velocity = glm::vec3(0.0f);
        }
    } else {
        p.wander -= dt;
        if (p.wander <= 0.0f) {
            const float u = unit_draw(s97 ^ hs);
            p.wander = 1.5f + 3.0f * u;
            const float psi = 3.0f * kTau * u, rho = 2.2f * u;
            const float x = p.home.x + rho * std::cos(psi), z = p.home.z + rho * std::sin(psi);
            p.target = {x, ground(layout, x, z), z};
        }
        const glm::vec3 e = p.target - at;
        const float n = flat_length(e);
        p.velocity = n > 0.08f ? glm::vec3(e.x / n * 0.45f, 0.0f, e.z / n * 0.45f) : glm::vec3(0.0f);
    }

    at += p.velocity * dt;
    if (p.flight == 0.0f) at.y = ground(layout, at.x, at.z);
    float yaw = yaw_of(transform.rotation);
    const float speed = flat_length(p.velocity);
    if (speed > 0.05f) {
        const float wanted = std::atan2(-p.velocity.x / speed, -p.velocity.z / speed);
        yaw += wrap_pi(wanted - yaw) * std::min(8.0f * dt, 1.0f);
    }
    float pitch = 0.0f;
    if (p.flight != 0.0f) {
        pitch = std::clamp(-0.08f * p.velocity.y, -0.4f, 0.4f);
    } else if (p.velocity == glm::vec3(0.0f)) {
        const float peck = std::max(std::sin(p.seed + 5.0f * t), 0.0f);
        pitch = -0.5f * peck * peck * peck;
    }
    transform.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
                         glm::angleAxis(pitch, glm::vec3(1.0f, 0.0f, 0.0f));
    return amplitude;
}

void flock_pigeons(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                   eng::Query<const eng::GlobalTransform&, eng::With<characters::Character>, eng::Without<Pigeon>> people,
                   eng::Query<Pigeon&, eng::Transform&, const eng::Children&, eng::Without<Wing>> pigeons,
                   eng::Query<eng::Transform&, eng::With<Wing>, eng::Without<Pigeon>> wings) {
    if (!layout) return;
    const std::optional<glm::vec3> p = player_position(*player, places);
    if (!p) return;
    PigeonWorld w;
    w.player = *p;
    w.in_vehicle = player->vehicle.has_value();
    w.dt = std::min(time->delta_secs(), kLongestStep);
    w.t = time->elapsed_secs();
    pigeons.each([&](Pigeon& pigeon, eng::Transform& transform, const eng::Children& children) {
        if (glm::distance(pigeon.home, *p) > kFlockRange) return;
        w.crowded = false;
        people.each([&](const eng::GlobalTransform& g) {
            if (glm::distance(g.translation(), transform.translation) < kCrowding) w.crowded = true;
        });
        const float amplitude = step_pigeon(pigeon, transform, w, **layout);
        for (const eng::Entity c : children) {
            eng::Transform* wing = wings.get(c);
            if (!wing) continue;
            wing->rotation =
                glm::angleAxis(wing_angle(amplitude, pigeon.seed, w.t, wing->translation.x), glm::vec3(0.0f, 0.0f, 1.0f));
        }
    });
}

meshgen::MeshBuilder build_pigeon_body_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 grey = srgb(0.46f, 0.48f, 0.55f), dark = srgb(0.30f, 0.31f, 0.36f), neck = srgb(0.36f, 0.50f, 0.48f),
                    beak = srgb(0.9f, 0.55f, 0.3f), feet = srgb(0.85f, 0.4f, 0.4f);
    meshgen::add_ellipsoid(m, {0.0f, 0.16f, 0.02f}, {0.09f, 0.09f, 0.15f}, 4, 7, grey, dark, 0.0f, 0);
    meshgen::add_ellipsoid(m, {0.0f, 0.27f, -0.12f}, {0.055f, 0.06f, 0.06f}, 4, 6, neck, grey, 0.0f, 0);
    meshgen::add_box(m, {0.0f, 0.26f, -0.185f}, {0.012f, 0.012f, 0.025f}, kNoTurn, beak, 1.0f);
    meshgen::add_box(m, {0.0f, 0.17f, 0.2f}, {0.05f, 0.015f, 0.07f}, glm::angleAxis(0.2f, glm::vec3(1.0f, 0.0f, 0.0f)),
                     dark, 1.0f);
    meshgen::add_box(m, {-0.03f, 0.04f, 0.0f}, {0.008f, 0.04f, 0.008f}, kNoTurn, feet, 1.0f);
    meshgen::add_box(m, {0.03f, 0.04f, 0.0f}, {0.008f, 0.04f, 0.008f}, kNoTurn, feet, 1.0f);
    return m;
}

meshgen::MeshBuilder build_wing_mesh(float side) {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, {0.1f * side, 0.0f, 0.03f}, {0.1f, 0.01f, 0.08f}, kNoTurn, srgb(0.30f, 0.31f, 0.36f), 1.0f);
    return m;
}

}  // namespace park
