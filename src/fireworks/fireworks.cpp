// Launching, flying and bursting the rockets, fading what they leave, and the shooting stars.
#include "fireworks/fireworks.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "common/common.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "landmark_sites/landmark_sites.h"
#include "noise/noise.h"
#include "meshgen/meshgen.h"
#include "npc/traffic.h"
#include "say/say.h"
#include "sky/sky.h"

namespace fireworks {
namespace {

constexpr std::uint64_t kLaunchSalt = 0x9E3779B97F4A8D3Bull;
constexpr std::uint64_t kBurstSalt = 0x9E3779B97F417C42ull;
constexpr std::uint64_t kStarSalt = 0x9E3779B97F4A2BB7ull;
constexpr float kFarBurst = 400.0f;
constexpr float kCheerReach = 160.0f;
constexpr int kMostTries = 64;  // a unit-ball draw lands within about two tries; never reached
const char* const kCheers[] = {"OOOH!", "AAAH!", "Pretty!", "Do the red one again!", "*claps*"};

std::uint64_t elapsed_seed(const eng::Time& time, std::uint64_t salt) {
    return std::uint64_t(std::bit_cast<std::uint32_t>(time.elapsed_secs())) ^ salt;
}

eng::Transform at(glm::vec3 p, float scale) { return eng::Transform::from_translation(p).with_scale(glm::vec3(scale)); }

// The one main camera's position, or none when there is not exactly one.
std::optional<eng::GlobalTransform> main_camera(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cams) {
    if (cams.count() != 1) return std::nullopt;
    std::optional<eng::GlobalTransform> found;
    cams.each([&](const eng::GlobalTransform& g) { found = g; });
    return found;
}

void launch_rockets(eng::Commands commands, eng::ResMut<Show> show, eng::Res<eng::Time> time,
                    std::optional<eng::Res<sky::TimeOfDay>> clock,
                    std::optional<eng::Res<landmarks::LandmarkSites>> sites, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!sites) return;
    const auto wheel = std::find_if((*sites)->sites.begin(), (*sites)->sites.end(), [](const landmarks::LandmarkSite& s) {
        return s.kind == landmarks::LandmarkKind::FerrisWheel;
    });
    if (wheel == (*sites)->sites.end()) return;
    const float dt = time->delta_secs();
    if (show.read().rockets_left == 0) {
        if (!is_night(clock ? (*clock)->time : 0.5f)) {
            if (show.read().cooldown > 8.0f) show->cooldown = 8.0f;
            return;
        }
        show->cooldown -= dt;
        if (show->cooldown > 0.0f) return;
        show->cooldown = 50.0f;
        show->rockets_left = 6 + eng::saturating_cast<std::uint32_t>(time->elapsed_secs()) % 4;
    }
    Show& s = *show;
    s.next_rocket -= dt;
    if (s.next_rocket > 0.0f) return;
    SplitMix64 rng{elapsed_seed(*time, kLaunchSalt)};
    s.next_rocket = 0.4f + 0.9f * rng.next_unit();
    --s.rockets_left;
    const ShowAssets& assets = show_assets(s, *meshes, *materials);
    const float ux = rng.next_unit(), uz = rng.next_unit();
    const glm::vec3 from = wheel->position + glm::vec3(24.0f * ux - 12.0f, 1.0f, 24.0f * uz - 12.0f);
    const float vx = rng.next_unit(), vy = rng.next_unit(), vz = rng.next_unit();
    const glm::vec3 velocity{6.0f * vx - 3.0f, 8.0f * vy + 30.0f, 6.0f * vz - 3.0f};
    const auto colour = std::uint32_t(rng.next_u64() % PALETTE.size());
    const float fuse = 1.3f + 0.5f * rng.next_unit();
    commands.spawn(eng::Name{"Firework"}, Rocket{colour, velocity, fuse, 0.0f}, eng::Mesh3d{assets.spark_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.glow_material}, at(from, 0.35f),
                   eng::NotShadowCaster{}, eng::Visibility{});
    sounds.write(common::PlaySfx{from, 0.7f, 1.6f, common::Sfx::Whoosh});
}

void fly_rockets(eng::Commands commands, eng::ResMut<Show> show, eng::Res<eng::Time> time,
                 eng::Query<eng::Entity, Rocket&, eng::Transform&> rockets,
                 eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cams,
                 eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> walkers,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                 eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<npc::Say> says) {
    if (rockets.count() == 0) return;
    const ShowAssets& assets = show_assets(*show, *meshes, *materials);
    const std::optional<eng::GlobalTransform> cam = main_camera(cams);
    const glm::vec3 eye = cam ? cam->translation() : glm::vec3(0.0f);
    const float dt = time->delta_secs();
    const eng::MeshMaterial3d<eng::StandardMaterial> glow{assets.glow_material};
    rockets.each([&](eng::Entity e, Rocket& r, eng::Transform& place) {
        r.velocity.y -= 9.8f * dt;
        place.translation += r.velocity * dt;
        r.fuse -= dt;
        r.trail_timer -= dt;
        if (r.trail_timer <= 0.0f) {
            r.trail_timer = 0.04f;
            commands.spawn(eng::Name{"Firework"}, eng::Mesh3d{assets.spark_mesh}, glow, at(place.translation, 1.0f),
                           Spark{glm::vec3(0.0f), 0.5f, 0.5f, 0.35f}, eng::NotShadowCaster{}, eng::Visibility{});
        }
        if (r.fuse > 0.0f) return;
        const glm::vec3 p = place.translation;
        commands.entity(e).despawn();
        SplitMix64 rng{e.bits() ^ kBurstSalt};
        const std::uint32_t second = second_colour(r.colour, rng.next_u64());
        const int n = glm::distance(p, eye) > kFarBurst ? 30 : 70;
        for (int i = 0; i < n; ++i) {
            glm::vec3 d{0.0f, 1.0f, 0.0f};
            for (int tries = 0; tries < kMostTries; ++tries) {
                const float x = rng.next_unit(), y = rng.next_unit(), z = rng.next_unit();
                const glm::vec3 c{2.0f * x - 1.0f, 2.0f * y - 1.0f, 2.0f * z - 1.0f};
                const float l2 = glm::dot(c, c);
                if (l2 > 0.0001f && l2 <= 1.0f) {
                    d = c;
                    break;
                }
            }
            const float speed = 13.0f + 5.0f * rng.next_unit();
            const float life = 1.6f + 0.7f * rng.next_unit();
            const std::uint32_t colour = i % 3 == 0 ? second : r.colour;
            commands.spawn(eng::Name{"Firework"}, eng::Mesh3d{assets.spark_mesh},
                           eng::MeshMaterial3d<eng::StandardMaterial>{assets.colour_materials[colour]}, at(p, 0.9f),
                           Spark{glm::normalize(d) * speed, life, 2.3f, 0.9f}, eng::NotShadowCaster{}, eng::Visibility{});
        }
        eng::PointLight flash;
        flash.color = glm::vec3(eng::srgb_to_linear(glm::vec4(PALETTE[r.colour], 1.0f)));
        flash.intensity = kFlashLumens;
        flash.range = 120.0f;
        commands.spawn(eng::Name{"Firework"}, flash, eng::Transform::from_translation(p), Spark{glm::vec3(0.0f), 0.35f, 0.35f, 0.0f},
                       eng::Visibility{});
        sounds.write(common::PlaySfx{p, 0.6f, 1.4f, common::Sfx::Explosion});
        int cheered = 0;
        walkers.each([&](eng::Entity who, const eng::GlobalTransform& g) {
            if (cheered >= 2 || !(glm::distance(g.translation(), p) < kCheerReach)) return;
            if (!(rng.next_unit() < 0.08f)) return;
            ++cheered;
            says.write(npc::Say{kCheers[rng.next_u64() % 5], who, 2.2f});
        });
    });
}

void fade_sparks(eng::Commands commands, eng::Res<eng::Time> time, eng::Query<eng::Entity, Spark&, eng::Transform&> sparks,
                 eng::Query<eng::PointLight&> lights) {
    const float dt = time->delta_secs();
    const float k = 1.0f - std::min(1.4f * dt, 0.5f);
    sparks.each([&](eng::Entity e, Spark& s, eng::Transform& place) {
        s.life -= dt;
        if (s.life <= 0.0f) {
            commands.entity(e).despawn();
            return;
        }
        s.velocity *= k;
        s.velocity.y -= 2.5f * dt;
        place.translation += s.velocity * dt;
        const float f = std::clamp(s.life / s.max_life, 0.0f, 1.0f);
        if (s.size > 0.0f) place.scale = glm::vec3(std::sqrt(f) * s.size);
        if (eng::PointLight* light = lights.get(e)) light->intensity = f * kFlashLumens;
    });
}

void shooting_stars(eng::Commands commands, eng::ResMut<Show> show, eng::Res<eng::Time> time,
                    std::optional<eng::Res<sky::TimeOfDay>> clock,
                    eng::Query<eng::Entity, ShootingStar&, eng::Transform&> stars,
                    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cams,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    const float dt = time->delta_secs();
    stars.each([&](eng::Entity e, ShootingStar& s, eng::Transform& place) {
        s.life -= dt;
        place.translation += s.velocity * dt;
        place.scale.z = 40.0f * std::sqrt(std::clamp(s.life / 0.9f, 0.0f, 1.0f));
        if (s.life <= 0.0f) commands.entity(e).despawn();
    });
    if (!is_night(clock ? (*clock)->time : 0.5f)) return;
    Show& sh = *show;
    sh.next_star -= dt;
    if (sh.next_star > 0.0f) return;
    SplitMix64 rng{elapsed_seed(*time, kStarSalt)};
    sh.next_star = sh.stars_pending > 0 ? 0.25f : 18.0f + 27.0f * rng.next_unit();
    if (sh.stars_pending > 0) --sh.stars_pending;
    const std::optional<eng::GlobalTransform> cam = main_camera(cams);
    if (!cam) return;
    const ShowAssets& assets = show_assets(sh, *meshes, *materials);
    const glm::vec3 forward = glm::vec3(cam->m * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
    glm::vec2 f(forward.x, forward.z);
    const float len = glm::length(f);
    f = len > 0.0f && std::isfinite(len) ? f / len : glm::vec2(1.0f, 0.0f);
    const glm::vec2 side(-f.y, f.x);
    const float o = 800.0f * rng.next_unit() - 400.0f;
    const float h = 280.0f + 140.0f * rng.next_unit();
    const float s = rng.next_unit() < 0.5f ? 1.0f : -1.0f;
    const glm::vec3 eye = cam->translation();
    const glm::vec3 from{eye.x + 700.0f * f.x + o * side.x, eye.y + h, eye.z + 700.0f * f.y + o * side.y};
    const glm::vec3 dir = glm::normalize(glm::vec3(s * side.x, -0.35f, s * side.y));
    eng::Transform place = eng::Transform::from_translation(from);
    place.rotation = look_rotation(dir);
    place.scale = {2.0f, 2.0f, 40.0f};
    commands.spawn(eng::Name{"Shooting star"}, ShootingStar{450.0f * dir, 0.9f}, eng::Mesh3d{assets.streak_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{assets.glow_material}, place, eng::NotShadowCaster{},
                   eng::Visibility{});
}

}  // namespace

bool is_night(float day_fraction) { return sky::sun_direction(day_fraction).y < kNight; }

std::vector<eng::StandardMaterial> colour_materials() {
    std::vector<eng::StandardMaterial> out;
    for (const glm::vec3& c : PALETTE) {
        eng::StandardMaterial m;
        m.base_color = {0.0f, 0.0f, 0.0f, 1.0f};
        m.emissive = glm::vec4(16.0f * c, 1.0f);
        out.push_back(m);
    }
    return out;
}

const ShowAssets& show_assets(Show& show, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    if (!show.assets) {
        ShowAssets a;
        for (const eng::StandardMaterial& m : colour_materials()) a.colour_materials.push_back(materials.add(m));
        a.spark_mesh = meshes.add(eng::Mesh::icosphere(0.5f, 1));
        meshgen::MeshBuilder streak;
        meshgen::add_box(streak, glm::vec3(0.0f), {0.06f, 0.06f, 0.5f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(1.0f),
                         1.0f);
        a.streak_mesh = meshes.add(meshgen::finish_mesh(streak));
        eng::StandardMaterial glow;
        glow.base_color = {0.0f, 0.0f, 0.0f, 1.0f};
        glow.emissive = {12.0f, 11.0f, 9.0f, 1.0f};
        a.glow_material = materials.add(glow);
        show.assets = std::move(a);
    }
    return *show.assets;
}

std::uint32_t second_colour(std::uint32_t colour, std::uint64_t draw) {
    return std::uint32_t((colour + 1 + draw % 3) % PALETTE.size());
}

void FireworksPlugin::build(eng::App& app) const {
    app.init_resource<Show>().add_systems(
        eng::Update, eng::systems<launch_rockets, fly_rockets, fade_sparks, shooting_stars>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace fireworks
