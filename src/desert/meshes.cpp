// The desert's seeded shapes: sandstone ledges and boulders, saguaros, the small agaves and dry
// bushes that go into the chunk meshes, and the roadrunner.
#include <cmath>
#include <numbers>

#include "desert/desert.h"
#include "desert/helpers.h"
#include "desert/shared.h"

namespace desert {
namespace {

void zero_alphas(meshgen::MeshBuilder& b) {
    for (glm::vec4& c : b.colours) c.a = 0.0f;
}

}  // namespace

ShapeMesh build_ledge_mesh(std::uint32_t seed) {
    SplitMix64 stream{std::uint64_t{seed} ^ 0x9E3779B97F4A62C3ull};
    const glm::vec4 base_top = linear(0.82f, 0.60f, 0.36f);
    const glm::vec4 bottom = linear(0.50f, 0.31f, 0.17f);
    const std::uint64_t layers = 2 + stream.next_u64() % 2;
    glm::vec3 centre{0.0f};
    glm::vec3 radii{1.0f, 0.3f, 0.75f};
    ShapeMesh out;
    for (std::uint64_t k = 0; k < layers; ++k) {
        const float b = stream.next_unit();
        const float tint[3] = {stream.next_unit(), stream.next_unit(), stream.next_unit()};
        const float f = 1.0f + (0.08f * b - 0.04f);
        glm::vec4 top{0.0f, 0.0f, 0.0f, 1.0f};
        for (int c = 0; c < 3; ++c)
            top[c] = std::max(base_top[c] * f * (1.0f + 0.3f * (0.08f * tint[c] - 0.04f)), 0.0f);
        meshgen::add_ellipsoid(out.builder, centre, radii, 3, 7, top, bottom, 0.28f,
                               seed + static_cast<std::uint32_t>(k));
        const float dx = stream.next_unit();
        const float dz = stream.next_unit();
        const float sx = stream.next_unit();
        const float sy = stream.next_unit();
        const float sz = stream.next_unit();
        centre.x += 0.5f * dx - 0.25f;
        centre.y += 1.3f * radii.y;
        centre.z += 0.4f * dz - 0.2f;
        radii.x *= 0.6f + 0.2f * sx;
        radii.y *= 0.8f + 0.25f * sy;
        radii.z *= 0.6f + 0.2f * sz;
    }
    out.hull_points = out.builder.positions;
    zero_alphas(out.builder);
    return out;
}

ShapeMesh build_boulder_mesh(std::uint32_t seed) {
    SplitMix64 stream{std::uint64_t{seed} ^ 0x9E3779B97F4A2638ull};
    static constexpr float kPalette[4][3] = {
        {0.80f, 0.58f, 0.34f}, {0.74f, 0.50f, 0.29f}, {0.84f, 0.64f, 0.42f}, {0.70f, 0.42f, 0.24f}};
    const float* pick = kPalette[stream.next_u64() % 4];
    const glm::vec4 top = linear(pick[0], pick[1], pick[2]);
    const glm::vec4 bottom = linear(0.44f, 0.27f, 0.15f);
    const float a = stream.next_unit();
    const float b = stream.next_unit();
    ShapeMesh out;
    meshgen::add_ellipsoid(out.builder, glm::vec3{0.0f}, {1.0f, 0.5f + 0.35f * a, 0.7f + 0.3f * b}, 4, 6, top, bottom,
                           0.38f, seed);
    out.hull_points = out.builder.positions;
    zero_alphas(out.builder);
    return out;
}

meshgen::MeshBuilder build_saguaro_mesh(std::uint32_t seed) {
    SplitMix64 stream{std::uint64_t{seed} ^ 0x9E3779B97F4A79B3ull};
    const glm::vec4 light = linear(0.21f, 0.40f, 0.17f);
    const glm::vec4 dark = linear(0.12f, 0.26f, 0.10f);
    constexpr float kFoot = 0.36f;
    constexpr float kLimb = 0.68f * kFoot;
    meshgen::MeshBuilder b;
    const float h = 4.5f + 2.5f * stream.next_unit();
    meshgen::add_cylinder(b, {0.0f, h * 0.5f, 0.0f}, kNoTurn, kFoot, 0.92f * kFoot, h * 0.5f, 8, dark, light, false);
    meshgen::add_ellipsoid(b, {0.0f, h, 0.0f}, glm::vec3{0.92f * kFoot}, 3, 8, light, light, 0.0f, 0);
    const std::uint64_t arms = stream.next_u64() % 4 + 1;
    for (std::uint64_t i = 0; i < arms; ++i) {
        const float yaw = kTau * static_cast<float>(i) / static_cast<float>(arms) + 0.8f * stream.next_unit() - 0.4f;
        const float at = 0.35f * h + 0.27f * h * stream.next_unit();
        const float reach = 0.6f + 0.4f * stream.next_unit();
        const float rise = 1.0f + 1.2f * stream.next_unit();
        const glm::vec3 d{std::cos(yaw), 0.0f, std::sin(yaw)};
        const glm::vec3 root{0.0f, at, 0.0f};
        const glm::vec3 elbow = root + d * reach;
        meshgen::add_cylinder(b, root + d * (reach * 0.5f), arc_from_up(d), kLimb, kLimb, reach * 0.5f, 7, dark, dark,
                              false);
        meshgen::add_ellipsoid(b, elbow, glm::vec3{kLimb}, 3, 7, dark, dark, 0.0f, 0);
        meshgen::add_cylinder(b, elbow + glm::vec3{0.0f, rise * 0.5f, 0.0f}, kNoTurn, kLimb, kLimb, rise * 0.5f, 7,
                              light, light, false);
        meshgen::add_ellipsoid(b, elbow + glm::vec3{0.0f, rise, 0.0f}, glm::vec3{kLimb}, 3, 7, light, light, 0.0f, 0);
    }
    zero_alphas(b);
    return b;
}

void add_agave(meshgen::MeshBuilder& builder, glm::vec3 ground, SplitMix64& stream) {
    const glm::vec4 base = linear(0.18f, 0.34f, 0.25f);
    const glm::vec4 tip = linear(0.40f, 0.54f, 0.36f);
    const std::uint64_t n = 10 + stream.next_u64() % 6;
    const float size = 0.9f + 0.9f * stream.next_unit();
    const float w = 0.11f * size;
    const glm::vec3 b = ground + glm::vec3{0.0f, 0.05f, 0.0f};
    for (std::uint64_t i = 0; i < n; ++i) {
        const float yaw = kTau * static_cast<float>(i) / static_cast<float>(n) + 0.4f * stream.next_unit() - 0.2f;
        const float tilt = 0.35f + 0.9f * stream.next_unit();
        const float length = (0.7f + 0.4f * stream.next_unit()) * size;
        const glm::vec3 d = length * glm::vec3{std::cos(yaw) * std::cos(tilt), std::sin(tilt),
                                               std::sin(yaw) * std::cos(tilt)};
        const glm::vec3 s = w * glm::vec3{-std::sin(yaw), 0.0f, std::cos(yaw)};
        const glm::vec3 m = b + 0.4f * d;
        const glm::vec3 t = b + d;
        meshgen::add_quad(builder, b - s, b + s, m + 1.2f * s, m - 1.2f * s, base);
        meshgen::add_quad(builder, m - 1.2f * s, m + 1.2f * s, b + s, b - s, base);
        meshgen::add_triangle(builder, m - 1.2f * s, m + 1.2f * s, t, tip);
        meshgen::add_triangle(builder, m + 1.2f * s, m - 1.2f * s, t, tip);
    }
}

void add_dry_bush(meshgen::MeshBuilder& builder, glm::vec3 ground, SplitMix64& stream) {
    const glm::vec4 twig = linear(0.40f, 0.22f, 0.09f);
    const glm::vec4 pale = linear(0.70f, 0.44f, 0.17f);
    const std::uint64_t n = 12 + stream.next_u64() % 8;
    const float height = 1.1f + 1.2f * stream.next_unit();
    for (std::uint64_t i = 0; i < n; ++i) {
        const float yaw = kTau * stream.next_unit();
        const float pitch = 0.45f + 0.85f * stream.next_unit();
        const float len = (0.55f + 0.45f * stream.next_unit()) * height;
        const float mix = stream.next_unit();
        const float jx = 1.2f * stream.next_unit() - 0.6f;
        const float jz = 1.2f * stream.next_unit() - 0.6f;
        const glm::vec3 d{std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};
        const glm::vec4 colour = twig + mix * (pale - twig);
        meshgen::add_box(builder, ground + d * (len * 0.5f), {0.03f, len * 0.5f, 0.03f}, arc_from_up(d), colour, 1.0f);
        const glm::vec3 d2 = glm::normalize(d + glm::vec3{jx, 0.2f, jz});
        meshgen::add_box(builder, ground + 0.6f * len * d + 0.2f * len * d2, {0.02f, 0.2f * len, 0.02f},
                         arc_from_up(d2), pale, 1.0f);
    }
}

meshgen::MeshBuilder build_roadrunner_body() {
    const glm::vec4 brown = linear(0.42f, 0.35f, 0.26f);
    const glm::vec4 light = linear(0.8f, 0.76f, 0.66f);
    const glm::vec4 dark = linear(0.16f, 0.14f, 0.12f);
    const glm::vec4 white = linear(0.97f, 0.97f, 0.95f);
    const glm::vec4 black = linear(0.03f, 0.03f, 0.03f);
    const glm::vec3 x_axis{1.0f, 0.0f, 0.0f};
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, {0.0f, 0.44f, 0.0f}, {0.13f, 0.12f, 0.27f}, 5, 8, brown, light, 0.1f, 71);
    meshgen::add_box(b, {0.0f, 0.58f, 0.4f}, {0.05f, 0.025f, 0.24f}, glm::angleAxis(-0.55f, x_axis), dark, 1.0f);
    meshgen::add_cylinder(b, {0.0f, 0.58f, -0.2f}, glm::angleAxis(-0.5f, x_axis), 0.06f, 0.05f, 0.1f, 6, brown, brown,
                          false);
    meshgen::add_ellipsoid(b, {0.0f, 0.7f, -0.27f}, {0.075f, 0.075f, 0.1f}, 4, 7, brown, light, 0.05f, 72);
    meshgen::add_box(b, {0.0f, 0.8f, -0.23f}, {0.018f, 0.07f, 0.05f}, glm::angleAxis(0.5f, x_axis), dark, 1.0f);
    meshgen::add_cone(b, {0.0f, 0.69f, -0.35f}, glm::angleAxis(-std::numbers::pi_v<float> * 0.5f, x_axis), 0.025f,
                      0.16f, 5, dark, dark);
    for (const float k : {-1.0f, 1.0f}) {
        meshgen::add_ellipsoid(b, {0.055f * k, 0.73f, -0.31f}, glm::vec3{0.034f}, 4, 6, white, white, 0.0f, 0);
        meshgen::add_ellipsoid(b, {0.07f * k, 0.735f, -0.335f}, glm::vec3{0.017f}, 3, 5, black, black, 0.0f, 0);
    }
    return b;
}

meshgen::MeshBuilder build_roadrunner_leg() {
    const glm::vec4 leg = linear(0.55f, 0.5f, 0.36f);
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, {0.0f, -0.17f, 0.0f}, kNoTurn, 0.014f, 0.014f, 0.17f, 5, leg, leg, false);
    meshgen::add_box(b, {0.0f, -0.34f, -0.03f}, {0.03f, 0.01f, 0.06f}, kNoTurn, leg, 1.0f);
    return b;
}

std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>> build_roadrunner_meshes(RoadrunnerMeshes& cache,
                                                                                  eng::Assets<eng::Mesh>& meshes) {
    if (!cache.body || !cache.leg) {
        cache.body = meshes.add(meshgen::finish_mesh(build_roadrunner_body()));
        cache.leg = meshes.add(meshgen::finish_mesh(build_roadrunner_leg()));
    }
    return {*cache.body, *cache.leg};
}

}  // namespace desert
