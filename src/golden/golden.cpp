// The golden gnome's rules and systems: the schedule, the search for open ground, the wander,
// the flight, the catch and the map pin.
#include "golden/golden.h"

#include <bit>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "gnomes/gnomes.h"
#include "hud/hud.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"

namespace golden {
namespace {

namespace ui = eng::ui;

constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
constexpr int kTries = 60;
constexpr float kScale = 1.5f;
const glm::vec3 kUp{0.0f, 1.0f, 0.0f};
const glm::vec3 kGold{1.0f, 0.83f, 0.26f};

bool on_grid(const worldgen::IslandLayout& l, float x, float z) {
    const float east = 2.0f * static_cast<float>(l.grid_width - 1) - 1028.0f;
    const float south = 2.0f * static_cast<float>(l.grid_rows - 1) - 1028.0f;
    return x > -1020.0f && x < east && z > -1020.0f && z < south;
}

glm::vec3 turned(glm::vec3 v, float a) { return glm::angleAxis(a, kUp) * v; }

glm::vec3 flat_unit(glm::vec3 v, glm::vec3 fallback) {
    const float len = glm::length(v);
    return len > 0.0f ? v / len : fallback;
}

}  // namespace

meshgen::MeshBuilder build_golden_mesh() {
    meshgen::MeshBuilder m = gnomes::build_gnome_mesh();
    for (glm::vec4& c : m.colours)
        c = 0.3f * c.r + 0.6f * c.g + 0.1f * c.b < 0.05f ? glm::vec4(0.02f, 0.02f, 0.02f, 1.0f) : glm::vec4(1.0f);
    return m;
}

float catch_radius(std::optional<glm::vec2> half) { return half ? std::max(half->x, half->y) + 0.9f : 1.6f; }

bool caught(glm::vec3 g, glm::vec3 p, float radius) {
    return glm::length(glm::vec2(p.x - g.x, p.z - g.z)) < radius && std::abs(p.y - g.y) < 3.0f;
}

std::optional<glm::vec3> find_appearance(const worldgen::IslandLayout& layout, float px, float pz, float elapsed) {
    SplitMix64 rng{std::uint64_t{std::bit_cast<std::uint32_t>(elapsed)} ^ 0x9e3779b97f4a1c08ull};
    for (int t = 0; t < kTries; ++t) {
        const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
        const float a = 2.0f * std::numbers::pi_v<float> * u1;
        const float d = 55.0f + 55.0f * u3;
        glm::vec2 dir{std::sqrt(u2) * std::cos(a), std::sqrt(u2) * std::sin(a)};
        const float len = glm::length(dir);
        dir = len > 0.0f ? dir / len : glm::vec2(1.0f, 0.0f);
        const float x = px + d * dir.x, z = pz + d * dir.y;
        if (!on_grid(layout, x, z)) continue;
        const float h = worldgen::height_at(layout, x, z);
        if (!(h > 1.0f)) continue;
        const float dx = worldgen::height_at(layout, x - 2.0f, z) - worldgen::height_at(layout, x + 2.0f, z);
        const float dz = worldgen::height_at(layout, x, z - 2.0f) - worldgen::height_at(layout, x, z + 2.0f);
        if (!(4.0f / std::sqrt(dx * dx + 16.0f + dz * dz) > 0.85f)) continue;
        return glm::vec3(x, h, z);
    }
    return std::nullopt;
}

float after_catch(std::uint64_t id) {
    SplitMix64 rng{id ^ kGolden};
    return 300.0f + 220.0f * rng.next_unit();
}

Moved run_gnome(Golden& gnome, glm::vec3 g, std::optional<glm::vec3> seeker, float dt,
                const worldgen::IslandLayout& layout) {
    glm::vec3 target;
    float speed;
    if (seeker && glm::length(glm::vec2(seeker->x - g.x, seeker->z - g.z)) < kFleeReach) {
        const glm::vec3 away = flat_unit({g.x - seeker->x, 0.0f, g.z - seeker->z}, {1.0f, 0.0f, 0.0f});
        target = turned(away, 0.9f * std::sin(3.1f * gnome.clock));
        speed = 8.5f;
    } else {
        target = turned(gnome.heading, 1.5f * std::sin(0.7f * gnome.clock));
        speed = 1.2f;
    }
    const float k = 1.0f - std::exp(-6.0f * dt);
    gnome.heading = flat_unit(gnome.heading * (1.0f - k) + target * k, {1.0f, 0.0f, 0.0f});
    Moved m;
    m.speed = speed;
    float x = g.x + gnome.heading.x * speed * dt, z = g.z + gnome.heading.z * speed * dt;
    if (!on_grid(layout, x, z) || worldgen::height_at(layout, x, z) < 0.6f) {
        // The shore: turn away and stay put this frame.
        gnome.heading = turned(gnome.heading, 1.6f);
        x = g.x;
        z = g.z;
    }
    const float hop = speed > 2.0f ? 0.35f * std::abs(std::sin(13.0f * gnome.clock)) : 0.0f;
    m.at = {x, worldgen::height_at(layout, x, z) + hop, z};
    gnome.sparkle -= dt;
    if (gnome.sparkle <= 0.0f) {
        gnome.sparkle = 0.15f;
        m.sparkled = true;
    }
    return m;
}

namespace {

void spawn_golden(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> placed, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::ResMut<GoldenSchedule> schedule, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds) {
    if (schedule.read().active || !layout) return;
    GoldenSchedule& s = *schedule;
    s.countdown -= time->delta_secs();
    if (s.countdown > 0.0f) return;
    const std::optional<glm::vec3> p = player::driven_or_body_position(*player, placed);
    if (!p) return;
    const std::optional<glm::vec3> at = find_appearance(**layout, p->x, p->z, time->elapsed_secs());
    if (!at) {
        s.countdown = kRetry;
        return;
    }
    if (!s.mesh) {
        s.mesh = meshes->add(meshgen::finish_mesh(build_golden_mesh()));
        eng::StandardMaterial gold;
        gold.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.78f, 0.25f, 1.0f));
        gold.emissive = {0.35f, 0.25f, 0.05f, 1.0f};
        gold.perceptual_roughness = 0.25f;
        gold.metallic = 0.9f;
        gold.reflectance = 0.5f;
        s.material = materials->add(gold);
    }
    eng::Transform t = eng::Transform::from_translation(*at);
    t.scale = glm::vec3(kScale);
    s.active = commands
                   .spawn(eng::Name{"The Golden Gnome"}, eng::Mesh3d{*s.mesh},
                          eng::MeshMaterial3d<eng::StandardMaterial>{*s.material}, t, Golden{})
                   .id();
    notices.write({"A GOLDEN GNOME HAS BEEN SPOTTED NEARBY! CATCH IT!", 0});
    sounds.write({std::nullopt, 0.6f, 1.6f, common::Sfx::Fanfare});
}

void run_golden(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, eng::Query<const vehicles::Vehicle&> vehicles,
                std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Query<eng::Entity, Golden&, eng::Transform&> gnomes, eng::ResMut<GoldenSchedule> schedule,
                eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
                eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices) {
    if (!layout || gnomes.count() == 0) return;
    const float dt = time->delta_secs();
    const std::optional<glm::vec3> p = player::driven_or_body_position(*player, placed);
    std::optional<glm::vec2> half;
    if (player->vehicle)
        if (const vehicles::Vehicle* v = vehicles.get(*player->vehicle)) half = glm::vec2(v->half_extents.x, v->half_extents.z);
    const float radius = catch_radius(half);
    gnomes.each([&](eng::Entity e, Golden& g, eng::Transform& t) {
        const glm::vec3 at = t.translation;
        g.clock += dt;
        g.life -= dt;
        if (p && caught(at, *p, radius)) {
            stamps.write({"GOLDEN GNOME!", glm::vec4(kGold, 1.0f)});
            earnings.write({"GOLDEN GNOME", at, 1500, false});
            effects.write({at + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, 6.0f, 0.0f}, 120, 1.0f, common::FxKind::Confetti});
            effects.write({at + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 40, 1.0f, common::FxKind::Sparks});
            sounds.write({std::nullopt, 1.0f, 1.3f, common::Sfx::Fanfare});
            stats->personal_records.fifth += 1;
            commands.entity(e).despawn();
            schedule->active.reset();
            schedule->countdown = after_catch(e.bits());
            return;
        }
        if (g.life > 0.0f) {
            const Moved m = run_gnome(g, at, p, dt, **layout);
            t.translation = m.at;
            t.rotation = glm::angleAxis(std::atan2(-g.heading.x, -g.heading.z), kUp);
            if (m.sparkled)
                effects.write({m.at + glm::vec3(0.0f, 0.8f, 0.0f), glm::vec3(0.0f), 1, 1.0f, common::FxKind::Sparks});
            return;
        }
        notices.write({"The Golden Gnome got bored and wandered off. Maybe next time.", 2});
        effects.write({at + glm::vec3(0.0f, 0.6f, 0.0f), glm::vec3(0.0f), 12, 1.0f, common::FxKind::Smoke});
        commands.entity(e).despawn();
        schedule->active.reset();
        schedule->countdown = kAfterWander;
    });
}

void build_map_pin(eng::Commands& commands, eng::Entity map) {
    ui::Node n;
    n.display = ui::Display::None;
    n.position_type = ui::PositionType::Absolute;
    n.width = n.height = ui::Val::px(16.0f);
    n.border = ui::UiRect::all(ui::Val::px(1.5f));
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    const eng::Entity pin =
        commands
            .spawn(GoldDot{}, n, ui::BorderRadius::all(ui::Val::px(8.0f)), ui::BackgroundColor{glm::vec4(kGold, 1.0f)},
                   ui::BorderColor::all(glm::vec4(0.0f, 0.0f, 0.05f, 0.7f)),
                   ui::UiTransform{ui::Val::px(-8.0f), ui::Val::px(-8.0f)}, ui::GlobalZIndex{5},
                   ui::Pickable::ignore(), eng::ChildOf{map})
            .id();
    commands.spawn(ui::Node{}, ui::Text{"G"}, ui::TextFont{nullptr, 10.0f},
                   ui::TextColor{{kGold.r * 0.16f, kGold.g * 0.16f, kGold.b * 0.18f, 1.0f}}, ui::Pickable::ignore(),
                   eng::ChildOf{pin});
}

void add_map_pin(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps) {
    maps.each([&](eng::Entity map) { build_map_pin(commands, map); });
}

// Not a `hud::MapPin`: the region tracker rewrites those; this one follows the gnome itself.
void place_map_pin(eng::Res<GoldenSchedule> schedule, eng::Query<const eng::GlobalTransform&> placed,
                   eng::Query<eng::Mut<ui::Node>, eng::With<GoldDot>> pins) {
    const eng::GlobalTransform* g = schedule->active ? placed.get(*schedule->active) : nullptr;
    if (!g) {
        pins.each([&](eng::Mut<ui::Node> n) {
            if (n->display != ui::Display::None) n.write().display = ui::Display::None;
        });
        return;
    }
    const glm::vec3 at = g->translation();
    const glm::vec2 uv =
        hud::pin_uv(hud::MapPin{at.x, at.z, 0.0f, 0.0f}, hud::MAP_REGION.load(std::memory_order_relaxed)) * 100.0f;
    pins.each([&](eng::Mut<ui::Node> n) {
        const ui::Val left = ui::Val::percent(uv.x), top = ui::Val::percent(uv.y);
        if (n->display == ui::Display::Flex && n->left == left && n->top == top) return;
        ui::Node& w = n.write();
        w.display = ui::Display::Flex;
        w.left = left;
        w.top = top;
    });
}

}  // namespace

void GoldenPlugin::build(eng::App& app) const {
    app.init_resource<GoldenSchedule>().add_systems(
        eng::Update, eng::systems<spawn_golden, run_golden, add_map_pin, place_map_pin>().run_if(
                         eng::in_state(common::AppState::Playing)));
}

}  // namespace golden
