// The events' looks, built once at start-up: the meteor, the saucer and its beam, a funnel
// section, the crate with its parachute and golden beam, and the big ball.
#include <array>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "events/events.h"
#include "events/shared.h"

namespace events {
namespace {


glm::vec4 srgb(float r, float g, float b, float a = 1.0f) {
    glm::vec4 c = eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f));
    c.a = a;
    return c;
}

// The question mark, rows from the top.
constexpr std::array<std::string_view, 7> kGlyph{".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};

eng::StandardMaterial material(glm::vec4 base, glm::vec3 emissive, float roughness, float metallic,
                               eng::AlphaMode blend, bool unlit, bool double_sided) {
    eng::StandardMaterial m;
    m.base_color = base;
    m.emissive = glm::vec4(emissive, 1.0f);
    m.perceptual_roughness = roughness;
    m.metallic = metallic;
    m.alpha_mode = blend;
    m.unlit = unlit;
    m.double_sided = double_sided;
    return m;
}

}  // namespace

meshgen::MeshBuilder meteor_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), glm::vec3(3.0f), 10, 14, srgb(0.3f, 0.25f, 0.22f),
                           srgb(0.12f, 0.1f, 0.1f), 0.35f, 71);
    return b;
}

meshgen::MeshBuilder ufo_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), {9.0f, 1.6f, 9.0f}, 10, 24, srgb(0.75f, 0.78f, 0.82f),
                           srgb(0.35f, 0.37f, 0.4f), 0.0f, 0);
    meshgen::add_ellipsoid(b, {0.0f, 1.4f, 0.0f}, {3.5f, 2.6f, 3.5f}, 8, 16, {0.4f, 1.2f, 0.6f, 1.0f},
                           {0.3f, 0.8f, 0.5f, 1.0f}, 0.0f, 0);
    const glm::vec4 rim{3.0f, 3.0f, 0.5f, 1.0f};
    for (int i = 0; i < 12; ++i) {
        const float a = kTau * static_cast<float>(i) / 12.0f;
        meshgen::add_ellipsoid(b, {7.6f * std::cos(a), -0.3f, 7.6f * std::sin(a)}, glm::vec3(0.45f), 4, 6, rim, rim,
                               0.0f, 0);
    }
    return b;
}

meshgen::MeshBuilder ufo_beam_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, -30.0f, 0.0f}, kNoTurn, 9.0f, 3.0f, 30.0f, 20, {1.0f, 1.0f, 1.0f, 0.1f},
                          {1.0f, 1.0f, 1.0f, 0.6f}, false);
    return b;
}

meshgen::MeshBuilder funnel_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, glm::vec3(0.0f), kNoTurn, 1.0f, 1.35f, 0.5f, 14, glm::vec4(1.0f), glm::vec4(1.0f), false);
    return b;
}

meshgen::MeshBuilder crate_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, glm::vec3(0.0f), glm::vec3(0.8f), kNoTurn, srgb(0.42f, 0.14f, 0.66f), 1.0f);
    const glm::vec4 gold = srgb(1.0f, 0.78f, 0.2f);
    for (const float a : {-0.8f, 0.8f}) {
        for (const float c : {-0.8f, 0.8f}) {
            meshgen::add_box(b, {0.0f, a, c}, {0.85f, 0.055f, 0.055f}, kNoTurn, gold, 1.0f);
            meshgen::add_box(b, {a, 0.0f, c}, {0.06f, 0.87f, 0.06f}, kNoTurn, gold, 1.0f);
            meshgen::add_box(b, {a, c, 0.0f}, {0.065f, 0.065f, 0.88f}, kNoTurn, gold, 1.0f);
        }
    }
    const glm::vec3 up{0.0f, 1.0f, 0.0f}, side{1.0f, 0.0f, 0.0f};
    const std::array<glm::quat, 5> faces{kNoTurn, glm::angleAxis(0.25f * kTau, up), glm::angleAxis(0.5f * kTau, up),
                                         glm::angleAxis(-0.25f * kTau, up), glm::angleAxis(-0.25f * kTau, side)};
    const glm::vec4 glow{2.6f, 2.0f, 0.35f, 1.0f};
    for (const glm::quat& f : faces) {
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 5; ++c) {
                if (kGlyph[r][c] != '#') continue;
                const glm::vec3 at{(2.0f - static_cast<float>(c)) * 0.16f, (3.0f - static_cast<float>(r)) * 0.16f,
                                   0.806f};
                meshgen::add_box(b, f * at, {0.075f, 0.075f, 0.012f}, f, glow, 1.0f);
            }
        }
    }
    return b;
}

meshgen::MeshBuilder parachute_builder() {
    meshgen::MeshBuilder b;
    const glm::vec3 apex{0.0f, 7.0f, 0.0f};
    auto rim = [](float a) { return glm::vec3(4.0f * std::cos(a), 5.2f, 4.0f * std::sin(a)); };
    for (int i = 0; i < 8; ++i) {
        const float a0 = kTau * static_cast<float>(i) / 8.0f;
        const float a1 = kTau * static_cast<float>(i + 1) / 8.0f;
        const glm::vec4 colour = i % 2 == 0 ? srgb(0.95f, 0.3f, 0.2f) : srgb(0.95f, 0.95f, 0.95f);
        // Both windings: the canopy is seen from below and above.
        meshgen::add_triangle(b, apex, rim(a1), rim(a0), colour);
        meshgen::add_triangle(b, apex, rim(a0), rim(a1), colour);
    }
    return b;
}

meshgen::MeshBuilder golden_beam_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, 30.0f, 0.0f}, kNoTurn, 0.5f, 0.15f, 30.0f, 12, {1.0f, 1.0f, 1.0f, 0.7f},
                          {1.0f, 1.0f, 1.0f, 0.0f}, false);
    return b;
}

meshgen::MeshBuilder ball_builder() {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), glm::vec3(1.0f), 16, 24, srgb(0.2f, 0.1f, 0.5f), srgb(0.12f, 0.05f, 0.3f),
                           0.0f, 0);
    const glm::vec4 spot = srgb(0.02f, 0.02f, 0.02f);
    for (const glm::vec3 d : {glm::vec3(0.25f, 0.3f, 0.9f), glm::vec3(-0.2f, 0.3f, 0.93f), glm::vec3(0.02f, 0.3f, 0.97f)})
        meshgen::add_ellipsoid(b, glm::normalize(d), glm::vec3(0.12f), 4, 6, spot, spot, 0.0f, 0);
    return b;
}

EventMeshes make_event_meshes(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    const glm::vec3 black(0.0f);
    EventMeshes m;
    m.meteor_mesh = meshes.add(meshgen::finish_mesh(meteor_builder()));
    m.meteor_material = materials.add(
        material(glm::vec4(1.0f), {3.0f, 1.0f, 0.2f}, 0.5f, 0.0f, eng::AlphaMode::Opaque, false, false));
    m.ufo_mesh = meshes.add(meshgen::finish_mesh(ufo_builder()));
    m.ufo_material = materials.add(material(glm::vec4(1.0f), black, 0.25f, 0.8f, eng::AlphaMode::Opaque, false, false));
    m.ufo_beam_mesh = meshes.add(meshgen::finish_mesh(ufo_beam_builder()));
    m.ufo_beam_material =
        materials.add(material(srgb(0.4f, 1.0f, 0.5f, 0.3f), black, 0.5f, 0.0f, eng::AlphaMode::Add, true, true));
    m.funnel_mesh = meshes.add(meshgen::finish_mesh(funnel_builder()));
    m.funnel_material =
        materials.add(material(srgb(0.55f, 0.53f, 0.5f, 0.55f), black, 1.0f, 0.0f, eng::AlphaMode::Blend, false, true));
    m.crate_mesh = meshes.add(meshgen::finish_mesh(crate_builder()));
    m.parachute_mesh = meshes.add(meshgen::finish_mesh(parachute_builder()));
    m.golden_beam_mesh = meshes.add(meshgen::finish_mesh(golden_beam_builder()));
    m.golden_beam_material =
        materials.add(material(srgb(1.0f, 0.8f, 0.25f, 0.5f), black, 0.5f, 0.0f, eng::AlphaMode::Add, true, true));
    m.ball_mesh = meshes.add(meshgen::finish_mesh(ball_builder()));
    m.plain_material = materials.add(material(glm::vec4(1.0f), black, 0.6f, 0.0f, eng::AlphaMode::Opaque, false, false));
    return m;
}

void build_event_meshes(eng::Commands commands, OptMut<eng::Assets<eng::Mesh>> meshes,
                        OptMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (!meshes || !materials) return;
    commands.insert_resource(make_event_meshes(**meshes, **materials));
}

}  // namespace events
