// Lightning: a strike every few seconds of a storm, now and then right by the player, mostly
// into a tree, else anywhere round about; the bolt and the flash flicker on the real clock.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "noise/noise.h"
#include "storms/helpers.h"
#include "storms/storms.h"

namespace storms {
namespace {

constexpr float kSpeedOfSound = 340.0f;  // m/s
constexpr float kBoltHeight = 260.0f;
constexpr std::size_t kBoltPoints = 15;
constexpr float kBoltHalfWidth = 0.35f;
constexpr float kBoltLightLift = 20.0f;  // m above the strike point
constexpr float kNearStrike = 12.0f;
constexpr float kCandidateMin = 40.0f, kCandidateMax = 220.0f;
constexpr glm::vec3 kFlashColour{0.9f, 0.93f, 1.0f};  // sRGB
constexpr float kFlashAlpha = 0.45f;

float strikes_ground_at(const worldgen::IslandLayout& layout, float x, float z) {
    return std::max(worldgen::height_at(layout, x, z), 0.0f);
}

eng::StandardMaterial bolt_material() {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(1.0f);
    m.emissive = {40.0f, 44.0f, 60.0f, 1.0f};
    m.unlit = true;
    return m;
}

eng::StandardMaterial scorch_material() {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(1.0f);
    m.perceptual_roughness = 1.0f;
    return m;
}

eng::Mesh scorch_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 colour = eng::srgb_to_linear(glm::vec4(0.06f, 0.05f, 0.05f, 1.0f));
    meshgen::add_cylinder(b, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 1.6f, 1.6f, 0.02f, 14, colour,
                          colour, true);
    return meshgen::finish_mesh(b);
}

void spawn_flash(eng::Commands& commands) {
    namespace ui = eng::ui;
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.width = ui::Val::percent(100.0f);
    node.height = ui::Val::percent(100.0f);
    commands.spawn(FlashScreen{}, node, ui::BackgroundColor{glm::vec4(kFlashColour, kFlashAlpha)},
                   ui::GlobalZIndex{89}, ui::Pickable::ignore());
}

}  // namespace

Thunder thunder_for(float clock, glm::vec3 at, float distance) {
    return {clock + distance / kSpeedOfSound, at, std::clamp(1.6f - distance / 300.0f, 0.3f, 1.6f)};
}

bool bolt_lit(float age) { return age < 0.08f || (age >= 0.13f && age < 0.22f); }

std::vector<glm::vec3> bolt_points(Storm& storm, float x, float ground, float z) {
    std::vector<glm::vec3> points;
    points.reserve(kBoltPoints);
    const float top_x = x - 30.0f + 60.0f * draw_unit(storm);
    const float top_z = z - 30.0f + 60.0f * draw_unit(storm);
    points.push_back({top_x, ground + kBoltHeight, top_z});
    for (std::size_t i = 1; i + 1 < kBoltPoints; ++i) {
        const float t = 1.0f - float(i) / float(kBoltPoints - 1);
        const float dx = (18.0f * draw_unit(storm) - 9.0f) * t;
        const float dz = (18.0f * draw_unit(storm) - 9.0f) * t;
        points.push_back({x + dx, ground + kBoltHeight * t, z + dz});
    }
    points.push_back({x, ground, z});
    return points;
}

glm::quat segment_rotation(glm::vec3 dir) {
    const float length = glm::length(dir);
    const glm::vec3 d = length > 0.0f ? dir / length : glm::vec3(0.0f, -1.0f, 0.0f);
    const float c = d.y;  // the dot product with +Y
    if (c > kStraight) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (c < -kStraight) return glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::normalize(glm::quat(1.0f + c, glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), d)));
}

eng::Mesh bolt_mesh(const std::vector<glm::vec3>& points) {
    meshgen::MeshBuilder b;
    const glm::vec4 white = eng::srgb_to_linear(glm::vec4(1.0f));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const glm::vec3 a = points[i], c = points[i + 1];
        const float half = glm::length(c - a) * 0.5f;
        meshgen::add_box(b, (a + c) * 0.5f, {kBoltHalfWidth, half, kBoltHalfWidth}, segment_rotation(c - a), white,
                         1.0f);
    }
    return meshgen::finish_mesh(b);
}

std::vector<glm::vec3> strike_candidates(glm::vec3 p, TreeQuery& trees) {
    std::vector<glm::vec3> out;
    trees.each([&](const eng::GlobalTransform& at) {
        const glm::vec3 t = at.translation();
        const float d = std::sqrt((t.x - p.x) * (t.x - p.x) + (t.z - p.z) * (t.z - p.z));
        if (d >= kCandidateMin && d < kCandidateMax) out.push_back(t);
    });
    return out;
}

std::optional<eng::Entity> player_target(const player::PlayerState& player) {
    return player.vehicle ? player.vehicle : player.body;
}

void strike_lightning(eng::Commands commands, eng::Res<eng::Time> clock, eng::ResMut<Storm> storm,
                      eng::Res<worldgen::IslandLayout> layout, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms, TreeQuery trees,
                      eng::ResMut<fires::Fires> fires, eng::ResMut<economy::Stats> stats,
                      eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Shake> shakes) {
    if (!storm.read().active) return;
    Storm& s = *storm;
    s.next_bolt_in -= clock->delta_secs();
    if (s.next_bolt_in > 0.0f) return;
    s.next_bolt_in = 3.5f + 7.5f * draw_unit(s);
    const std::optional<eng::Entity> target = player_target(*player);
    if (!target) return;
    const eng::GlobalTransform* seen = transforms.get(*target);
    if (!seen) return;
    const glm::vec3 p = seen->translation();

    float x = 0.0f, y = 0.0f, z = 0.0f;
    float base = 50.0f, spread = 190.0f;
    bool on_tree = false;
    if (draw_unit(s) < 0.08f) {
        base = 5.0f;
        spread = 3.0f;
    } else {
        const std::vector<glm::vec3> candidates = strike_candidates(p, trees);
        if (!candidates.empty() && draw_unit(s) < 0.75f) {
            const glm::vec3 tree = candidates[draw_u64(s) % candidates.size()];
            x = tree.x;
            y = tree.y;
            z = tree.z;
            on_tree = true;
        }
    }
    if (!on_tree) {
        const float a = 2.0f * std::numbers::pi_v<float> * draw_unit(s);
        const float r = base + spread * draw_unit(s);
        x = p.x + r * std::cos(a);
        z = p.z + r * std::sin(a);
        y = strikes_ground_at(*layout, x, z);
    }
    const float g = strikes_ground_at(*layout, x, z);

    const eng::Entity bolt =
        commands
            .spawn(eng::Name{"Lightning"}, Bolt{}, eng::Mesh3d{meshes->add(bolt_mesh(bolt_points(s, x, g, z)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(bolt_material())}, eng::Transform{},
                   eng::Visibility{}, eng::NotShadowCaster{})
            .id();
    eng::PointLight light;
    light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(0.8f, 0.85f, 1.0f, 1.0f)));
    light.intensity = kBoltLumens;
    light.range = 400.0f;
    light.radius = 0.0f;
    commands.spawn(BoltLight{}, light, eng::Transform::from_translation({x, g + kBoltLightLift, z}),
                   eng::Visibility{}, eng::ChildOf{bolt});
    spawn_flash(commands);
    s.last_strike = s.clock;
    fires->ignite_at.push_back({x, y, z});

    common::Lifetime lifetime;
    lifetime.secs = 60.0f;
    lifetime.shrink = 4.0f;
    lifetime.base_scale = glm::vec3(1.0f);
    commands.spawn(eng::Name{"Scorch mark"}, Scorch{}, eng::Mesh3d{meshes->add(scorch_mesh())},
                   eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(scorch_material())},
                   eng::Transform::from_translation({x, g + 0.04f, z}), eng::Visibility{}, lifetime);

    const glm::vec3 ground_point(x, g, z);
    const float d = glm::length(ground_point - p);
    s.thunder.push_back(thunder_for(s.clock, ground_point, d));
    if (d < kNearStrike) {
        add_one(stats->near_strikes);
        stamps.write(feedback::Stamp{"THAT WAS CLOSE", common::palette::kGold});
        shakes.write(common::Shake{0.8f});
    }
}

void flicker_flashes(eng::Commands commands, eng::Res<eng::RealTime> real,
                     eng::Query<eng::Entity, Bolt&, eng::Mut<eng::Visibility>, const eng::Children*> bolts,
                     eng::Query<eng::PointLight&, eng::With<BoltLight>> lights,
                     eng::Query<eng::Entity, FlashScreen&, eng::ui::BackgroundColor&> flashes) {
    // On the real clock, so slow motion and hit-stop do not stretch a flash.
    const float dt = std::min(real->delta_secs(), 0.05f);
    for (auto [e, bolt, visibility, children] : bolts) {
        bolt.age += dt;
        const bool lit = bolt_lit(bolt.age);
        const eng::Visibility::Mode mode = lit ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (visibility->mode != mode) visibility.write().mode = mode;
        if (children)
            for (const eng::Entity child : *children)
                if (eng::PointLight* light = lights.get(child)) light->intensity = lit ? kBoltLumens : 0.0f;
        if (bolt.age > 0.3f) commands.entity(e).despawn();
    }
    for (auto [e, flash, background] : flashes) {
        flash.age += dt;
        background.color = glm::vec4(kFlashColour, std::max(kFlashAlpha - 2.0f * flash.age, 0.0f));
        if (flash.age > 0.25f) commands.entity(e).despawn();
    }
}

}  // namespace storms
