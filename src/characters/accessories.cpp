#include "characters/accessories.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>

#include "characters/assets.h"
#include "meshgen/meshgen.h"

namespace characters {
namespace {

using meshgen::MeshBuilder;

// The eyes' centres across the face; left (-x) pieces go first.
constexpr std::array<float, 2> kEyes{-0.086f, 0.086f};

constexpr glm::vec3 kX(1.0f, 0.0f, 0.0f), kY(0.0f, 1.0f, 0.0f), kZ(0.0f, 0.0f, 1.0f);

glm::quat about(glm::vec3 axis, float angle) { return glm::angleAxis(angle, axis); }
glm::vec4 black() { return from_srgb(0.05f, 0.05f, 0.07f); }
glm::vec4 dark_brown() { return from_srgb(0.3f, 0.18f, 0.1f); }

void add_block(MeshBuilder& m, glm::vec3 centre, glm::vec3 half, glm::vec4 colour, glm::quat rotation = kUpright) {
    meshgen::add_box(m, centre, half, rotation, colour, 1.0f);
}

void add_pad(MeshBuilder& m, glm::vec3 centre, glm::vec3 half, float radius, glm::vec4 colour,
             glm::quat rotation = kUpright) {
    meshgen::add_rounded_box(m, centre, half, rotation, radius, 2, colour, 1.0f, glm::vec3(0.0f));
}

void add_ball(MeshBuilder& m, glm::vec3 centre, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
              glm::vec4 colour) {
    meshgen::add_ellipsoid(m, centre, radii, rings, segments, colour, colour, 0.0f, 0);
}

// ---- glasses ----

// The bridge over the nose and the two arms back to the ears, the same on every pair.
void add_bridge_and_arms(MeshBuilder& m, glm::vec4 colour) {
    const glm::vec3 arm(0.008f, 0.008f, 0.11f);
    add_block(m, glm::vec3(0.0f, 0.03f, -0.232f), glm::vec3(0.02f, 0.008f, 0.008f), colour);
    add_block(m, glm::vec3(-0.196f, 0.035f, -0.12f), arm, colour, about(kY, -0.12f));
    add_block(m, glm::vec3(0.196f, 0.035f, -0.12f), arm, colour, about(kY, 0.12f));
}

MeshBuilder sunglasses() {
    MeshBuilder m;
    for (float cx : kEyes) add_pad(m, glm::vec3(cx, 0.025f, -0.236f), glm::vec3(0.068f, 0.045f, 0.008f), 0.02f, black());
    add_bridge_and_arms(m, black());
    return m;
}

// Rims round each eye: top, bottom, then the sides from left to right.
void add_rims(MeshBuilder& m, float cx, float top_y, float bottom_y, glm::vec3 across, float side_dx,
              glm::vec3 side, glm::vec4 colour) {
    add_block(m, glm::vec3(cx, top_y, -0.232f), across, colour);
    add_block(m, glm::vec3(cx, bottom_y, -0.232f), across, colour);
    add_block(m, glm::vec3(cx - side_dx, 0.025f, -0.232f), side, colour);
    add_block(m, glm::vec3(cx + side_dx, 0.025f, -0.232f), side, colour);
}

MeshBuilder nerd_glasses() {
    MeshBuilder m;
    for (float cx : kEyes)
        add_rims(m, cx, 0.087f, -0.037f, glm::vec3(0.074f, 0.011f, 0.008f), 0.062f, glm::vec3(0.011f, 0.062f, 0.008f),
                 black());
    add_bridge_and_arms(m, black());
    return m;
}

MeshBuilder glasses_3d() {
    const glm::vec4 frame(0.95f, 0.95f, 0.95f, 1.0f);
    const glm::vec3 lens(0.06f, 0.04f, 0.006f);
    MeshBuilder m;
    add_block(m, glm::vec3(kEyes[0], 0.025f, -0.236f), lens, from_srgb(0.9f, 0.1f, 0.1f));
    add_block(m, glm::vec3(kEyes[1], 0.025f, -0.236f), lens, from_srgb(0.1f, 0.85f, 0.95f));
    for (float cx : kEyes)
        add_rims(m, cx, 0.083f, -0.033f, glm::vec3(0.07f, 0.011f, 0.008f), 0.058f, glm::vec3(0.011f, 0.058f, 0.008f),
                 frame);
    add_bridge_and_arms(m, frame);
    return m;
}

// Over the right eye only, with its chain hanging toward the cheek.
MeshBuilder monocle() {
    const glm::vec4 gold = from_srgb(1.0f, 0.78f, 0.2f);
    MeshBuilder m;
    meshgen::add_cylinder(m, glm::vec3(0.086f, 0.025f, -0.238f), about(kX, glm::half_pi<float>()), 0.066f, 0.066f,
                          0.006f, 16, gold, gold, false);
    add_block(m, glm::vec3(0.14f, -0.06f, -0.2f), glm::vec3(0.005f, 0.08f, 0.005f), gold, about(kZ, 0.3f));
    return m;
}

// Five petals round each eye, the first straight up.
MeshBuilder star_glasses() {
    const glm::vec4 pink = from_srgb(1.0f, 0.4f, 0.75f);
    MeshBuilder m;
    for (float cx : kEyes) {
        for (int k = 0; k < 5; ++k) {
            const float a = static_cast<float>(k) / 5.0f * kTau;
            add_block(m, glm::vec3(cx + 0.05f * std::sin(a), 0.025f + 0.05f * std::cos(a), -0.236f),
                      glm::vec3(0.022f, 0.04f, 0.006f), pink, about(kZ, -a));
        }
    }
    add_bridge_and_arms(m, pink);
    return m;
}

// ---- face pieces ----

MeshBuilder moustache() {
    const glm::vec3 half(0.05f, 0.018f, 0.02f);
    MeshBuilder m;
    add_pad(m, glm::vec3(-0.045f, -0.075f, -0.2f), half, 0.012f, dark_brown(), about(kZ, 0.25f));
    add_pad(m, glm::vec3(0.045f, -0.075f, -0.2f), half, 0.012f, dark_brown(), about(kZ, -0.25f));
    return m;
}

MeshBuilder big_beard() {
    MeshBuilder m;
    add_ball(m, glm::vec3(0.0f, -0.15f, -0.1f), glm::vec3(0.17f, 0.14f, 0.12f), 6, 10, dark_brown());
    add_pad(m, glm::vec3(0.0f, -0.07f, -0.2f), glm::vec3(0.08f, 0.02f, 0.02f), 0.012f, dark_brown());
    return m;
}

MeshBuilder handlebar_moustache() {
    const glm::vec3 half(0.055f, 0.016f, 0.018f);
    MeshBuilder m;
    for (float side : {-1.0f, 1.0f}) {
        add_pad(m, glm::vec3(0.05f * side, -0.075f, -0.2f), half, 0.01f, black(), about(kZ, -0.1f * side));
        add_ball(m, glm::vec3(0.11f * side, -0.05f, -0.19f), glm::vec3(0.022f), 4, 6, black());
    }
    return m;
}

MeshBuilder clown_nose() {
    MeshBuilder m;
    add_ball(m, glm::vec3(0.0f, -0.02f, -0.235f), glm::vec3(0.05f), 6, 10, from_srgb(0.9f, 0.1f, 0.1f));
    return m;
}

// ---- back pieces ----

MeshBuilder backpack() {
    const glm::vec4 strap = from_srgb(0.1f, 0.1f, 0.12f);
    MeshBuilder m;
    add_pad(m, glm::vec3(0.0f, 1.12f, 0.27f), glm::vec3(0.19f, 0.22f, 0.09f), 0.05f, from_srgb(0.2f, 0.45f, 0.85f));
    add_pad(m, glm::vec3(0.0f, 1.02f, 0.36f), glm::vec3(0.13f, 0.08f, 0.03f), 0.02f, from_srgb(0.15f, 0.35f, 0.7f));
    add_block(m, glm::vec3(-0.12f, 1.2f, -0.02f), glm::vec3(0.025f, 0.2f, 0.19f), strap);
    add_block(m, glm::vec3(0.12f, 1.2f, -0.02f), glm::vec3(0.025f, 0.2f, 0.19f), strap);
    return m;
}

// Two quads a centimetre apart, wound opposite ways: the lining faces the wearer, the red
// faces out behind.
MeshBuilder cape() {
    MeshBuilder m;
    meshgen::add_quad(m, glm::vec3(-0.26f, 1.38f, 0.19f), glm::vec3(0.26f, 1.38f, 0.19f), glm::vec3(0.34f, 0.6f, 0.32f),
                      glm::vec3(-0.34f, 0.6f, 0.32f), from_srgb(0.9f, 0.1f, 0.1f));
    meshgen::add_quad(m, glm::vec3(0.26f, 1.38f, 0.2f), glm::vec3(-0.26f, 1.38f, 0.2f), glm::vec3(-0.34f, 0.6f, 0.33f),
                      glm::vec3(0.34f, 0.6f, 0.33f), from_srgb(0.6f, 0.05f, 0.05f));
    return m;
}

MeshBuilder jetpack() {
    const glm::vec4 steel = from_srgb(0.7f, 0.72f, 0.76f), soot = black(),
                    red = from_srgb(0.9f, 0.1f, 0.1f);
    MeshBuilder m;
    for (float x : {-0.1f, 0.1f}) {
        meshgen::add_cylinder(m, glm::vec3(x, 1.12f, 0.27f), kUpright, 0.08f, 0.08f, 0.2f, 10, steel, steel, true);
        meshgen::add_cone(m, glm::vec3(x, 0.92f, 0.27f), about(kX, glm::pi<float>()), 0.07f, 0.08f, 10, soot, soot);
        add_ball(m, glm::vec3(x, 1.32f, 0.27f), glm::vec3(0.08f), 5, 10, red);
    }
    return m;
}

MeshBuilder guitar() {
    MeshBuilder m;
    add_ball(m, glm::vec3(0.12f, 0.95f, 0.26f), glm::vec3(0.16f, 0.19f, 0.05f), 6, 10, from_srgb(0.75f, 0.35f, 0.1f));
    add_block(m, glm::vec3(-0.06f, 1.22f, 0.26f), glm::vec3(0.025f, 0.28f, 0.015f), dark_brown(), about(kZ, 0.6f));
    return m;
}

MeshBuilder angel_wings() {
    const glm::vec4 under(0.9f, 0.9f, 0.95f, 1.0f);
    MeshBuilder m;
    for (float side : {-1.0f, 1.0f}) {
        meshgen::add_ellipsoid(m, glm::vec3(0.22f * side, 1.25f, 0.3f), glm::vec3(0.22f, 0.13f, 0.025f), 5, 10, kWhite,
                               under, 0.0f, 0);
        meshgen::add_ellipsoid(m, glm::vec3(0.3f * side, 1.12f, 0.32f), glm::vec3(0.16f, 0.09f, 0.02f), 5, 10, kWhite,
                               under, 0.0f, 0);
    }
    return m;
}

// A fan's colours: long feathers alternate a and b at the base and end in c, short ones go
// from d to e.
struct FanColours {
    glm::vec4 a, b, c, d, e;
};

// Eleven long feathers fanned ±1.225 rad about the vertical, the middle one longest, all
// leaning back; seven short ones in front of them, and a disc over their roots.
MeshBuilder feather_fan(const FanColours& colours) {
    MeshBuilder m;
    for (int i = 0; i <= 10; ++i) {
        const float a = (static_cast<float>(i) / 10.0f - 0.5f) * 2.45f;
        meshgen::add_ellipsoid_along(m, glm::vec3(0.0f, 1.22f, 0.25f), glm::vec3(std::sin(a), std::cos(a), 0.28f),
                                     0.95f + 0.45f * std::cos(a), 0.1f, i % 2 == 0 ? colours.a : colours.b, colours.c);
    }
    for (int j = 0; j <= 6; ++j) {
        const float b = (static_cast<float>(j) / 6.0f - 0.5f) * 2.1f;
        meshgen::add_ellipsoid_along(m, glm::vec3(0.0f, 1.22f, 0.29f), glm::vec3(std::sin(b), std::cos(b), 0.15f),
                                     0.55f, 0.075f, colours.d, colours.e);
    }
    meshgen::add_ellipsoid(m, glm::vec3(0.0f, 1.22f, 0.33f), glm::vec3(0.2f, 0.2f, 0.05f), 5, 12,
                           from_srgb(1.0f, 0.85f, 0.35f), from_srgb(0.85f, 0.6f, 0.15f), 0.0f, 0);
    return m;
}

}  // namespace

std::vector<eng::Mesh> build_glasses_meshes() {
    return {meshgen::finish_mesh(sunglasses()), meshgen::finish_mesh(nerd_glasses()),
            meshgen::finish_mesh(glasses_3d()), meshgen::finish_mesh(monocle()),
            meshgen::finish_mesh(star_glasses())};
}

std::vector<eng::Mesh> build_face_piece_meshes() {
    return {meshgen::finish_mesh(moustache()), meshgen::finish_mesh(big_beard()),
            meshgen::finish_mesh(handlebar_moustache()), meshgen::finish_mesh(clown_nose())};
}

std::vector<eng::Mesh> build_back_piece_meshes() {
    const std::array<FanColours, 3> fans{{
        {from_srgb(1.0f, 0.8f, 0.1f), from_srgb(1.0f, 0.45f, 0.05f), from_srgb(0.95f, 0.15f, 0.15f),
         from_srgb(0.1f, 0.35f, 0.95f), kWhite},
        {from_srgb(0.95f, 0.12f, 0.6f), from_srgb(0.55f, 0.15f, 0.85f), from_srgb(1.0f, 0.72f, 0.9f),
         from_srgb(1.0f, 0.8f, 0.15f), from_srgb(1.0f, 0.95f, 0.6f)},
        {from_srgb(0.1f, 0.4f, 0.95f), from_srgb(0.1f, 0.85f, 0.95f), kWhite, from_srgb(1.0f, 0.85f, 0.1f),
         from_srgb(1.0f, 1.0f, 0.7f)},
    }};
    std::vector<eng::Mesh> pieces{meshgen::finish_mesh(backpack()), meshgen::finish_mesh(cape()),
                                  meshgen::finish_mesh(jetpack()), meshgen::finish_mesh(guitar()),
                                  meshgen::finish_mesh(angel_wings())};
    for (const FanColours& f : fans) pieces.push_back(meshgen::finish_mesh(feather_fan(f)));
    return pieces;
}

}  // namespace characters
