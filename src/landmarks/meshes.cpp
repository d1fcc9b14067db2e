// The landmarks as meshes: one static mesh per landmark, and a mesh of its own for every
// part that turns, glows or is stretched when it is spawned.
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "landmarks/helpers.h"
#include "landmarks/landmarks.h"

namespace landmarks {
namespace {

constexpr float kMeshesTau = 6.2831855f;

glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3(1, 0, 0)); }
glm::quat about_y(float a) { return glm::angleAxis(a, glm::vec3(0, 1, 0)); }
glm::quat about_z(float a) { return glm::angleAxis(a, glm::vec3(0, 0, 1)); }

void box(meshgen::MeshBuilder& b, glm::vec3 c, glm::vec3 half, glm::vec4 colour, glm::quat turn = kNoTurn) {
    meshgen::add_box(b, c, half, turn, colour, 1.0f);
}
void tube(meshgen::MeshBuilder& b, glm::vec3 c, glm::quat turn, float r0, float r1, float half, std::uint32_t sides,
          glm::vec4 colour, bool caps) {
    meshgen::add_cylinder(b, c, turn, r0, r1, half, sides, colour, colour, caps);
}
void ball(meshgen::MeshBuilder& b, glm::vec3 c, float r, std::uint32_t rings, std::uint32_t segments, glm::vec4 colour) {
    meshgen::add_ellipsoid(b, c, glm::vec3(r), rings, segments, colour, colour, 0.0f, 0);
}

// Landmark signs read from +Z; with two colours the lines alternate.
void sign(meshgen::MeshBuilder& b, const std::vector<std::string>& lines, float width, float max_cell,
          float height, glm::vec3 centre, float depth, const std::vector<glm::vec4>& colours) {
    add_block_text(b, layout_sign_lines(lines, width, height, max_cell), centre, {1, 0, 0}, {0, 1, 0}, depth, colours);
}

std::vector<meshgen::MeshBuilder> lighthouse() {
    const glm::vec4 red = srgb(0.86f, 0.14f, 0.12f), white = srgb(0.96f, 0.96f, 0.95f);
    const glm::vec4 stone = srgb(0.55f, 0.55f, 0.57f), dark = srgb(0.25f, 0.26f, 0.3f);
    const glm::vec4 metal = srgb(0.08f, 0.08f, 0.1f);
    auto radius_at = [](float y) { return 2.6f - 0.05625f * (y - 1.0f); };
    meshgen::MeshBuilder tower;
    meshgen::add_cylinder(tower, {0.0f, -0.25f, 0.0f}, kNoTurn, 3.7f, 3.5f, 1.25f, 16, stone, stone, true);
    for (int i = 0; i < 4; ++i) {
        const float y0 = 4.0f * static_cast<float>(i) + 1.0f;
        tube(tower, {0.0f, y0 + 2.0f, 0.0f}, kNoTurn, radius_at(y0), radius_at(y0 + 4.0f), 2.0f, 16,
             i % 2 == 0 ? red : white, false);
    }
    tube(tower, {0.0f, 17.2f, 0.0f}, kNoTurn, 2.5f, 2.5f, 0.2f, 20, dark, true);
    for (int k = 0; k < 20; ++k) {
        const float a = kMeshesTau * static_cast<float>(k) / 20.0f;
        box(tower, {2.35f * std::cos(a), 17.9f, 2.35f * std::sin(a)}, {0.05f, 0.5f, 0.05f}, metal, about_y(-a));
    }
    for (int k = 0; k < 20; ++k) {
        const float a0 = kMeshesTau * static_cast<float>(k) / 20.0f, a1 = kMeshesTau * static_cast<float>(k + 1) / 20.0f;
        const glm::vec2 p0{2.35f * std::cos(a0), 2.35f * std::sin(a0)}, p1{2.35f * std::cos(a1), 2.35f * std::sin(a1)};
        const glm::vec2 mid = (p0 + p1) * 0.5f;
        const glm::vec2 along = p1 - p0;
        const float chord = glm::length(along);
        // Local x laid along the chord: a turn about Y takes +X to (cos t, -sin t).
        const float t = std::atan2(-along.y, along.x);
        box(tower, {mid.x, 18.3f, mid.y}, {chord / 2.0f - 0.05f, 0.04f, 0.04f}, metal, about_y(t));
    }
    for (int k = 0; k < 8; ++k) {
        const float a = kMeshesTau * (static_cast<float>(k) + 0.5f) / 8.0f;
        box(tower, {1.34f * std::cos(a), 18.4f, 1.34f * std::sin(a)}, {0.06f, 1.0f, 0.06f}, metal, about_y(-a));
    }
    meshgen::add_cone(tower, {0.0f, 19.4f, 0.0f}, kNoTurn, 1.7f, 1.3f, 16, red, red);
    ball(tower, {0.0f, 20.75f, 0.0f}, 0.2f, 5, 8, metal);
    box(tower, {0.0f, 1.9f, 2.47839f}, {0.5f, 0.9f, 0.14f}, dark);
    for (const auto& [y, angle] : {std::pair{6.5f, 0.4f}, std::pair{10.5f, 2.5f}, std::pair{14.2f, 4.6f}}) {
        const float face = kPi / 8.0f;
        const float a = face * std::floor(angle / face) + kPi / 16.0f;
        const float r = 0.98078525f * radius_at(y);
        box(tower, {r * std::cos(a), y, r * std::sin(a)}, {0.3f, 0.45f, 0.12f}, metal, about_y(kPi / 2.0f - a));
    }

    meshgen::MeshBuilder glass;
    tube(glass, {0.0f, 18.4f, 0.0f}, kNoTurn, 1.3f, 1.3f, 1.0f, 16, white, true);

    meshgen::MeshBuilder beam;
    struct Row {
        float distance, radius, brightness;
    };
    const Row rows[] = {{0.0f, 0.35f, 1.0f}, {12.0f, 1.1f, 0.5f}, {30.0f, 2.0f, 0.2f}, {60.0f, 3.2f, 0.0f}};
    for (const float side : {1.0f, -1.0f}) {
        const glm::vec3 dir{0.999456f * side, -0.032982f, 0.0f};
        const glm::quat turn = about_z(-side * std::acos(-0.032982f));  // 1.89 degrees past a right angle
        for (int i = 0; i < 3; ++i) {
            const Row& near = rows[i];
            const Row& far = rows[i + 1];
            const glm::vec3 centre = dir * ((near.distance + far.distance) / 2.0f);
            meshgen::add_cylinder(beam, centre, turn, near.radius, far.radius, (far.distance - near.distance) / 2.0f, 16,
                                  srgb(near.brightness, 0.92f * near.brightness, 0.7f * near.brightness),
                                  srgb(far.brightness, 0.92f * far.brightness, 0.7f * far.brightness), false);
        }
    }
    return {tower, glass, beam};
}

std::vector<meshgen::MeshBuilder> turbine() {
    const glm::vec4 white = srgb(0.94f, 0.95f, 0.96f), grey = srgb(0.74f, 0.76f, 0.79f);
    const glm::vec4 door = srgb(0.4f, 0.42f, 0.46f), tip_red = srgb(0.95f, 0.25f, 0.2f);
    meshgen::MeshBuilder tower;
    meshgen::add_cylinder(tower, {0.0f, 14.5f, 0.0f}, kNoTurn, 1.15f, 0.6f, 15.5f, 18, grey, white, false);
    box(tower, {0.0f, 1.2f, 1.1f}, {0.42f, 1.0f, 0.08f}, door);
    meshgen::add_rounded_box(tower, {0.0f, 30.6f, 0.9f}, {0.9f, 0.9f, 2.4f}, kNoTurn, 0.35f, 2, white, 1.0f,
                             glm::vec3(0.0f));

    meshgen::MeshBuilder rotor;
    meshgen::add_ellipsoid(rotor, {0.0f, 0.0f, -0.2f}, {0.75f, 0.75f, 1.0f}, 6, 12, white, grey, 0.0f, 0);
    meshgen::MeshBuilder blade, tip;
    tube(blade, glm::vec3(0.0f), kNoTurn, 1.0f, 0.3f, 6.2f, 8, white, true);
    tube(tip, glm::vec3(0.0f), kNoTurn, 0.3f, 0.12f, 0.7f, 8, tip_red, true);
    const glm::mat3 flatten{glm::vec3(0.55f, 0.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 0.12f)};
    for (int i = 0; i < 3; ++i) {
        const glm::quat turn = about_z(static_cast<float>(i) * kMeshesTau / 3.0f) * about_y(0.25f);
        const glm::mat3 m = glm::mat3_cast(turn) * flatten;
        meshgen::append_transformed(rotor, blade, m, turn * glm::vec3(0.0f, 6.8f, 0.0f));
        meshgen::append_transformed(rotor, tip, m, turn * glm::vec3(0.0f, 13.7f, 0.0f));
    }

    meshgen::MeshBuilder light;
    ball(light, glm::vec3(0.0f), 0.22f, 4, 8, white);
    return {tower, rotor, light};
}

std::vector<meshgen::MeshBuilder> windmill() {
    const glm::vec4 brick = srgb(0.6f, 0.28f, 0.2f), wall = srgb(0.38f, 0.35f, 0.3f);
    const glm::vec4 cap = srgb(0.2f, 0.36f, 0.26f), white = srgb(0.96f, 0.96f, 0.94f);
    const glm::vec4 wood = srgb(0.48f, 0.3f, 0.17f), glass = srgb(0.1f, 0.12f, 0.16f);
    const glm::vec4 sail = srgb(0.62f, 0.14f, 0.12f);
    const glm::quat octagon = about_y(kPi / 8.0f);
    meshgen::MeshBuilder body;
    tube(body, {0.0f, 0.5f, 0.0f}, octagon, 3.75f, 3.6f, 1.5f, 8, brick, true);
    tube(body, {0.0f, 7.25f, 0.0f}, octagon, 3.4f, 2.3f, 5.25f, 8, wall, false);
    meshgen::add_cone(body, {0.0f, 12.5f, 0.0f}, octagon, 2.75f, 2.6f, 8, cap, cap);
    box(body, {0.0f, 0.9f, 3.37216f}, {0.55f, 1.0f, 0.12f}, wood);
    const glm::quat lean{0.998638f, -0.052167f, 0.0f, 0.0f};
    for (const float y : {5.0f, 8.3f}) {
        const float z = (3.4f - 1.1f * (y - 2.0f) / 10.5f) * 0.9238795f;
        box(body, {0.0f, y, z}, {0.4f, 0.5f, 0.1f}, glass, lean);
        box(body, {0.0f, y, z}, {0.05f, 0.48f, 0.13f}, white, lean);
        box(body, {0.0f, y, z}, {0.38f, 0.05f, 0.125f}, white, lean);
    }
    tube(body, {0.0f, 10.2f, 2.75f}, about_x(kPi / 2.0f), 0.28f, 0.28f, 0.6f, 10, wood, true);

    meshgen::MeshBuilder sails;
    tube(sails, glm::vec3(0.0f), about_x(kPi / 2.0f), 0.45f, 0.45f, 0.25f, 10, wood, true);
    for (int f = 0; f < 4; ++f) {
        const glm::quat r = about_z(kPi / 4.0f + kPi / 2.0f * static_cast<float>(f));
        box(sails, r * glm::vec3(0.0f, 4.1f, 0.0f), {0.14f, 3.9f, 0.14f}, sail, r);
        for (const float x : {0.55f, 2.0f}) box(sails, r * glm::vec3(x, 4.8f, 0.0f), {0.05f, 3.0f, 0.06f}, sail, r);
        for (int j = 0; j < 8; ++j)
            box(sails, r * glm::vec3(1.085f, 2.0f + 0.8f * static_cast<float>(j), 0.0f), {0.945f, 0.04f, 0.045f}, white, r);
    }
    return {body, sails};
}

std::vector<meshgen::MeshBuilder> big_wheel() {
    const glm::vec4 steel = srgb(0.62f, 0.66f, 0.74f), white = srgb(0.96f, 0.96f, 0.97f);
    const glm::vec4 pink = srgb(1.0f, 0.45f, 0.72f), wood = srgb(0.55f, 0.38f, 0.22f);
    const glm::vec4 red = srgb(0.9f, 0.2f, 0.2f);
    meshgen::MeshBuilder support;
    const float leg_half = 8.4126f;
    for (const float z : {2.6f, -2.6f}) {
        const float t = z > 0.0f ? 0.28f : 0.25f;
        for (const float side : {-1.0f, 1.0f}) {
            const glm::vec3 along = glm::normalize(glm::vec3(-7.0f * side, 15.3f, 0.0f));
            const glm::quat turn = glm::angleAxis(std::acos(along.y), glm::normalize(glm::cross(glm::vec3(0, 1, 0), along)));
            const float thick = side > 0.0f ? t - 0.02f : t;
            box(support, {3.5f * side, 6.85f, z}, {thick, leg_half, thick}, steel, turn);
        }
    }
    for (const float side : {-1.0f, 1.0f}) box(support, {4.34641f * side, 5.0f, 0.0f}, {0.12f, 0.12f, 2.6f}, steel);
    tube(support, {0.0f, 14.5f, 0.0f}, about_x(kPi / 2.0f), 0.45f, 0.45f, 3.1f, 12, steel, true);
    box(support, glm::vec3(0.0f), {2.4f, 0.7f, 2.0f}, pink);
    box(support, {0.0f, -0.1f, 2.4f}, {1.0f, 0.35f, 0.4f}, wood);
    box(support, {5.2f, 1.0f, 5.0f}, {1.0f, 1.3f, 0.9f}, white);
    box(support, {5.2f, 2.45f, 5.0f}, {1.2f, 0.15f, 1.1f}, red);
    sign(support, {"TICKETS", "FREE-ISH"}, 1.7f, 0.06f, 0.9f, {5.2f, 1.4f, 5.905f}, 0.04f, {red});

    meshgen::MeshBuilder wheel;
    for (const float z : {-1.5f, 1.5f}) {
        meshgen::add_torus(wheel, {0.0f, 0.0f, z}, kNoTurn, 11.0f, 0.2f, 64, 6, white);
        meshgen::add_torus(wheel, {0.0f, 0.0f, z}, kNoTurn, 10.0f, 0.12f, 64, 6, pink);
        for (int l = 0; l < 16; ++l) {
            const glm::quat r = about_z(kPi / 8.0f * static_cast<float>(l));
            box(wheel, r * glm::vec3(0.0f, 5.8f, z), {0.07f, 5.1f, 0.07f}, white, r);
        }
    }
    tube(wheel, glm::vec3(0.0f), about_x(kPi / 2.0f), 0.9f, 0.9f, 1.75f, 14, pink, true);
    for (int k = 0; k < 12; ++k) {
        const float a = kMeshesTau * static_cast<float>(k) / 12.0f;
        box(wheel, {11.0f * std::cos(a), 11.0f * std::sin(a), 0.0f}, {0.1f, 0.1f, 1.5f}, steel, about_z(a));
    }

    meshgen::MeshBuilder bulbs_a, bulbs_b;
    for (const float z : {-1.5f, 1.5f})
        for (int k = 0; k < 48; ++k) {
            const float a = kMeshesTau * (static_cast<float>(k) + 0.5f) / 48.0f;
            meshgen::add_ellipsoid(k % 2 == 0 ? bulbs_a : bulbs_b, {11.32f * std::cos(a), 11.32f * std::sin(a), z},
                                   glm::vec3(0.17f), 3, 6, white, white, 0.0f, 0);
        }
    return {support, wheel, bulbs_a, bulbs_b};
}

std::vector<meshgen::MeshBuilder> cannon() {
    const glm::vec4 gunmetal = srgb(0.17f, 0.18f, 0.21f), brass = srgb(1.0f, 0.78f, 0.25f);
    const glm::vec4 wood = srgb(0.5f, 0.32f, 0.18f), red = srgb(0.85f, 0.18f, 0.15f);
    const glm::vec4 black = srgb(0.02f, 0.02f, 0.03f), cream = srgb(0.98f, 0.94f, 0.82f);
    const glm::vec4 fuse = srgb(0.9f, 0.85f, 0.7f);
    const glm::vec3 axis{0.0f, 0.64421767f, -0.7648422f};
    const glm::quat barrel_turn{0.906702f, -0.421771f, 0.0f, 0.0f};
    const glm::vec3 barrel_centre{0.0f, 2.0865307f, -0.25890535f};
    meshgen::MeshBuilder b;
    meshgen::add_cylinder(b, barrel_centre, barrel_turn, 0.78f, 0.62f, 2.1f, 20, gunmetal, gunmetal, false);
    for (const float t : {-1.4f, 0.3f, 1.5f}) {
        const float r = 0.78f + 0.16f * (t + 2.1f) / -4.2f + 0.05f;
        tube(b, barrel_centre + t * axis, barrel_turn, r, r, 0.09f, 20, brass, true);
    }
    meshgen::add_ellipsoid(b, {0.0f, 0.7336737f, 1.34726f}, glm::vec3(0.78f), 8, 20, gunmetal, gunmetal, 0.0f, 0);
    ball(b, {0.0f, 0.15387774f, 2.03562f}, 0.2f, 5, 10, brass);
    meshgen::add_torus(b, {0.0f, 3.4393878f, -1.865074f}, glm::quat{0.342898f, -0.939373f, 0.0f, 0.0f}, 0.6f, 0.11f, 24, 8,
                       gunmetal);
    tube(b, {0.0f, 3.3749661f, -1.78859f}, barrel_turn, 0.53f, 0.53f, 0.05f, 20, black, true);
    tube(b, {0.0f, 1.5388126f, 1.633185f}, glm::quat{0.939373f, 0.342898f, 0.0f, 0.0f}, 0.04f, 0.04f, 0.16f, 6, fuse, true);
    for (const float s : {-1.0f, 1.0f}) {
        box(b, {0.95f * s, 0.9f, 0.3f}, {0.12f, 0.65f, 1.3f}, red);
        tube(b, {1.27f * s, 0.75f, -0.3f}, about_z(kPi / 2.0f), 0.75f, 0.75f, 0.1f, 16, wood, true);
        tube(b, {1.27f * s, 0.75f, -0.3f}, about_z(kPi / 2.0f), 0.22f, 0.22f, 0.17f, 10, brass, true);
    }
    tube(b, {0.0f, 1.7f, 0.2f}, about_z(kPi / 2.0f), 0.16f, 0.16f, 0.9f, 10, brass, true);
    tube(b, {0.0f, 0.75f, -0.3f}, about_z(kPi / 2.0f), 0.12f, 0.12f, 1.1f, 8, black, true);
    box(b, {0.0f, 0.3f, 1.8f}, {0.3f, 0.2f, 0.9f}, wood);
    box(b, {0.0f, 0.03f, 3.3f}, {0.55f, 0.03f, 0.55f}, brass);
    box(b, {1.9f, 0.5f, 2.7f}, {0.08f, 1.1f, 0.08f}, wood);
    box(b, {1.9f, 1.6f, 2.8f}, {1.25f, 0.6f, 0.06f}, cream);
    sign(b, {"HUMAN CANNON", "STEP ON THE MAT", "(NO REFUNDS)"}, 2.3f, 0.07f, 1.0f, {1.9f, 1.6f, 2.865f}, 0.03f,
         {red, black});
    return {b};
}

std::vector<meshgen::MeshBuilder> zipline() {
    const glm::vec4 wood = srgb(0.55f, 0.38f, 0.22f), dark = srgb(0.35f, 0.24f, 0.14f);
    const glm::vec4 gold = srgb(1.0f, 0.8f, 0.25f), pad = srgb(0.95f, 0.8f, 0.35f);
    const glm::vec4 cream = srgb(0.98f, 0.94f, 0.82f), red = srgb(0.85f, 0.2f, 0.18f);
    meshgen::MeshBuilder top;
    box(top, {0.0f, 0.2f, 0.0f}, {1.8f, 0.25f, 1.8f}, wood);
    for (const float x : {-1.6f, 1.6f}) box(top, {x, 5.1f, 0.0f}, {0.14f, 5.4f, 0.14f}, dark);
    for (const float h : {2.5f, 5.0f, 7.5f}) box(top, {0.0f, h, 0.0f}, {1.46f, 0.07f, 0.07f}, wood);
    box(top, {0.0f, 10.35f, 0.0f}, {1.85f, 0.12f, 0.16f}, dark);
    box(top, {0.0f, 10.1f, 0.0f}, {0.18f, 0.16f, 0.2f}, gold);
    box(top, {0.0f, 0.46f, 1.1f}, {0.6f, 0.02f, 0.5f}, gold);
    box(top, {1.4f, 1.05f, 1.62f}, {0.06f, 0.6f, 0.06f}, dark);
    box(top, {1.4f, 1.75f, 1.62f}, {0.95f, 0.4f, 0.05f}, cream);
    sign(top, {"ZIPLINE", "STEP ON THE MAT"}, 1.7f, 0.07f, 0.6f, {1.4f, 1.75f, 1.675f}, 0.03f, {red, dark});

    meshgen::MeshBuilder landing;
    for (const float x : {-1.6f, 1.6f}) box(landing, {x, 1.7f, 0.0f}, {0.14f, 2.0f, 0.14f}, dark);
    box(landing, {0.0f, 3.55f, 0.0f}, {1.85f, 0.12f, 0.16f}, dark);
    box(landing, {0.0f, 3.3f, 0.0f}, {0.18f, 0.16f, 0.2f}, gold);
    meshgen::add_rounded_box(landing, {0.0f, 0.5f, -4.0f}, {1.7f, 0.6f, 2.1f}, kNoTurn, 0.35f, 2, pad, 1.0f,
                             glm::vec3(0.0f));

    meshgen::MeshBuilder cable;
    const glm::vec4 grey = srgb(0.2f, 0.2f, 0.22f);
    tube(cable, glm::vec3(0.0f), kNoTurn, 0.035f, 0.035f, 0.5f, 6, grey, false);
    return {top, landing, cable};
}

}  // namespace

meshgen::MeshBuilder build_gondola_mesh(glm::vec4 colour) {
    meshgen::MeshBuilder b;
    box(b, {0.0f, -0.36f, 0.0f}, {0.05f, 0.30f, 0.05f}, srgb(0.62f, 0.66f, 0.74f));
    meshgen::add_rounded_box(b, {0.0f, -0.78f, 0.0f}, {1.0f, 0.13f, 1.15f}, kNoTurn, 0.10f, 2, srgb(0.97f, 0.97f, 0.97f),
                             1.0f, glm::vec3(0.0f));
    meshgen::add_rounded_box(b, {0.0f, -1.75f, 0.0f}, {0.85f, 0.82f, 1.0f}, kNoTurn, 0.15f, 2, colour, 1.0f,
                             glm::vec3(0.0f));
    const glm::vec4 window = srgb(0.12f, 0.16f, 0.22f);
    for (const float x : {-0.86f, 0.86f}) box(b, {x, -1.50f, 0.0f}, {0.04f, 0.34f, 0.70f}, window);
    return b;
}

void gondola_meshes(std::vector<eng::Mesh>& out, const std::vector<glm::vec4>& colours) {
    out.reserve(out.size() + colours.size());
    for (const glm::vec4 c : colours) out.push_back(meshgen::finish_mesh(build_gondola_mesh(c)));
}

MeshHandles build_landmark_meshes(MeshSetCache& cache, std::uint8_t kind, eng::Assets<eng::Mesh>& meshes) {
    for (const auto& [cached, handles] : cache.rows)
        if (cached == kind) return handles;
    std::vector<meshgen::MeshBuilder> builders;
    switch (kind) {
        case 0: builders = lighthouse(); break;
        case 1: builders = turbine(); break;
        case 2: builders = windmill(); break;
        case 3: builders = big_wheel(); break;
        case 7: builders = cannon(); break;
        case 8: builders = zipline(); break;
        default: break;
    }
    std::vector<eng::Mesh> finished;
    for (const meshgen::MeshBuilder& b : builders) finished.push_back(meshgen::finish_mesh(b));
    if (kind == 3)
        gondola_meshes(finished, {srgb(1.0f, 0.45f, 0.72f), srgb(0.35f, 0.8f, 1.0f), srgb(1.0f, 0.85f, 0.25f),
                                  srgb(0.45f, 0.9f, 0.55f), srgb(0.7f, 0.5f, 1.0f), srgb(1.0f, 0.55f, 0.3f)});
    MeshHandles handles;
    for (eng::Mesh& m : finished) handles.push_back(meshes.add(std::move(m)));
    cache.rows.emplace_back(kind, handles);
    return handles;
}

eng::Handle<eng::StandardMaterial> glow_material(eng::Assets<eng::StandardMaterial>& materials, glm::vec4 emissive) {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(1.0f);
    m.emissive = emissive;
    m.perceptual_roughness = 0.4f;
    return materials.add(m);
}

}  // namespace landmarks
