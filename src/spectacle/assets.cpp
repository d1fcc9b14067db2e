// The shared looks: a rubber duck, one bolt of lightning (the same zigzag every run) and a
// seven-band rainbow, with their materials.
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "spectacle/spectacle.h"

namespace spectacle {
namespace {

constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
constexpr std::uint64_t kBoltSeed = 45079;
constexpr float kBoltTop = 120.0f;
constexpr float kStraight = 1.0f - 1.0f / 4194304.0f;  // 1 - 2^-22

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

// The shortest turn of +Y onto the unit `d`.
glm::quat turn_up_onto(glm::vec3 d) {
    const float c = d.y;
    if (c > kStraight) return kNoTurn;
    if (c < -kStraight) return glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::normalize(glm::quat(1.0f + c, glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), d)));
}

}  // namespace

meshgen::MeshBuilder duck_builder() {
    meshgen::MeshBuilder b;
    const glm::vec4 yellow = srgb(1.0f, 0.85f, 0.15f);
    meshgen::add_ellipsoid(b, {0.0f, 0.35f, 0.1f}, {0.55f, 0.38f, 0.75f}, 8, 12, yellow, srgb(0.95f, 0.72f, 0.1f), 0.1f,
                           3);
    meshgen::add_ellipsoid(b, {0.0f, 0.95f, -0.35f}, glm::vec3(0.36f), 8, 12, yellow, yellow, 0.0f, 0);
    const glm::vec4 beak = srgb(1.0f, 0.45f, 0.05f);
    meshgen::add_ellipsoid(b, {0.0f, 0.88f, -0.72f}, {0.2f, 0.08f, 0.16f}, 5, 8, beak, beak, 0.0f, 0);
    const glm::vec4 white = srgb(1.0f, 1.0f, 1.0f), pupil = srgb(0.03f, 0.03f, 0.04f);
    for (const float x : {-0.15f, 0.15f}) {
        meshgen::add_ellipsoid(b, {x, 1.08f, -0.62f}, glm::vec3(0.1f), 5, 8, white, white, 0.0f, 0);
        meshgen::add_ellipsoid(b, {x, 1.08f, -0.715f}, glm::vec3(0.045f), 4, 6, pupil, pupil, 0.0f, 0);
    }
    return b;
}

std::vector<glm::vec3> bolt_points() {
    ::SplitMix64 rng{kBoltSeed ^ 0x9E3779B97F4A7C15ull};
    std::vector<glm::vec3> points{{0.0f, kBoltTop, 0.0f}};
    for (;;) {
        const glm::vec3 p = points.back();
        const float dx = rng.next_unit() * 10.0f - 5.0f;
        const float fall = rng.next_unit() * 8.0f + 6.0f;
        const float dz = rng.next_unit() * 10.0f - 5.0f;
        glm::vec3 q{p.x + dx, p.y - fall, p.z + dz};
        // The foot is pulled in toward the axis, so the bolt lands where it is put.
        if (q.y < 0.0f) q = {0.3f * q.x, 0.0f, 0.3f * q.z};
        points.push_back(q);
        if (!(q.y > 0.0f)) return points;
    }
}

meshgen::MeshBuilder bolt_builder() {
    meshgen::MeshBuilder b;
    const glm::vec4 white = srgb(1.0f, 1.0f, 1.0f);
    const std::vector<glm::vec3> points = bolt_points();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const glm::vec3 p = points[i], q = points[i + 1];
        const glm::vec3 seg = q - p;
        const float length = glm::length(seg);
        meshgen::add_box(b, (p + q) * 0.5f, {0.35f, 0.5f * length, 0.35f}, turn_up_onto(seg / length), white, 1.0f);
    }
    return b;
}

meshgen::MeshBuilder rainbow_builder() {
    meshgen::MeshBuilder b;
    constexpr glm::vec3 kBands[7] = {{1.0f, 0.1f, 0.1f},   {1.0f, 0.5f, 0.05f}, {1.0f, 0.95f, 0.1f}, {0.2f, 0.9f, 0.2f},
                                     {0.15f, 0.5f, 1.0f}, {0.35f, 0.2f, 0.9f}, {0.6f, 0.2f, 0.8f}};
    constexpr int kSteps = 48;
    for (int band = 0; band < 7; ++band) {
        const float inner = 288.0f - 12.0f * static_cast<float>(band);
        const float outer = inner + 12.0f;
        const glm::vec4 colour(kBands[band] * 0.6f, 1.0f);
        for (int i = 0; i < kSteps; ++i) {
            const float a0 = std::numbers::pi_v<float> * static_cast<float>(i) / kSteps;
            const float a1 = std::numbers::pi_v<float> * static_cast<float>(i + 1) / kSteps;
            const glm::vec3 c0(std::cos(a0), std::sin(a0), 0.0f), c1(std::cos(a1), std::sin(a1), 0.0f);
            meshgen::add_quad(b, inner * c0, outer * c0, outer * c1, inner * c1, colour);
        }
    }
    return b;
}

SpectacleAssets make_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    SpectacleAssets a;
    a.duck_mesh = meshes.add(meshgen::finish_mesh(duck_builder()));
    eng::StandardMaterial duck;
    duck.base_color = glm::vec4(1.0f);
    duck.perceptual_roughness = 0.35f;
    a.duck_material = materials.add(duck);

    a.bolt_mesh = meshes.add(meshgen::finish_mesh(bolt_builder()));
    eng::StandardMaterial bolt;
    bolt.base_color = {7.0f, 8.0f, 16.0f, 1.0f};  // over-bright: it glows
    bolt.unlit = true;
    a.bolt_material = materials.add(bolt);

    a.rainbow_mesh = meshes.add(meshgen::finish_mesh(rainbow_builder()));
    eng::StandardMaterial rainbow;
    rainbow.base_color = glm::vec4(1.0f);
    rainbow.unlit = true;
    rainbow.alpha_mode = eng::AlphaMode::Add;
    rainbow.double_sided = true;
    rainbow.fog_enabled = false;
    a.rainbow_material = materials.add(rainbow);
    return a;
}

void build_assets(eng::Commands commands, std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials) {
    if (!meshes || !materials) return;
    commands.insert_resource(make_assets(**meshes, **materials));
}

}  // namespace spectacle
