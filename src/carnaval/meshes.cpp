#include "carnaval/meshes.h"

#include <array>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"

namespace carnaval {
namespace {

using meshgen::MeshBuilder;

constexpr glm::quat kUpright{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

void box(MeshBuilder& m, glm::vec3 c, glm::vec3 h, glm::vec4 colour, glm::quat turn = kUpright) {
    meshgen::add_box(m, c, h, turn, colour, 1.0f);
}

void ball(MeshBuilder& m, glm::vec3 c, glm::vec3 r, glm::vec4 top, glm::vec4 bottom, std::uint32_t rings = 6,
          std::uint32_t segments = 12) {
    meshgen::add_ellipsoid(m, c, r, rings, segments, top, bottom, 0.0f, 0);
}

void pillar(MeshBuilder& m, glm::vec3 c, float radius, float half_height, std::uint32_t segments, glm::vec4 colour) {
    meshgen::add_cylinder(m, c, kUpright, radius, radius, half_height, segments, colour, colour, true);
}

void speakers_and_fan(MeshBuilder& m) {
    const glm::vec4 gold = lin(1.0f, 0.78f, 0.2f);
    pillar(m, {0.0f, 0.62f, 1.7f}, 0.55f, 0.27f, 16, gold);
    constexpr std::array<glm::vec3, 6> feathers{glm::vec3(1.0f, 0.82f, 0.1f), glm::vec3(1.0f, 0.45f, 0.05f),
                                                glm::vec3(0.95f, 0.12f, 0.55f), glm::vec3(0.1f, 0.4f, 0.95f),
                                                glm::vec3(0.2f, 0.85f, 0.35f), glm::vec3(0.6f, 0.2f, 0.9f)};
    const glm::vec3 root{0.0f, 0.95f, 1.7f};
    for (int k = 0; k < 19; ++k) {
        const float e = 0.35f + 1.2f * float(k) / 18.0f;   // elevation
        const float az = 2.39996f * float(k);              // the golden angle
        const glm::vec3 dir(std::cos(e) * std::sin(az), std::sin(e), std::cos(e) * std::cos(az));
        const glm::vec3 c = feathers[std::size_t(k) % feathers.size()];
        const glm::vec3 pale = 0.45f + 0.55f * c;
        meshgen::add_ellipsoid_along(m, root, dir, 1.3f + 1.5f * std::sin(e), 0.17f,
                                     lin(c.r, c.g, c.b), lin(pale.r, pale.g, pale.b));
    }
    ball(m, root, glm::vec3(0.32f), gold, lin(0.8f, 0.5f, 0.1f));
    for (const float x : {-0.62f, 0.62f}) {
        box(m, {x, 0.8f, 2.2f}, {0.26f, 0.45f, 0.2f}, lin(0.06f, 0.06f, 0.07f));
        for (const float y : {0.6f, 1.05f})
            meshgen::add_cylinder(m, {x, y, 2.41f}, glm::angleAxis(0.5f * std::numbers::pi_v<float>, glm::vec3(1, 0, 0)),
                                  0.17f, 0.17f, 0.01f, 12, lin(0.35f, 0.35f, 0.38f), lin(0.35f, 0.35f, 0.38f), true);
    }
}

void king_momo(MeshBuilder& m) {
    const glm::vec4 gold = lin(1.0f, 0.8f, 0.2f), blue = lin(0.1f, 0.2f, 0.6f), red = lin(0.85f, 0.1f, 0.12f);
    const glm::vec4 skin = lin(0.87f, 0.64f, 0.46f), white = lin(1.0f, 1.0f, 1.0f), dark = lin(0.03f, 0.03f, 0.04f);
    box(m, {0.0f, 1.22f, 0.5f}, {0.9f, 0.12f, 0.9f}, gold);
    for (const float x : {-0.3f, 0.3f}) {
        box(m, {x, 1.8f, 0.5f}, {0.17f, 0.45f, 0.17f}, blue);
        box(m, {x, 1.42f, 0.42f}, {0.2f, 0.08f, 0.28f}, dark);
    }
    ball(m, {0.0f, 2.75f, 0.5f}, {0.72f, 0.62f, 0.52f}, red, red);
    for (const float y : {2.5f, 2.75f, 3.0f}) ball(m, {0.0f, y, 0.5f - 0.52f}, glm::vec3(0.06f), gold, gold, 4, 8);
    for (const float side : {-1.0f, 1.0f}) {
        const glm::vec3 shoulder{side * 0.62f, 3.1f, 0.5f};
        const glm::vec3 along = glm::normalize(glm::vec3(side * 0.55f, 0.85f, 0.0f));
        const glm::quat turn = glm::angleAxis(std::atan2(-along.x, along.y), glm::vec3(0.0f, 0.0f, 1.0f));
        box(m, shoulder + along * 0.5f, {0.13f, 0.5f, 0.13f}, red, turn);
        ball(m, shoulder + along * 1.05f, glm::vec3(0.17f), skin, skin);
    }
    ball(m, {0.0f, 3.85f, 0.5f}, {0.62f, 0.58f, 0.58f}, skin, lin(0.75f, 0.52f, 0.36f), 8, 16);
    const float front = 0.5f - 0.55f;
    for (const float x : {-0.22f, 0.22f}) {
        ball(m, {x, 4.0f, front}, glm::vec3(0.17f), white, white, 5, 10);
        ball(m, {x * (0.2f / 0.22f), 3.97f, front - 0.14f}, glm::vec3(0.07f), dark, dark, 4, 8);
    }
    for (const float x : {-0.62f, 0.62f}) ball(m, {x, 3.85f, 0.5f}, {0.08f, 0.16f, 0.12f}, skin, skin, 4, 8);
    ball(m, {0.0f, 3.83f, 0.5f - 0.63f}, glm::vec3(0.1f), lin(0.9f, 0.45f, 0.35f), lin(0.9f, 0.45f, 0.35f), 4, 8);
    for (int i = 0; i < 9; ++i) {
        const float a = -0.9f + 1.8f * float(i) / 8.0f;
        box(m, {0.33f * std::sin(a), 3.62f - 0.33f * (1.0f - std::cos(a)) + 0.1f, front - 0.02f}, {0.05f, 0.05f, 0.04f},
            lin(0.45f, 0.02f, 0.05f));
    }
    box(m, {0.0f, 3.65f, front - 0.04f}, {0.16f, 0.03f, 0.02f}, white);
    pillar(m, {0.0f, 4.45f, 0.5f}, 0.36f, 0.1f, 16, gold);
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) / 6.0f * 2.0f * std::numbers::pi_v<float>;
        meshgen::add_cone(m, {0.3f * std::cos(a), 4.53f, 0.5f + 0.3f * std::sin(a)}, kUpright, 0.08f, 0.22f, 8, gold, gold);
    }
    ball(m, {0.0f, 4.47f, 0.13f}, glm::vec3(0.06f), red, red, 4, 8);
}

void tumba(MeshBuilder& m) {
    const glm::vec4 wood = lin(0.55f, 0.3f, 0.12f), rim = lin(0.3f, 0.15f, 0.06f), hide = lin(0.93f, 0.87f, 0.72f);
    const glm::vec4 gold = lin(1.0f, 0.82f, 0.1f), blue = lin(0.0f, 0.17f, 0.5f);
    constexpr std::array<glm::vec3, 3> drums{glm::vec3(-0.42f, 0.5f, 1.35f), glm::vec3(0.42f, 0.45f, 1.35f),
                                             glm::vec3(0.0f, 0.55f, 2.05f)};
    for (const glm::vec3& d : drums) {
        const float half = d.y;
        const glm::vec3 c{d.x, 0.35f + half, d.z};
        pillar(m, c, 0.25f, half, 14, wood);
        pillar(m, c + glm::vec3(0.0f, half - 0.04f, 0.0f), 0.27f, 0.03f, 14, rim);
        pillar(m, c + glm::vec3(0.0f, half + 0.005f, 0.0f), 0.245f, 0.005f, 14, hide);
        pillar(m, c + glm::vec3(0.0f, 0.35f * half, 0.0f), 0.262f, 0.025f, 14, gold);
        pillar(m, c + glm::vec3(0.0f, -0.25f * half, 0.0f), 0.262f, 0.025f, 14, blue);
    }
    const glm::vec4 crown = lin(1.0f, 0.78f, 0.2f), tips = lin(1.0f, 0.95f, 0.6f);
    pillar(m, {0.0f, 1.08f, 0.05f}, 0.45f, 0.1f, 18, crown);
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) / 8.0f * 2.0f * std::numbers::pi_v<float>;
        meshgen::add_cone(m, {0.4f * std::cos(a), 1.18f, 0.05f + 0.4f * std::sin(a)}, kUpright, 0.09f, 0.3f, 8, crown, tips);
    }
    pillar(m, {-0.8f, 1.8f, 2.35f}, 0.03f, 1.45f, 6, lin(0.85f, 0.85f, 0.85f));
    box(m, {-0.8f, 2.95f, 2.93f}, {0.01f, 0.36f, 0.55f}, blue);
    box(m, {-0.8f, 2.7988f, 2.93f}, {0.015f, 0.0468f, 0.55f}, gold);
    // Two white stars, one on each face of the field near the pole.
    const glm::vec4 white = lin(1.0f, 1.0f, 1.0f);
    for (const float face : {-0.02f, 0.02f}) {
        const glm::vec3 c{-0.8f + face, 3.12f, 2.6f};
        for (int i = 0; i < 5; ++i) {
            const float a0 = float(i) / 5.0f * 2.0f * std::numbers::pi_v<float>;
            const float a1 = a0 + std::numbers::pi_v<float> / 5.0f, a2 = a0 - std::numbers::pi_v<float> / 5.0f;
            const glm::vec3 tip = c + glm::vec3(0.0f, 0.1f * std::cos(a0), 0.1f * std::sin(a0));
            const glm::vec3 l = c + glm::vec3(0.0f, 0.04f * std::cos(a1), 0.04f * std::sin(a1));
            const glm::vec3 r = c + glm::vec3(0.0f, 0.04f * std::cos(a2), 0.04f * std::sin(a2));
            if (face > 0.0f)
                meshgen::add_triangle(m, c, l, tip, white), meshgen::add_triangle(m, c, tip, r, white);
            else
                meshgen::add_triangle(m, c, tip, l, white), meshgen::add_triangle(m, c, r, tip, white);
        }
    }
}

}  // namespace

meshgen::MeshBuilder decoration_mesh(std::size_t float_index) {
    MeshBuilder m;
    switch (float_index) {
        case 0: speakers_and_fan(m); break;
        case 1: king_momo(m); break;
        default: tumba(m); break;
    }
    return m;
}

std::vector<glm::vec3> bulb_places(std::size_t float_index) {
    std::vector<glm::vec3> out;
    if (float_index == 1) {
        for (int i = 0; i < 14; ++i)
            for (const float x : {-0.98f, 0.98f}) out.emplace_back(x, 1.14f, -1.8f + 0.32f * float(i));
    } else {
        for (int i = 0; i < 8; ++i)
            for (const float x : {-0.93f, 0.93f}) out.emplace_back(x, 0.6f, 1.05f + 0.2f * float(i));
    }
    return out;
}

meshgen::MeshBuilder bulb_mesh() {
    MeshBuilder m;
    ball(m, glm::vec3(0.0f), glm::vec3(0.05f), glm::vec4(1.0f), glm::vec4(1.0f), 4, 8);
    return m;
}

}  // namespace carnaval
