// The dunk tank's place and its three meshes: the tank with its sign and white line, the
// target on its arm, and the Mayor.
#include <cmath>

#include "dunk/dunk.h"
#include "engine/render.h"
#include "landmarks/landmarks.h"

namespace dunk {
namespace {

constexpr int kTries = 400;
constexpr float kCarouselKeepOff = 14.0f;
constexpr float kTellerKeepOff = 10.0f;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

void box(meshgen::MeshBuilder& b, glm::vec3 centre, glm::vec3 half, glm::vec4 colour, glm::quat turn = kNoTurn) {
    meshgen::add_box(b, centre, half, turn, colour, 1.0f);
}

}  // namespace

glm::quat tank_rotation(glm::vec2 facing) {
    return glm::angleAxis(std::atan2(facing.x, facing.y), glm::vec3(0.0f, 1.0f, 0.0f));
}

bool keeps_clear(glm::vec2 p, std::optional<glm::vec2> carousel, std::optional<glm::vec2> teller) {
    if (carousel && glm::distance(*carousel, p) < kCarouselKeepOff) return false;
    return !(teller && glm::distance(*teller, p) < kTellerKeepOff);
}

bool ground_fits(const attractions::GroundSpan& ground) { return ground.ok && !(ground.highest - ground.lowest > 0.7f); }

std::optional<TankPick> find_tank(const worldgen::IslandLayout& layout, glm::vec2 centre,
                                  std::optional<glm::vec2> carousel, std::optional<glm::vec2> teller,
                                  const attractions::BoxFree& box_free) {
    attractions::SplitMix rng{layout.seed ^ kSeedSalt};
    const std::uint32_t refused =
        attractions::kind_bit(worldgen::GroundKind::Road) | attractions::kind_bit(worldgen::GroundKind::Runway);
    static constexpr std::array<glm::vec2, 6> kSamples{glm::vec2{1.5f, -1.5f}, glm::vec2{-3.0f, 0.0f},
                                                       glm::vec2{0.0f, 0.0f},  glm::vec2{1.5f, 1.5f},
                                                       glm::vec2{0.0f, 7.0f},  glm::vec2{-2.0f, 7.0f}};
    std::array<glm::vec2, 6> points{};
    for (int i = 0; i < kTries; ++i) {
        const float u1 = rng.uniform();
        const float u2 = rng.uniform();
        const float a = u1 * 6.2831855f;
        const float r = 10.0f + u2 * (28.0f + 0.5f * static_cast<float>(i) - 10.0f);
        const glm::vec2 p{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
        if (!keeps_clear(p, carousel, teller)) continue;
        const glm::vec2 to = centre - p;
        const float len = glm::length(to);
        const glm::vec2 f = len > 0.0f ? to / len : glm::vec2(1.0f, 0.0f);
        const glm::vec2 side{f.y, -f.x};
        for (std::size_t k = 0; k < kSamples.size(); ++k) points[k] = p + kSamples[k].x * side + kSamples[k].y * f;
        const attractions::GroundSpan ground = attractions::sample_ground(layout, points, refused, 1.0f);
        if (!ground_fits(ground)) continue;
        const glm::vec3 at{p.x + 3.5f * f.x, ground.highest + 2.2f, p.y + 3.5f * f.y};
        if (!box_free(glm::vec3(3.0f, 2.0f, 5.5f), at, tank_rotation(f))) continue;
        return TankPick{{p.x, ground.highest, p.y}, f};
    }
    return std::nullopt;
}

std::string hint_text() {
    return "Dunk the Mayor: G at the white line ($" + std::to_string(kPrice) + ", " + std::to_string(kBalls) +
           " balls)";
}

void stand_tank(Dunk& dunk, const TankPick& pick) {
    const glm::vec3 o = pick.origin;
    const glm::vec3 f{pick.facing.x, 0.0f, pick.facing.y};
    const glm::vec3 side{f.z, 0.0f, -f.x};
    dunk.pos = o;
    dunk.facing = f;
    dunk.target_pos = o + 1.7f * side + 0.6f * f + glm::vec3(0.0f, 1.6f, 0.0f);
    dunk.line = {o.x + 7.0f * f.x, o.y, o.z + 7.0f * f.z};
}

meshgen::MeshBuilder tank_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 glass = linear(0.6f, 0.8f, 0.95f);
    const glm::vec4 red = linear(0.85f, 0.15f, 0.15f);
    box(b, {0.0f, 0.6f, 0.9f}, {0.9f, 0.8f, 0.02f}, glass);
    box(b, {0.0f, 0.6f, -0.9f}, {0.9f, 0.8f, 0.02f}, glass);
    box(b, {0.9f, 0.6f, 0.0f}, {0.02f, 0.795f, 0.875f}, glass);
    box(b, {-0.9f, 0.6f, 0.0f}, {0.02f, 0.795f, 0.875f}, glass);
    box(b, {0.0f, 1.05f, 0.0f}, {0.88f, 0.01f, 0.88f}, linear(0.15f, 0.45f, 0.8f));
    box(b, {0.0f, -0.25f, 0.0f}, {0.95f, 0.05f, 0.95f}, red);
    for (const glm::vec2 c : {glm::vec2{-0.95f, -0.95f}, glm::vec2{0.95f, -0.95f}, glm::vec2{-0.95f, 0.95f},
                              glm::vec2{0.95f, 0.95f}})
        box(b, {c.x, 1.3f, c.y}, {0.05f, 1.6f, 0.05f}, red);
    box(b, {0.0f, 2.9f, -0.95f}, {1.0f, 0.05f, 0.05f}, red);
    box(b, {0.0f, 2.05f, -0.35f}, {0.8f, 0.04f, 0.3f}, linear(0.55f, 0.38f, 0.22f));
    for (int k = 0; k < 6; ++k)
        box(b, {-1.05f, 0.25f + 0.35f * static_cast<float>(k), -0.6f}, {0.02f, 0.02f, 0.2f}, linear(0.6f, 0.6f, 0.62f));
    box(b, {0.0f, 3.35f, -0.95f}, {1.15f, 0.38f, 0.04f}, linear(1.0f, 0.82f, 0.15f));
    const auto lines = landmarks::layout_sign_lines({"DUNK THE MAYOR", "3 BALLS $2"}, 2.1f, 0.66f, 0.04f);
    landmarks::add_block_text(b, lines, {0.0f, 3.35f, -0.905f}, {1, 0, 0}, {0, 1, 0}, 0.006f,
                              {linear(0.6f, 0.1f, 0.1f)});
    box(b, {0.6f, 0.01f, 7.0f}, {1.4f, 0.012f, 0.05f}, linear(0.97f, 0.97f, 0.95f));
    return b;
}

meshgen::MeshBuilder target_mesh() {
    meshgen::MeshBuilder b;
    const glm::quat upright{0.70710677f, 0.70710677f, 0.0f, 0.0f};
    const glm::vec4 red = linear(0.9f, 0.12f, 0.12f);
    const glm::vec4 white = linear(0.97f, 0.97f, 0.95f);
    for (int k = 0; k < 5; ++k) {
        const float radius = 0.32f - 0.064f * static_cast<float>(k);
        const glm::vec4 c = k % 2 == 0 ? red : white;
        meshgen::add_cylinder(b, {0.0f, 0.0f, 0.02f + 0.004f * static_cast<float>(k)}, upright, radius, radius, 0.01f,
                              20, c, c, true);
    }
    box(b, {-0.6f, 0.0f, -0.02f}, {0.6f, 0.03f, 0.03f}, linear(0.4f, 0.4f, 0.42f));
    return b;
}

meshgen::MeshBuilder mayor_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 suit = linear(0.15f, 0.17f, 0.3f);
    const glm::vec4 skin = linear(0.95f, 0.75f, 0.6f);
    const glm::vec4 white = linear(0.97f, 0.97f, 0.95f);
    const glm::vec4 gold = linear(1.0f, 0.8f, 0.2f);
    const glm::vec4 black = linear(0.06f, 0.06f, 0.07f);
    meshgen::add_rounded_box(b, {0.0f, 0.45f, 0.0f}, {0.24f, 0.32f, 0.16f}, kNoTurn, 0.08f, 2, suit, 1.0f,
                             glm::vec3(0.0f));
    for (const float s : {-1.0f, 1.0f}) {
        box(b, {0.11f * s, 0.1f, 0.22f}, {0.08f, 0.08f, 0.24f}, suit);
        box(b, {0.11f * s, -0.2f, 0.42f}, {0.07f, 0.25f, 0.07f}, suit);
        box(b, {0.11f * s, -0.46f, 0.47f}, {0.078f, 0.04f, 0.12f}, black);
    }
    box(b, {0.0f, 0.55f, 0.18f}, {0.26f, 0.07f, 0.07f}, suit);
    meshgen::add_torus(b, {0.0f, 0.62f, 0.12f}, glm::quat{0.984726548f, 0.174108133f, 0.0f, 0.0f}, 0.17f, 0.02f, 16, 4,
                       gold);
    meshgen::add_ellipsoid(b, {0.0f, 0.48f, 0.18f}, {0.06f, 0.06f, 0.02f}, 3, 8, gold, gold, 0.0f, 0);
    meshgen::add_ellipsoid(b, {0.0f, 0.95f, 0.0f}, {0.16f, 0.18f, 0.16f}, 5, 10, skin, skin, 0.0f, 0);
    box(b, {0.0f, 0.88f, 0.155f}, {0.07f, 0.012f, 0.01f}, linear(0.6f, 0.15f, 0.15f));
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_ellipsoid(b, {0.06f * s, 0.98f, 0.14f}, glm::vec3(0.022f), 3, 6, black, black, 0.0f, 0);
        box(b, {0.06f * s, 1.03f, 0.15f}, {0.035f, 0.008f, 0.01f}, black,
            glm::angleAxis(0.25f * s, glm::vec3(0.0f, 0.0f, 1.0f)));
    }
    meshgen::add_cylinder(b, {0.0f, 1.11f, 0.0f}, kNoTurn, 0.2f, 0.2f, 0.01f, 12, black, black, true);
    meshgen::add_cylinder(b, {0.0f, 1.27f, 0.0f}, kNoTurn, 0.12f, 0.12f, 0.15f, 12, black, black, true);
    meshgen::add_cylinder(b, {0.0f, 1.15f, 0.0f}, kNoTurn, 0.122f, 0.122f, 0.025f, 12, white, white, false);
    return b;
}

}  // namespace dunk
