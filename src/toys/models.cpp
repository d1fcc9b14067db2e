// The toys' low-poly models: colours live in the vertices, so one white material draws them all.
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "toys/toys.h"

namespace toys {
namespace {

using glm::vec3;
using glm::vec4;

constexpr float kPi = std::numbers::pi_v<float>;

vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(vec4(r, g, b, 1.0f)); }
vec4 hex(std::uint32_t code) {
    return srgb(static_cast<float>((code >> 16) & 0xFF) / 255.0f, static_cast<float>((code >> 8) & 0xFF) / 255.0f,
                static_cast<float>(code & 0xFF) / 255.0f);
}

const vec4 kWhite = srgb(0.96f, 0.96f, 0.95f);
const vec4 kBlack = srgb(0.04f, 0.04f, 0.05f);
const vec4 kRed = hex(0xE53935);
const vec4 kYellow = hex(0xFDD835);
const vec4 kBlue = hex(0x1E88E5);
const vec4 kOrange = hex(0xFF7043);
const vec4 kSteel = srgb(0.78f, 0.8f, 0.84f);
const vec4 kChrome = srgb(0.7f, 0.72f, 0.76f);
const vec4 kPorcelain = srgb(0.97f, 0.97f, 0.98f);
const vec4 kSnowShade = srgb(0.85f, 0.88f, 0.95f);

const glm::quat kNone{1.0f, 0.0f, 0.0f, 0.0f};
glm::quat about_x(float a) { return glm::angleAxis(a, vec3(1, 0, 0)); }
glm::quat about_y(float a) { return glm::angleAxis(a, vec3(0, 1, 0)); }
glm::quat about_z(float a) { return glm::angleAxis(a, vec3(0, 0, 1)); }
const glm::quat kOnSide = about_z(kPi / 2.0f);  // a cylinder's axis along x
const glm::quat kFlat = about_x(kPi / 2.0f);    // a torus lying in the ground plane
const glm::quat kForward = about_x(-kPi / 2.0f);  // a cone pointing at -z

using meshgen::MeshBuilder;

void box(MeshBuilder& m, vec3 c, vec3 half, vec4 colour, glm::quat r = kNone) {
    meshgen::add_box(m, c, half, r, colour, 1.0f);
}
void rounded(MeshBuilder& m, vec3 c, vec3 half, float corner, std::uint32_t segments, vec4 colour,
             glm::quat r = kNone) {
    meshgen::add_rounded_box(m, c, half, r, corner, segments, colour, 1.0f, vec3(0.0f));
}
void cylinder(MeshBuilder& m, vec3 c, float radius, float half_height, std::uint32_t segments, vec4 colour,
              glm::quat r = kNone, bool caps = true) {
    meshgen::add_cylinder(m, c, r, radius, radius, half_height, segments, colour, colour, caps);
}
void ball(MeshBuilder& m, vec3 c, vec3 radii, std::uint32_t rings, std::uint32_t segments, vec4 top, vec4 bottom) {
    meshgen::add_ellipsoid(m, c, radii, rings, segments, top, bottom, 0.0f, 0);
}
void ball(MeshBuilder& m, vec3 c, float radius, std::uint32_t rings, std::uint32_t segments, vec4 colour) {
    ball(m, c, vec3(radius), rings, segments, colour, colour);
}
void cone(MeshBuilder& m, vec3 base, float radius, float height, std::uint32_t segments, vec4 colour,
          glm::quat r = kNone) {
    meshgen::add_cone(m, base, r, radius, height, segments, colour, colour);
}

void beach_ball(MeshBuilder& m) {
    ball(m, vec3(0), 0.6f, 12, 24, kWhite);
    const std::array<vec4, 6> gores{kRed, kWhite, kYellow, kWhite, kBlue, kWhite};
    for (std::size_t i = 0; i < m.positions.size(); ++i) m.colours[i] = gores[beach_ball_sector(m.positions[i])];
    ball(m, vec3(0, 0.58f, 0), vec3(0.14f, 0.04f, 0.14f), 4, 10, kWhite, kWhite);
    ball(m, vec3(0, -0.58f, 0), vec3(0.14f, 0.04f, 0.14f), 4, 10, kWhite, kWhite);
}

void bowling_ball(MeshBuilder& m) {
    ball(m, vec3(0), vec3(0.3f), 12, 18, hex(0x283593), hex(0x1A1F5E));
    for (vec3 c : {vec3(-0.06f, 0.26f, -0.22f), vec3(0.06f, 0.26f, -0.22f), vec3(0, 0.14f, -0.22f)})
        ball(m, c, 0.035f, 4, 8, kBlack);
}

void duck(MeshBuilder& m) {
    const vec4 yellow = hex(0xFFD54F);
    ball(m, vec3(0, 0.45f, 0.05f), vec3(0.6f, 0.45f, 0.75f), 10, 16, yellow, hex(0xF9A825));
    ball(m, vec3(0, 1.0f, -0.4f), 0.36f, 10, 14, yellow);
    rounded(m, vec3(0, 0.95f, -0.8f), vec3(0.16f, 0.06f, 0.14f), 0.05f, 2, kOrange);
    for (float x : {-0.15f, 0.15f}) ball(m, vec3(x, 1.1f, -0.7f), 0.06f, 4, 8, kBlack);
    ball(m, vec3(0, 0.7f, 0.75f), vec3(0.25f, 0.2f, 0.2f), 6, 10, yellow, yellow);
}

void trolley(MeshBuilder& m) {
    for (float x : {-0.3f, 0.3f}) box(m, vec3(x, 0.75f, 0), vec3(0.015f, 0.3f, 0.5f), kSteel);
    for (float x : {-0.3f, 0.3f}) box(m, vec3(x, 0.2f, 0), vec3(0.02f, 0.02f, 0.5f), kSteel);
    for (float z : {-0.5f, 0.5f}) box(m, vec3(0, 0.75f, z), vec3(0.3f, 0.3f, 0.015f), kSteel);
    for (int i = 0; i < 5; ++i) box(m, vec3(0, 0.55f + 0.1f * static_cast<float>(i), 0), vec3(0.3f, 0.008f, 0.5f), kSteel);
    box(m, vec3(0, 0.46f, 0), vec3(0.3f, 0.015f, 0.5f), kSteel);
    cylinder(m, vec3(0, 1.1f, 0.62f), 0.025f, 0.34f, 8, kRed, kOnSide);
    for (float x : {-0.28f, 0.28f})
        for (float z : {-0.45f, 0.45f}) cylinder(m, vec3(x, 0.08f, z), 0.08f, 0.025f, 10, kBlack, kOnSide);
}

void hay_bale(MeshBuilder& m) {
    cylinder(m, vec3(0), 0.6f, 0.6f, 18, hex(0xE0B650), kOnSide);
    for (float x : {-0.3f, 0.3f}) cylinder(m, vec3(x, 0, 0), 0.605f, 0.03f, 18, hex(0xB08A30), kOnSide, false);
}

void barrel(MeshBuilder& m) {
    cylinder(m, vec3(0), 0.35f, 0.5f, 16, hex(0xC62828));
    for (float y : {-0.3f, 0.3f}) cylinder(m, vec3(0, y, 0), 0.36f, 0.03f, 16, hex(0x7F1010), kNone, false);
    box(m, vec3(0, 0, -0.352f), vec3(0.16f, 0.14f, 0.005f), kYellow);
    box(m, vec3(0, 0, -0.356f), vec3(0.03f, 0.09f, 0.004f), kBlack);
}

void piano(MeshBuilder& m) {
    const vec4 wood = hex(0x3E2418);
    rounded(m, vec3(0, 0.85f, 0.1f), vec3(0.75f, 0.6f, 0.25f), 0.04f, 2, wood);
    box(m, vec3(0, 0.58f, -0.22f), vec3(0.72f, 0.05f, 0.14f), wood);
    box(m, vec3(0, 0.64f, -0.24f), vec3(0.68f, 0.015f, 0.1f), kWhite);
    // Black keys come in twos and threes: the gaps fall on the third and seventh of each octave.
    for (int i = 0; i < 14; ++i) {
        if (i % 7 == 2 || i % 7 == 6) continue;
        box(m, vec3(0.097f * static_cast<float>(i) - 0.63f, 0.665f, -0.2f), vec3(0.022f, 0.012f, 0.055f), kBlack);
    }
    for (float x : {-0.66f, 0.66f}) box(m, vec3(x, 0.26f, -0.24f), vec3(0.05f, 0.26f, 0.05f), wood);
    box(m, vec3(0, 1.25f, -0.16f), vec3(0.3f, 0.12f, 0.01f), kWhite, about_x(-0.2f));
}

void pinata(MeshBuilder& m) {
    const std::array<std::uint32_t, 5> stripes{0xE91E63, 0xFFEB3B, 0x00BCD4, 0x8BC34A, 0xFF9800};
    for (int i = 0; i < 5; ++i)
        box(m, vec3(0, 0.75f, 0.18f * static_cast<float>(i) - 0.36f), vec3(0.22f, 0.22f, 0.09f), hex(stripes[std::size_t(i)]));
    box(m, vec3(0, 1.05f, -0.55f), vec3(0.14f, 0.26f, 0.12f), hex(0xFFEB3B), about_x(0.3f));
    box(m, vec3(0, 1.22f, -0.72f), vec3(0.12f, 0.12f, 0.2f), hex(0xE91E63));
    for (float x : {-0.07f, 0.07f}) box(m, vec3(x, 1.42f, -0.62f), vec3(0.03f, 0.1f, 0.03f), hex(0x00BCD4));
    for (float x : {-0.1f, 0.1f}) ball(m, vec3(x, 1.27f, -0.85f), 0.03f, 4, 6, kBlack);
    for (float x : {-0.14f, 0.14f})
        for (float z : {-0.3f, 0.3f}) box(m, vec3(x, 0.3f, z), vec3(0.06f, 0.26f, 0.06f), hex(0x8BC34A));
    box(m, vec3(0, 0.85f, 0.52f), vec3(0.03f, 0.03f, 0.15f), hex(0xFF9800), about_x(-0.6f));
}

void watermelon(MeshBuilder& m) { ball(m, vec3(0), vec3(0.34f, 0.27f, 0.27f), 10, 16, hex(0x2E7D32), hex(0x1B5E20)); }

void snowman(MeshBuilder& m) {
    ball(m, vec3(0, 0.5f, 0), vec3(0.5f), 10, 16, kWhite, kSnowShade);
    ball(m, vec3(0, 1.25f, 0), vec3(0.36f), 10, 16, kWhite, kSnowShade);
    ball(m, vec3(0, 1.78f, 0), vec3(0.25f), 10, 16, kWhite, kSnowShade);
    cone(m, vec3(0, 1.78f, -0.22f), 0.05f, 0.22f, 8, kOrange, kForward);
    for (float x : {-0.09f, 0.09f}) ball(m, vec3(x, 1.86f, -0.21f), 0.03f, 4, 6, kBlack);
    for (float s : {-1.0f, 1.0f}) cylinder(m, vec3(s * 0.55f, 1.35f, 0), 0.025f, 0.3f, 6, hex(0x5D4037), about_z(s * 1.1f));
    for (float y : {1.1f, 1.25f, 1.4f}) ball(m, vec3(0, y, -0.34f), 0.035f, 4, 6, kBlack);
    cylinder(m, vec3(0, 2.08f, 0), 0.18f, 0.13f, 12, kBlack);
    cylinder(m, vec3(0, 1.96f, 0), 0.28f, 0.02f, 12, kBlack);
}

void fridge(MeshBuilder& m) {
    rounded(m, vec3(0, 0.9f, 0), vec3(0.4f, 0.9f, 0.35f), 0.06f, 2, srgb(0.94f, 0.95f, 0.96f));
    box(m, vec3(0, 1.2f, -0.352f), vec3(0.38f, 0.008f, 0.004f), srgb(0.6f, 0.62f, 0.66f));
    box(m, vec3(0.3f, 1.45f, -0.37f), vec3(0.02f, 0.18f, 0.02f), kChrome);
    box(m, vec3(0.3f, 0.8f, -0.37f), vec3(0.02f, 0.24f, 0.02f), kChrome);
    box(m, vec3(-0.2f, 1.55f, -0.358f), vec3(0.04f, 0.04f, 0.008f), kRed);
    box(m, vec3(-0.05f, 1.4f, -0.358f), vec3(0.04f, 0.04f, 0.008f), kBlue);
    box(m, vec3(-0.15f, 0.7f, -0.358f), vec3(0.04f, 0.04f, 0.008f), kYellow);
}

void chicken(MeshBuilder& m) {
    const vec4 beak = hex(0xFFA000);
    ball(m, vec3(0, 0.3f, 0), vec3(0.17f, 0.18f, 0.23f), 8, 12, kWhite, srgb(0.88f, 0.88f, 0.86f));
    ball(m, vec3(0, 0.5f, -0.17f), 0.1f, 8, 10, kWhite);
    box(m, vec3(0, 0.62f, -0.17f), vec3(0.02f, 0.05f, 0.06f), kRed);
    cone(m, vec3(0, 0.49f, -0.26f), 0.035f, 0.08f, 6, beak, kForward);
    for (float x : {-0.05f, 0.05f}) ball(m, vec3(x, 0.53f, -0.25f), 0.018f, 3, 6, kBlack);
    for (float x : {-0.07f, 0.07f}) cylinder(m, vec3(x, 0.08f, 0), 0.015f, 0.08f, 5, beak);
    ball(m, vec3(0, 0.38f, 0.22f), vec3(0.08f, 0.1f, 0.06f), 5, 8, kWhite, kWhite);
}

void domino(MeshBuilder& m) {
    rounded(m, vec3(0), vec3(0.25f, 0.5f, 0.05f), 0.02f, 1, srgb(0.08f, 0.08f, 0.09f));
    box(m, vec3(0, 0, -0.051f), vec3(0.2f, 0.008f, 0.002f), kWhite);
    for (vec3 c : {vec3(-0.1f, 0.25f, -0.052f), vec3(0.1f, 0.35f, -0.052f), vec3(0, -0.25f, -0.052f),
                   vec3(-0.1f, -0.35f, -0.052f), vec3(0.1f, -0.15f, -0.052f)})
        box(m, c, vec3(0.03f, 0.03f, 0.002f), kWhite);
}

void tyre(MeshBuilder& m) { add_black_ring(m, vec3(0), kFlat, 0.4f, 0.14f, 18, 8); }

void toilet(MeshBuilder& m) {
    meshgen::add_cylinder(m, vec3(0, 0.2f, 0), kNone, 0.16f, 0.24f, 0.2f, 14, kPorcelain, kPorcelain, true);
    add_white_ring(m, vec3(0, 0.42f, 0), kFlat, 0.2f, 0.04f, 16, 6);
    rounded(m, vec3(0, 0.65f, 0.26f), vec3(0.22f, 0.24f, 0.09f), 0.03f, 2, kPorcelain);
    box(m, vec3(0.14f, 0.82f, 0.18f), vec3(0.04f, 0.012f, 0.012f), kChrome);
}

void bouncy_castle(MeshBuilder& m) {
    rounded(m, vec3(0, 0.3f, 0), vec3(2.0f, 0.3f, 2.0f), 0.25f, 3, kBlue);
    for (float x : {-1.75f, 1.75f})
        for (float z : {-1.75f, 1.75f}) {
            cylinder(m, vec3(x, 1.2f, z), 0.3f, 0.9f, 12, kRed);
            cone(m, vec3(x, 2.1f, z), 0.36f, 0.6f, 12, kYellow);
        }
    for (float a : {0.0f, kPi / 2.0f, kPi, -kPi / 2.0f})
        rounded(m, vec3(1.8f * std::sin(a), 0.95f, 1.8f * std::cos(a)), vec3(1.4f, 0.35f, 0.15f), 0.12f, 2,
                a == 0.0f ? kYellow : kRed, about_y(a));
}

void marble_swirl(MeshBuilder& m) { ball(m, vec3(0), vec3(0.42f, 0.14f, 0.42f), 8, 14, kOrange, hex(0x7E57C2)); }

void gnome(MeshBuilder& m) {
    meshgen::add_cylinder(m, vec3(0, 0.2f, 0), kNone, 0.16f, 0.12f, 0.2f, 10, kBlue, kBlue, true);
    ball(m, vec3(0, 0.47f, 0), 0.12f, 8, 10, srgb(0.95f, 0.78f, 0.66f));
    cone(m, vec3(0, 0.36f, -0.06f), 0.12f, 0.2f, 10, kWhite, about_x(kPi));
    cone(m, vec3(0, 0.55f, 0), 0.14f, 0.38f, 12, kRed);
}

}  // namespace

void add_white_ring(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments) {
    meshgen::add_torus(mesh, centre, rotation, ring_radius, tube_radius, ring_segments, tube_segments,
                       srgb(0.95f, 0.95f, 0.96f));
}

void add_black_ring(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments) {
    meshgen::add_torus(mesh, centre, rotation, ring_radius, tube_radius, ring_segments, tube_segments,
                       srgb(0.07f, 0.07f, 0.08f));
}

std::uint32_t beach_ball_sector(glm::vec3 p) {
    const float turn = (std::atan2(p.z, p.x) + kPi) / (2.0f * kPi) * 6.0f;
    // atan2 of exactly +pi lands on 6: it belongs to the last gore.
    const auto s = static_cast<std::uint32_t>(std::max(0.0f, std::floor(turn)));
    return std::min<std::uint32_t>(s, 5);
}

std::vector<meshgen::MeshBuilder> toy_builders() {
    std::vector<meshgen::MeshBuilder> b(kToyKinds);
    beach_ball(b[0]);
    bowling_ball(b[1]);
    duck(b[2]);
    trolley(b[3]);
    hay_bale(b[4]);
    barrel(b[5]);
    piano(b[6]);
    pinata(b[7]);
    watermelon(b[8]);
    snowman(b[9]);
    fridge(b[10]);
    chicken(b[11]);
    domino(b[12]);
    tyre(b[14]);
    toilet(b[15]);
    bouncy_castle(b[16]);
    marble_swirl(b[17]);
    gnome(b[19]);
    // The pit's balls and the party's cones are drawn with meshes of their own; no mesh may be empty.
    for (meshgen::MeshBuilder& m : b)
        if (m.positions.empty()) box(m, vec3(0), vec3(0.01f), kWhite);
    return b;
}

std::vector<eng::Handle<eng::Mesh>> make_toy_meshes(std::span<const meshgen::MeshBuilder> builders,
                                                    eng::Assets<eng::Mesh>& meshes) {
    std::vector<eng::Handle<eng::Mesh>> handles;
    handles.reserve(builders.size());
    for (const meshgen::MeshBuilder& b : builders) handles.push_back(meshes.add(meshgen::finish_mesh(b)));
    return handles;
}

std::vector<eng::Handle<eng::Mesh>> make_ball_meshes(std::span<const std::uint32_t> colours,
                                                     eng::Assets<eng::Mesh>& meshes) {
    std::vector<eng::Handle<eng::Mesh>> handles;
    handles.reserve(colours.size());
    for (std::uint32_t code : colours) {
        meshgen::MeshBuilder b;
        ball(b, vec3(0), 0.15f, 6, 10, hex(code));
        handles.push_back(meshes.add(meshgen::finish_mesh(b)));
    }
    return handles;
}

ToyAssets build_toy_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    ToyAssets a;
    const std::vector<meshgen::MeshBuilder> builders = toy_builders();
    a.meshes = make_toy_meshes(builders, meshes);
    a.ball_meshes = make_ball_meshes(kBallColours, meshes);
    a.marble_mesh = meshes.add(eng::Mesh::sphere(0.75f, 24, 16));
    eng::StandardMaterial toy;
    toy.base_color = vec4(1.0f);
    toy.perceptual_roughness = 0.55f;
    toy.reflectance = 0.5f;
    a.toy_material = materials.add(toy);
    eng::StandardMaterial glass;
    glass.base_color = eng::srgb_to_linear(vec4(0.75f, 0.92f, 1.0f, 0.35f));
    glass.perceptual_roughness = 0.05f;
    glass.reflectance = 0.8f;
    glass.alpha_mode = eng::AlphaMode::Blend;
    a.marble_material = materials.add(glass);
    return a;
}

}  // namespace toys
