// The rainbow after a storm: 420 m from the player on the side away from the sun, fading in
// and out over its 150 s, with a pot of gold at one of its ends.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "storms/helpers.h"
#include "storms/storms.h"

namespace storms {
namespace {

constexpr float kRainbowDistance = 420.0f;
constexpr float kBandWidth = 4.68f;
constexpr std::uint32_t kBandQuads = 64;
constexpr float kPotAlong = kRainbowRadius * 0.97f;  // 252.2 m from the centre
constexpr float kLowSun = 0.05f;
constexpr float kDryLand = 0.5f;  // m: an end on ground at least this high takes the pot
constexpr glm::vec3 kBands[] = {{0.9f, 0.1f, 0.1f},   {1.0f, 0.5f, 0.05f}, {1.0f, 0.9f, 0.1f}, {0.15f, 0.8f, 0.2f},
                                {0.15f, 0.4f, 1.0f},  {0.3f, 0.15f, 0.7f}, {0.55f, 0.2f, 0.8f}};

glm::vec4 linear(glm::vec3 srgb) { return eng::srgb_to_linear(glm::vec4(srgb, 1.0f)); }

float ground_at(const worldgen::IslandLayout& layout, float x, float z) {
    return std::max(worldgen::height_at(layout, x, z), 0.0f);
}

eng::StandardMaterial rainbow_material(float alpha) {
    eng::StandardMaterial m;
    m.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 1.0f, 1.0f, alpha));
    m.alpha_mode = eng::AlphaMode::Add;
    m.unlit = true;
    m.double_sided = true;
    return m;
}

// The shortest turn of +z onto the horizontal unit vector `v`.
glm::quat face_along(glm::vec3 v) {
    const float c = v.z;
    if (c > kStraight) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (c < -kStraight) return glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::normalize(glm::quat(1.0f + c, glm::cross(glm::vec3(0.0f, 0.0f, 1.0f), v)));
}

}  // namespace

float rainbow_fade(float left) {
    return std::clamp(std::min((kRainbowSecs - left) / 10.0f, left / 15.0f), 0.0f, 1.0f);
}

glm::vec2 away_from_sun(glm::vec3 sun) {
    const glm::vec2 flat(-sun.x, -sun.z);
    const float length = glm::length(flat);
    return length > 0.0f ? flat / length : glm::vec2(0.0f, 1.0f);
}

eng::Mesh rainbow_mesh() {
    meshgen::MeshBuilder b;
    for (std::size_t k = 0; k < std::size(kBands); ++k) {
        const float outer = kRainbowRadius - kBandWidth * float(k);
        const float inner = outer - kBandWidth;
        const glm::vec4 colour = linear(kBands[k]);
        for (std::uint32_t s = 0; s < kBandQuads; ++s) {
            const float t0 = float(s) / float(kBandQuads) * std::numbers::pi_v<float>;
            const float t1 = float(s + 1) / float(kBandQuads) * std::numbers::pi_v<float>;
            const glm::vec3 a(inner * std::cos(t0), inner * std::sin(t0), 0.0f);
            const glm::vec3 bo(outer * std::cos(t0), outer * std::sin(t0), 0.0f);
            const glm::vec3 c(outer * std::cos(t1), outer * std::sin(t1), 0.0f);
            const glm::vec3 d(inner * std::cos(t1), inner * std::sin(t1), 0.0f);
            meshgen::add_quad(b, a, bo, c, d, colour);
            meshgen::add_quad(b, d, c, bo, a, colour);  // the back face
        }
    }
    return meshgen::finish_mesh(b);
}

eng::Mesh pot_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, 0.35f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 0.32f, 0.45f, 0.35f, 12,
                          linear({0.08f, 0.08f, 0.1f}), linear({0.12f, 0.12f, 0.14f}), true);
    meshgen::add_ellipsoid(b, {0.0f, 0.72f, 0.0f}, {0.42f, 0.18f, 0.42f}, 4, 10, linear({1.0f, 0.85f, 0.2f}),
                           linear({0.9f, 0.7f, 0.1f}), 0.0f, 0);
    return meshgen::finish_mesh(b);
}

void show_rainbow(eng::Commands commands, eng::Res<eng::Time> clock, eng::ResMut<Storm> storm,
                  eng::Res<sky::TimeOfDay> day, eng::Res<worldgen::IslandLayout> layout,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                  eng::Query<const eng::MeshMaterial3d<eng::StandardMaterial>&, eng::With<RainbowArc>> arcs,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<props::PropAssets> props) {
    if (!storm.read().rainbow) return;
    Storm& s = *storm;
    RainbowState& rainbow = *s.rainbow;
    if (rainbow.left < 0.0f) {
        const glm::vec3 sun = sky::sun_direction(day->time);
        const std::optional<eng::Entity> target = player_target(*player);
        const eng::GlobalTransform* seen = target ? transforms.get(*target) : nullptr;
        if (!seen) return;  // still due; tried again next frame
        const glm::vec3 p = seen->translation();
        if (sun.y < kLowSun) {
            s.rainbow.reset();
            return;
        }
        const glm::vec2 d = away_from_sun(sun);
        glm::vec3 c(p.x + kRainbowDistance * d.x, 0.0f, p.z + kRainbowDistance * d.y);
        c.y = ground_at(*layout, c.x, c.z);
        eng::Transform placed = eng::Transform::from_translation(c);
        placed.rotation = face_along({-d.x, 0.0f, -d.y});
        s.rainbow_entity = commands
                               .spawn(eng::Name{"Rainbow"}, RainbowArc{}, eng::Mesh3d{meshes->add(rainbow_mesh())},
                                      eng::MeshMaterial3d<eng::StandardMaterial>{materials->add(rainbow_material(0.0f))},
                                      placed, eng::Visibility{}, eng::NotShadowCaster{})
                               .id();

        const glm::vec3 side(-d.y, 0.0f, d.x);
        const glm::vec3 first = c + kPotAlong * side, second = c - kPotAlong * side;
        glm::vec3 pot = first;
        if (worldgen::height_at(*layout, first.x, first.z) <= kDryLand &&
            worldgen::height_at(*layout, second.x, second.z) > kDryLand)
            pot = second;
        pot.y = ground_at(*layout, pot.x, pot.z);
        eng::PointLight light;
        light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(1.0f, 0.85f, 0.3f, 1.0f)));
        light.intensity = 200'000.0f;
        light.range = 12.0f;
        light.radius = 0.0f;
        s.pot_entity = commands
                           .spawn(eng::Name{"Pot of gold"}, Pot{}, eng::Mesh3d{meshes->add(pot_mesh())},
                                  eng::MeshMaterial3d<eng::StandardMaterial>{props->prop_material},
                                  eng::Transform::from_translation(pot), eng::Visibility{}, light)
                           .id();
        s.pot_at = pot;
        s.rainbow = RainbowState{c, side, kRainbowRadius, kRainbowSecs};
        return;
    }
    const float t = rainbow.left - clock->delta_secs();
    if (s.rainbow_entity)
        if (const eng::MeshMaterial3d<eng::StandardMaterial>* arc = arcs.get(*s.rainbow_entity))
            if (eng::StandardMaterial* m = materials->get_mut(arc->material))
                m->base_color = eng::srgb_to_linear(glm::vec4(1.0f, 1.0f, 1.0f, 0.5f * rainbow_fade(t)));
    if (t > 0.0f) {
        rainbow.left = t;
        return;
    }
    if (s.rainbow_entity) commands.entity(*s.rainbow_entity).despawn();
    if (s.pot_entity) commands.entity(*s.pot_entity).despawn();
    s.rainbow_entity.reset();
    s.pot_entity.reset();
    s.rainbow.reset();
}

void find_pot_of_gold(eng::Commands commands, eng::ResMut<Storm> storm, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms, eng::ResMut<economy::Stats> stats,
                      eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    const Storm& seen_storm = storm.read();
    if (!seen_storm.pot_entity) return;
    const std::optional<eng::Entity> target = player_target(*player);
    const eng::GlobalTransform* seen = target ? transforms.get(*target) : nullptr;
    if (!seen || glm::distance(seen->translation(), seen_storm.pot_at) > kPotReach) return;
    commands.entity(*storm->pot_entity).despawn();
    storm->pot_entity.reset();
    economy::Stats& st = *stats;
    add_one(st.pots_of_gold);
    st.resources[3] = st.resources[3] > std::numeric_limits<std::uint32_t>::max() - 10 ? std::numeric_limits<std::uint32_t>::max()
                                                                                        : st.resources[3] + 10;
    earnings.write(economy::Earn{"THE POT OF GOLD", std::nullopt, 750, false});
    stamps.write(feedback::Stamp{"THE END OF THE RAINBOW!", common::palette::kGold});
    const glm::vec3 at = storm.read().pot_at;
    effects.write(common::SpawnFx{at + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, 7.0f, 0.0f}, 120, 1.0f,
                                  common::FxKind::Confetti});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.25f, common::Sfx::Fanfare});
}

}  // namespace storms
