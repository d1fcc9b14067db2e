// What the gadgets look like: the red booth and its glass, the vending machines in their
// brand colours, the soda can and the bus stops with their lettered signs.
#include <array>
#include <cmath>
#include <numbers>

#include "gadgets/gadgets.h"
#include "landmarks/landmarks.h"

namespace gadgets {
namespace {

using meshgen::MeshBuilder;

const glm::quat kUpright{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }
glm::vec4 hex(std::uint32_t rgb) {
    return srgb(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f);
}

void box(MeshBuilder& b, glm::vec3 centre, glm::vec3 half, glm::vec4 colour, glm::quat turn = kUpright) {
    meshgen::add_box(b, centre, half, turn, colour, 1.0f);
}
void rounded(MeshBuilder& b, glm::vec3 centre, glm::vec3 half, float radius, glm::vec4 colour) {
    meshgen::add_rounded_box(b, centre, half, kUpright, radius, 2, colour, 1.0f, glm::vec3(0.0f));
}

// The booth's red.
const glm::vec4 kRed = srgb(0.776f, 0.157f, 0.157f);
const glm::vec4 kDarkRed = srgb(0.557f, 0.106f, 0.106f);

// The bus stop's colours.
const glm::vec4 kGrey = srgb(0.3f, 0.32f, 0.34f);
const glm::vec4 kDarkGrey = srgb(0.18f, 0.19f, 0.21f);
const glm::vec4 kPane = srgb(0.5f, 0.64f, 0.74f);
const glm::vec4 kWood = srgb(0.45f, 0.3f, 0.18f);
const glm::vec4 kSignWhite = srgb(0.95f, 0.95f, 0.93f);
const glm::vec4 kSignBlack = srgb(0.04f, 0.04f, 0.05f);
const glm::vec4 kSignBlue = srgb(0.04f, 0.25f, 0.62f);

struct SignLook {
    bool round = false;
    glm::vec4 face;
    glm::vec4 text;
};

SignLook sign_look(std::uint8_t culture) {
    switch (culture) {
        case 1: return {true, kSignWhite, kSignBlue};
        case 2: return {false, srgb(0.98f, 0.68f, 0.08f), kSignBlack};
        case 3: return {false, kSignBlue, kSignWhite};
        case 4: return {false, srgb(0.0f, 0.48f, 0.52f), kSignWhite};
        case 7: return {false, kSignBlue, kSignWhite};
        case 8: return {true, srgb(1.0f, 0.82f, 0.05f), srgb(0.0f, 0.42f, 0.18f)};
        default: return {false, kSignBlue, kSignWhite};
    }
}

const glm::vec3 kSignCentre{2.4f, 2.6f, 2.65f};

}  // namespace

meshgen::MeshBuilder build_booth_body_mesh() {
    const glm::vec4 off_white = srgb(0.95f, 0.95f, 0.92f);
    const glm::vec4 black = srgb(0.05f, 0.05f, 0.06f);
    MeshBuilder b;
    box(b, {0.0f, 0.06f, 0.0f}, {0.56f, 0.06f, 0.56f}, kDarkRed);
    for (float x : {-0.47f, 0.47f})
        for (float z : {-0.47f, 0.47f}) box(b, {x, 1.22f, z}, {0.07f, 1.1f, 0.07f}, kRed);
    rounded(b, {0.0f, 2.42f, 0.0f}, {0.58f, 0.1f, 0.58f}, 0.05f, kRed);
    rounded(b, {0.0f, 2.57f, 0.0f}, {0.44f, 0.06f, 0.44f}, 0.04f, kDarkRed);
    box(b, {0.0f, 1.38f, 0.4f}, {0.12f, 0.16f, 0.04f}, black);
    box(b, {0.09f, 1.4f, 0.34f}, {0.025f, 0.1f, 0.025f}, black);
    for (int side = 0; side < 4; ++side) {
        const glm::quat turn = glm::angleAxis(float(side) * 0.5f * std::numbers::pi_v<float>, glm::vec3(0, 1, 0));
        const auto side_box = [&](glm::vec3 centre, glm::vec3 half, glm::vec4 colour) {
            box(b, turn * centre, half, colour, turn);
        };
        side_box({0.0f, 2.22f, -0.525f}, {0.4f, 0.07f, 0.012f}, off_white);
        side_box({0.0f, 0.46f, -0.46f}, {0.41f, 0.33f, 0.02f}, kRed);
        side_box({0.0f, 1.05f, -0.47f}, {0.41f, 0.014f, 0.018f}, kRed);
        side_box({0.0f, 1.55f, -0.47f}, {0.41f, 0.014f, 0.018f}, kRed);
        side_box({0.0f, 1.35f, -0.47f}, {0.014f, 0.56f, 0.018f}, kRed);
    }
    return b;
}

meshgen::MeshBuilder build_booth_glass_mesh() {
    const glm::vec4 glass = srgb(0.8f, 0.9f, 1.0f);
    MeshBuilder b;
    for (float z : {-0.46f, 0.46f}) box(b, {0.0f, 1.35f, z}, {0.4f, 0.56f, 0.008f}, glass);
    for (float x : {-0.46f, 0.46f}) box(b, {x, 1.35f, 0.0f}, {0.008f, 0.56f, 0.4f}, glass);
    return b;
}

std::pair<meshgen::MeshBuilder, meshgen::MeshBuilder> build_vending_meshes(std::uint32_t colour) {
    const std::array<glm::vec4, 4> cans{srgb(0.898f, 0.224f, 0.208f), srgb(0.118f, 0.533f, 0.898f),
                                        srgb(0.992f, 0.847f, 0.208f), srgb(0.263f, 0.627f, 0.278f)};
    const glm::vec4 white = srgb(0.96f, 0.96f, 0.96f);
    const glm::vec4 slot = srgb(0.03f, 0.03f, 0.04f);
    MeshBuilder cabinet;
    rounded(cabinet, {0.0f, 0.98f, 0.0f}, {0.46f, 0.96f, 0.36f}, 0.05f, hex(colour));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            box(cabinet, {-0.34f + 0.16f * float(c), 0.8f + 0.36f * float(r), -0.37f}, {0.045f, 0.085f, 0.006f},
                cans[std::size_t(c + r) % 4]);
    box(cabinet, {0.33f, 1.25f, -0.365f}, {0.07f, 0.36f, 0.01f}, srgb(0.18f, 0.18f, 0.2f));
    for (int i = 0; i < 5; ++i) box(cabinet, {0.33f, 1.47f - 0.1f * float(i), -0.377f}, {0.035f, 0.03f, 0.006f}, white);
    box(cabinet, {0.33f, 0.95f, -0.377f}, {0.025f, 0.05f, 0.006f}, slot);
    box(cabinet, {0.0f, 0.3f, -0.365f}, {0.3f, 0.1f, 0.01f}, slot);
    box(cabinet, {0.0f, 1.8f, -0.365f}, {0.4f, 0.07f, 0.01f}, white);
    MeshBuilder panel;
    box(panel, {-0.1f, 1.16f, -0.362f}, {0.31f, 0.56f, 0.004f}, srgb(1.0f, 1.0f, 1.0f));
    return {std::move(cabinet), std::move(panel)};
}

std::vector<std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>>> vending_mesh_pairs(
    std::span<const std::uint32_t> colours, eng::Assets<eng::Mesh>& meshes) {
    std::vector<std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>>> out;
    out.reserve(colours.size());
    for (std::uint32_t colour : colours) {
        const auto [cabinet, panel] = build_vending_meshes(colour);
        eng::Handle<eng::Mesh> a = meshes.add(meshgen::finish_mesh(cabinet));
        eng::Handle<eng::Mesh> b = meshes.add(meshgen::finish_mesh(panel));
        out.emplace_back(std::move(a), std::move(b));
    }
    return out;
}

meshgen::MeshBuilder build_soda_can_mesh() {
    MeshBuilder b;
    const glm::vec4 red = srgb(0.898f, 0.224f, 0.208f);
    const glm::vec4 band = srgb(0.95f, 0.95f, 0.95f);
    const glm::vec4 lid = srgb(0.75f, 0.75f, 0.78f);
    meshgen::add_cylinder(b, glm::vec3(0.0f), kUpright, 0.06f, 0.06f, 0.11f, 12, red, red, true);
    meshgen::add_cylinder(b, glm::vec3(0.0f), kUpright, 0.0615f, 0.0615f, 0.03f, 12, band, band, false);
    meshgen::add_cylinder(b, {0.0f, 0.112f, 0.0f}, kUpright, 0.045f, 0.045f, 0.004f, 10, lid, lid, true);
    return b;
}

std::vector<std::string> bus_sign_lines(std::uint8_t culture) {
    switch (culture) {
        case 1: return {"BUS"};
        case 2: return {"FERMATA"};
        case 3: return {"BUSHALTE"};
        case 4: return {"PARADA"};
        case 7: return {"BUSS"};
        case 8: return {"H"};
        default: return {"BUS", "STOP"};
    }
}

meshgen::MeshBuilder build_bus_stop_mesh(std::uint8_t culture, bool shelter) {
    MeshBuilder b;
    if (shelter) {
        for (float x : {-1.45f, 1.45f})
            for (float z : {0.05f, 1.25f}) box(b, {x, 0.975f, z}, {0.04f, 1.325f, 0.04f}, kGrey);
        box(b, {0.0f, 2.35f, 0.65f}, {1.6f, 0.05f, 0.75f}, kDarkGrey);
        box(b, {0.0f, 1.265f, 0.05f}, {1.45f, 0.92f, 0.015f}, kPane);
        box(b, {-1.45f, 1.265f, 0.65f}, {0.015f, 0.92f, 0.59f}, kPane);
        box(b, {0.2f, 0.45f, 0.32f}, {0.95f, 0.03f, 0.2f}, kWood);
        for (float x : {-0.6f, 1.0f}) box(b, {x, 0.035f, 0.32f}, {0.03f, 0.385f, 0.14f}, kGrey);
    }
    meshgen::add_cylinder(b, {2.4f, 1.275f, 2.65f}, kUpright, 0.04f, 0.04f, 1.625f, 8, kGrey, kGrey, true);

    const SignLook look = sign_look(culture);
    glm::vec2 area;
    if (look.round) {
        // Flat faces towards ±x, across the road's direction.
        const glm::quat side = glm::angleAxis(0.5f * std::numbers::pi_v<float>, glm::vec3(0, 0, 1));
        meshgen::add_cylinder(b, kSignCentre, side, 0.31f, 0.31f, 0.012f, 20, look.text, look.text, true);
        meshgen::add_cylinder(b, kSignCentre, side, 0.27f, 0.27f, 0.018f, 20, look.face, look.face, true);
        area = {0.42f, 0.44f};
    } else {
        box(b, kSignCentre, {0.012f, 0.275f, 0.45f}, kSignWhite);
        box(b, kSignCentre, {0.018f, 0.245f, 0.42f}, look.face);
        area = {0.7f, 0.37f};
    }
    const std::vector<landmarks::SignLine> lines =
        landmarks::layout_sign_lines(bus_sign_lines(culture), area.x, area.y, 0.05f);
    const std::vector<glm::vec4> ink{look.text};
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    landmarks::add_block_text(b, lines, {2.422f, 2.6f, 2.65f}, {0.0f, 0.0f, -1.0f}, up, 0.006f, ink);
    landmarks::add_block_text(b, lines, {2.378f, 2.6f, 2.65f}, {0.0f, 0.0f, 1.0f}, up, 0.006f, ink);
    return b;
}

void shelter_probe_points(std::span<const float> offsets, glm::vec3 origin, glm::vec3 along, glm::vec3 out,
                          std::vector<glm::vec3>& points) {
    for (float k : offsets) {
        const glm::vec3 l = origin + along * k;
        points.push_back(l - 0.1f * out);
        points.push_back(l - 1.4f * out);
        points.push_back(l - 2.6f * out);
    }
}

void shelter_probe_pairs(std::span<const float> offsets, glm::vec3 origin, glm::vec3 along, glm::vec3 out,
                         std::vector<glm::vec3>& points) {
    for (float k : offsets) {
        const glm::vec3 l = origin + along * k;
        points.push_back(l - 2.3f * out);
        points.push_back(l - 2.9f * out);
    }
}

}  // namespace gadgets
