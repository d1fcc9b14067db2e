#include "umbrellas/umbrellas.h"

#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "meshgen/meshgen.h"
#include "noise/noise.h"

namespace umbrellas {
namespace {

constexpr float kEvery = 0.4f;  // s between runs
constexpr std::size_t kHandOutPerRun = 8;
constexpr std::size_t kPutAwayPerRun = 10;
constexpr std::uint8_t kRightArm = 3;
constexpr std::uint32_t kOwnerSalt = 0x0B1077A5u;
constexpr std::uint32_t kPaletteSalt = 0x51u;
constexpr glm::vec3 kShaft{0.16f, 0.16f, 0.17f};
constexpr glm::vec3 kHandle{0.45f, 0.28f, 0.14f};

// sRGB panel colours of the eight umbrellas.
const std::vector<std::vector<glm::vec3>> kPanels = {
    {{0.85f, 0.12f, 0.12f}, {0.96f, 0.96f, 0.94f}},
    {{0.98f, 0.82f, 0.12f}},
    {{0.15f, 0.35f, 0.85f}, {0.98f, 0.82f, 0.12f}},
    {{0.9f, 0.1f, 0.1f}, {0.98f, 0.55f, 0.1f}, {0.98f, 0.9f, 0.15f}, {0.2f, 0.75f, 0.25f}, {0.15f, 0.45f, 0.9f},
     {0.45f, 0.2f, 0.75f}},
    {{1.0f, 0.45f, 0.0f}, {0.98f, 0.98f, 0.96f}},
    {{0.1f, 0.1f, 0.12f}},
    {{0.15f, 0.6f, 0.35f}, {0.95f, 0.95f, 0.9f}},
    {{0.95f, 0.45f, 0.65f}},
};

glm::vec4 linear(glm::vec3 srgb) { return eng::srgb_to_linear(glm::vec4(srgb, 1.0f)); }

glm::vec3 ring(float radius, float height, float angle) {
    return {radius * std::cos(angle), height, radius * std::sin(angle)};
}

// The right arm of the body, if it has one.
std::optional<eng::Entity> arm_of(Limbs& limbs, eng::Entity body) {
    for (auto [e, limb, parent] : limbs)
        if (limb.kind == kRightArm && parent.parent == body) return e;
    return std::nullopt;
}

}  // namespace

bool owns_umbrella(std::uint32_t index) { return mix32(index ^ kOwnerSalt) % 10 <= 6; }

std::size_t palette_of(std::uint32_t index) { return mix32(index ^ kPaletteSalt) % kPalettes; }

std::vector<glm::vec4> palette(std::size_t k) {
    std::vector<glm::vec4> out;
    for (const glm::vec3 c : kPanels[k % kPalettes]) out.push_back(linear(c));
    return out;
}

eng::Mesh umbrella_mesh(std::span<const glm::vec4> palette) {
    meshgen::MeshBuilder b;
    const glm::vec3 apex(0.0f, 0.9f, 0.0f);
    const float step = std::numbers::pi_v<float> / 4.0f;
    for (std::size_t i = 0; i < 8; ++i) {
        const glm::vec4 outside = palette.empty() ? glm::vec4(1.0f) : palette[i % palette.size()];
        const glm::vec4 inside(glm::vec3(outside) * 0.5f, 1.0f);
        const float t0 = float(i) * step, t1 = float(i + 1) * step;
        const glm::vec3 u0 = ring(0.37f, 0.82f, t0), u1 = ring(0.37f, 0.82f, t1);
        const glm::vec3 w0 = ring(0.64f, 0.63f, t0), w1 = ring(0.64f, 0.63f, t1);
        meshgen::add_triangle(b, apex, u1, u0, outside);
        meshgen::add_quad(b, u0, u1, w1, w0, outside);
        // The underside, darker.
        meshgen::add_triangle(b, apex, u0, u1, inside);
        meshgen::add_quad(b, w0, w1, u1, u0, inside);
    }
    const glm::quat still(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::vec4 shaft = linear(kShaft), handle = linear(kHandle);
    meshgen::add_cylinder(b, {0.0f, 0.37f, 0.0f}, still, 0.014f, 0.014f, 0.53f, 6, shaft, shaft, false);
    meshgen::add_cone(b, apex, still, 0.02f, 0.07f, 6, shaft, shaft);
    meshgen::add_box(b, {0.0f, -0.14f, 0.0f}, {0.016f, 0.03f, 0.016f}, still, handle, 1.0f);
    meshgen::add_box(b, {0.035f, -0.17f, 0.0f}, {0.035f, 0.014f, 0.016f}, still, handle, 1.0f);
    return meshgen::finish_mesh(b);
}

void hand_out_umbrellas(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<sky::Weather> weather,
                        eng::Res<props::PropAssets> props, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                        Walkers walkers, Limbs limbs, eng::Local<HandOut> state) {
    state->timer -= clock->delta_secs();
    if (state->timer > 0.0f) return;
    state->timer = kEvery;
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return;
    const glm::vec3 c = camera->translation();
    const float rain = weather->rain;

    if (rain < kPutAwayBelow) {
        std::size_t handled = 0;
        for (auto [e, walker, character, at, holding] : walkers) {
            if (!holding) continue;
            commands.entity(holding->umbrella).despawn();
            commands.entity(e).remove<HoldingUmbrella>();
            character.write().holds_umbrella = false;
            if (++handled == kPutAwayPerRun) break;
        }
        return;
    }
    if (rain <= kHandOutAbove) return;  // between the two nothing changes

    if (state->meshes.empty())
        for (std::size_t k = 0; k < kPalettes; ++k) state->meshes.push_back(meshes->add(umbrella_mesh(palette(k))));
    std::size_t handed = 0;
    for (auto [e, walker, character, at, holding] : walkers) {
        if (holding) continue;
        const std::uint32_t n = e.index;
        if (!owns_umbrella(n)) continue;
        const glm::vec3 d = at.translation() - c;
        if (glm::dot(d, d) > kReach * kReach) continue;
        const std::optional<eng::Entity> arm = arm_of(limbs, character->visual);
        if (!arm) continue;
        eng::Transform hung = eng::Transform::from_translation({0.0f, -0.6f, 0.0f});
        hung.rotation = glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(1.0f, 0.0f, 0.0f));
        const eng::Entity umbrella =
            commands
                .spawn(Umbrella{}, eng::Mesh3d{state->meshes[palette_of(n) % state->meshes.size()]},
                       eng::MeshMaterial3d<eng::StandardMaterial>{props->prop_material}, hung, eng::Visibility{},
                       eng::ChildOf{*arm})
                .id();
        commands.entity(e).insert(HoldingUmbrella{umbrella});
        character.write().holds_umbrella = true;
        if (++handed == kHandOutPerRun) break;
    }
}

void UmbrellaPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update,
                    eng::systems<hand_out_umbrellas>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace umbrellas
