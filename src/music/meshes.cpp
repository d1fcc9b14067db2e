// The street organ on its cart, the steel pan on its stand with the flag, and the tip tin.
// Each stands on its own origin with the road on its -z side.
#include <cmath>

#include "engine/render.h"
#include "music/music.h"

namespace music {
namespace {

constexpr float kPi = 3.14159265358979323846f;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
// A cylinder's axis from y onto x.
const glm::quat kAlongX = glm::angleAxis(kPi / 2.0f, glm::vec3(0.0f, 0.0f, 1.0f));

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

void cylinder(meshgen::MeshBuilder& m, glm::vec3 c, glm::quat r, float radius, float half, std::uint32_t segments,
              glm::vec4 colour, bool caps = true) {
    meshgen::add_cylinder(m, c, r, radius, radius, half, segments, colour, colour, caps);
}

// The shortest turn from +y onto the unit direction d.
glm::quat up_onto(glm::vec3 d) {
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    const float c = glm::dot(up, d);
    if (c > 0.99999f) return kNoTurn;
    if (c < -0.99999f) return glm::angleAxis(kPi, glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::normalize(glm::quat(1.0f + c, glm::cross(up, d)));
}

void add_star(meshgen::MeshBuilder& m, glm::vec2 centre, float outer, float z, bool front, glm::vec4 colour) {
    const glm::vec3 o{centre.x, centre.y, z};
    const auto at = [&](float a, float r) { return o + glm::vec3(r * std::cos(a), r * std::sin(a), 0.0f); };
    for (int k = 0; k < 5; ++k) {
        const float a = static_cast<float>(k) * 2.0f * kPi / 5.0f + kPi / 2.0f;
        const glm::vec3 tip = at(a, outer), in1 = at(a - kPi / 5.0f, 0.382f * outer),
                        in2 = at(a + kPi / 5.0f, 0.382f * outer);
        if (front) {
            meshgen::add_triangle(m, o, in1, tip, colour);
            meshgen::add_triangle(m, o, tip, in2, colour);
        } else {
            meshgen::add_triangle(m, o, tip, in1, colour);
            meshgen::add_triangle(m, o, in2, tip, colour);
        }
    }
}

}  // namespace

meshgen::MeshBuilder build_organ_mesh() {
    const glm::vec4 red = srgb(0.62f, 0.07f, 0.10f), gold = srgb(0.95f, 0.74f, 0.22f),
                    cream = srgb(0.96f, 0.90f, 0.76f), silver = srgb(0.86f, 0.88f, 0.92f),
                    dark = srgb(0.10f, 0.07f, 0.06f), blue = srgb(0.12f, 0.35f, 0.62f),
                    brown = srgb(0.50f, 0.30f, 0.12f);
    meshgen::MeshBuilder m;
    meshgen::add_box(m, {0.0f, 1.0f, 0.0f}, {0.8f, 0.55f, 0.42f}, kNoTurn, red, 1.0f);
    for (const float y : {0.46f, 1.56f}) meshgen::add_box(m, {0.0f, y, 0.0f}, {0.83f, 0.04f, 0.45f}, kNoTurn, gold, 1.0f);
    meshgen::add_box(m, {0.0f, 1.08f, -0.43f}, {0.72f, 0.42f, 0.02f}, kNoTurn, cream, 1.0f);
    for (int i = 0; i <= 10; ++i) {
        const float x = 0.12f * static_cast<float>(i) - 0.6f;
        const float l = 0.62f - 0.55f * std::fabs(x);
        cylinder(m, {x, 0.74f + l / 2.0f, -0.47f}, kNoTurn, 0.042f, l / 2.0f, 8, silver);
        meshgen::add_box(m, {x, 0.77f + l, -0.47f}, {0.03f, 0.02f, 0.01f}, kNoTurn, dark, 1.0f);
    }
    meshgen::add_box(m, {0.0f, 1.66f, 0.0f}, {0.84f, 0.06f, 0.46f}, kNoTurn, gold, 1.0f);
    meshgen::add_box(m, {0.0f, 1.9f, -0.05f}, {0.55f, 0.18f, 0.3f}, kNoTurn, red, 1.0f);
    meshgen::add_ellipsoid(m, {0.0f, 2.18f, -0.05f}, glm::vec3(0.1f), 4, 8, gold, gold, 0.0f, 0);
    for (const float x : {-0.81f, 0.81f}) meshgen::add_box(m, {x, 1.0f, 0.0f}, {0.01f, 0.3f, 0.3f}, kNoTurn, blue, 1.0f);
    for (const float sx : {-1.0f, 1.0f})
        for (const float z : {-0.28f, 0.28f}) cylinder(m, {sx * 0.62f * 1.35f, 0.34f, z}, kAlongX, 0.34f, 0.04f, 14, dark);
    for (const float sx : {-1.0f, 1.0f})
        for (const float z : {-0.28f, 0.28f}) cylinder(m, {sx * 0.62f * 1.37f, 0.34f, z}, kAlongX, 0.1f, 0.05f, 8, gold);
    cylinder(m, {0.9f, 1.05f, 0.0f}, kAlongX, 0.03f, 0.08f, 6, dark);
    meshgen::add_box(m, {0.99f, 1.0f, 0.0f}, {0.02f, 0.12f, 0.02f}, kNoTurn, dark, 1.0f);
    cylinder(m, {1.04f, 0.9f, 0.0f}, kAlongX, 0.025f, 0.06f, 6, brown);
    return m;
}

meshgen::MeshBuilder build_steel_pan_mesh() {
    const glm::vec4 drum = srgb(0.80f, 0.82f, 0.86f), pan = srgb(0.45f, 0.47f, 0.50f),
                    stand = srgb(0.08f, 0.08f, 0.09f), pole = srgb(0.85f, 0.85f, 0.85f),
                    navy = srgb(0.0f, 0.17f, 0.5f), yellow = srgb(0.98f, 0.83f, 0.12f),
                    white = srgb(0.97f, 0.97f, 0.97f);
    meshgen::MeshBuilder m;
    for (int k = 0; k < 3; ++k) {
        const float a = static_cast<float>(k) * 2.0f * kPi / 3.0f;
        const glm::vec3 foot{0.32f * std::cos(a), 0.0f, 0.32f * std::sin(a)};
        const glm::vec3 top{0.18f * std::cos(a), 0.8f, 0.18f * std::sin(a)};
        const glm::vec3 leg = top - foot;
        const float len = glm::length(leg);
        meshgen::add_box(m, (foot + top) * 0.5f, {0.015f, len / 2.0f, 0.015f}, up_onto(leg / len), stand, 1.0f);
    }
    cylinder(m, {0.0f, 0.88f, 0.0f}, kNoTurn, 0.32f, 0.09f, 20, drum);
    cylinder(m, {0.0f, 0.975f, 0.0f}, kNoTurn, 0.3f, 0.006f, 20, pan);
    cylinder(m, {0.75f, 1.2f, 0.3f}, kNoTurn, 0.025f, 1.2f, 6, pole);
    meshgen::add_box(m, {1.2f, 2.05f, 0.3f}, {0.45f, 0.3f, 0.01f}, kNoTurn, navy, 1.0f);
    meshgen::add_box(m, {1.2f, 1.92f, 0.3f}, {0.45f, 0.04f, 0.015f}, kNoTurn, yellow, 1.0f);
    for (const auto& [c, r] : {std::pair{glm::vec2{0.9f, 2.24f}, 0.05f}, std::pair{glm::vec2{1.03f, 2.12f}, 0.07f}}) {
        add_star(m, c, r, 0.3115f, true, white);
        add_star(m, c, r, 0.2885f, false, white);
    }
    return m;
}

meshgen::MeshBuilder build_tip_tin_mesh() {
    meshgen::MeshBuilder m;
    cylinder(m, {0.0f, 0.09f, 0.0f}, kNoTurn, 0.09f, 0.09f, 12, srgb(0.75f, 0.20f, 0.15f), false);
    cylinder(m, {0.0f, 0.1f, 0.0f}, kNoTurn, 0.08f, 0.075f, 12, srgb(0.20f, 0.20f, 0.22f));
    cylinder(m, {0.02f, 0.18f, 0.01f}, kNoTurn, 0.025f, 0.004f, 8, srgb(0.95f, 0.78f, 0.20f));
    return m;
}

}  // namespace music
