// The trampolines' rings, the search for their site and their meshes.
#include <cmath>
#include <numbers>

#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "trampolines/helpers.h"
#include "trampolines/trampolines.h"
#include "worldgen/geometry.h"
#include "worldgen/queries.h"

namespace trampolines {
namespace {

constexpr std::uint32_t kAttempts = 600;
constexpr std::uint32_t kPerTown = 200;
constexpr float kGardenKeepOff = 30.0f;
constexpr float kMostSpread = 0.6f;
constexpr float kLowest = 1.0f;
const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
// A quarter turn about x lays a ring flat, its axis upright.
const glm::quat kFlat = glm::angleAxis(std::numbers::pi_v<float> / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));

glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

glm::vec4 white_rule(std::uint32_t, std::uint32_t, glm::vec4) { return linear(0.95f, 0.95f, 0.95f); }
glm::vec4 stripe_rule(std::uint32_t ring, std::uint32_t rings, glm::vec4 colour) {
    return stripe(ring, rings) % 2 == 0 ? colour : linear(0.97f, 0.97f, 0.95f);
}

}  // namespace

void add_white_ring(meshgen::MeshBuilder& b, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments) {
    meshgen::add_torus(b, centre, rotation, ring_radius, tube_radius, ring_segments, tube_segments, glm::vec4(1.0f),
                       white_rule);
}

void add_striped_ring(meshgen::MeshBuilder& b, glm::vec3 centre, glm::quat rotation, float ring_radius,
                      float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments, glm::vec4 colour) {
    meshgen::add_torus(b, centre, rotation, ring_radius, tube_radius, ring_segments, tube_segments, colour,
                       stripe_rule);
}

bool ground_fits(const attractions::GroundSpan& ground) {
    return ground.ok && !(ground.highest - ground.lowest > kMostSpread);
}

glm::quat site_rotation(glm::vec2 facing) {
    return glm::angleAxis(std::atan2(facing.x, facing.y), glm::vec3(0.0f, 1.0f, 0.0f));
}

std::optional<SitePick> find_site(const worldgen::IslandLayout& layout, std::optional<glm::vec2> garden,
                                  const attractions::BoxFree& box_free) {
    if (layout.towns.empty()) return std::nullopt;
    attractions::SplitMix rng{layout.seed ^ kSeedSalt};
    const std::uint32_t refused = attractions::kind_bit(worldgen::GroundKind::Road) |
                                  attractions::kind_bit(worldgen::GroundKind::TownPaint) |
                                  attractions::kind_bit(worldgen::GroundKind::Runway);
    const auto towns = static_cast<std::uint32_t>(layout.towns.size());
    std::array<glm::vec2, 15> samples{};
    for (std::uint32_t i = 0; i < kAttempts; ++i) {
        const std::uint32_t t = std::min(towns - 1, i / kPerTown);
        const std::uint32_t k = i - kPerTown * t;
        const worldgen::Town& town = layout.towns[t];
        const float u1 = rng.uniform();
        const float u2 = rng.uniform();
        const float a = u1 * kTau;
        const float d = 0.75f * town.radius + 4.0f + u2 * (21.0f + 0.4f * static_cast<float>(k));
        const glm::vec2 m{town.centre.x + d * std::cos(a), town.centre.y + d * std::sin(a)};
        if (garden && glm::distance(m, *garden) < kGardenKeepOff) continue;
        const glm::vec2 to = town.centre - m;
        const float len = glm::length(to);
        glm::vec2 f = to / len;
        if (!(len > 0.0f) || !std::isfinite(len) || !std::isfinite(f.x) || !std::isfinite(f.y)) f = {1.0f, 0.0f};
        const glm::vec2 r{f.y, -f.x};
        std::size_t n = 0;
        for (const float s : {-11.5f, -6.0f, 0.0f, 6.0f, 11.5f})
            for (const float q : {-2.5f, 0.0f, 2.5f}) samples[n++] = m + s * r + q * f;
        const attractions::GroundSpan ground = attractions::sample_ground(layout, samples, refused, kLowest);
        if (!ground_fits(ground)) continue;
        const glm::vec3 centre{m.x, ground.highest + 7.2f, m.y};
        if (!box_free(glm::vec3(12.5f, 7.0f, 3.5f), centre, site_rotation(f))) continue;
        return SitePick{m, ground.highest, f};
    }
    return std::nullopt;
}

meshgen::MeshBuilder frame_mesh(std::size_t pad) {
    static constexpr std::array<glm::vec3, 3> kPadColours{
        glm::vec3{0.95f, 0.2f, 0.2f}, glm::vec3{0.2f, 0.5f, 0.95f}, glm::vec3{1.0f, 0.82f, 0.15f}};
    const float r = kRadius[pad];
    meshgen::MeshBuilder b;
    const glm::vec4 leg = linear(0.25f, 0.25f, 0.28f);
    for (int j = 0; j < 6; ++j) {
        const float angle = static_cast<float>(j) * kTau / 6.0f;
        meshgen::add_cylinder(b, {r * std::cos(angle), -0.125f, r * std::sin(angle)}, kNoTurn, 0.04f, 0.04f, 0.675f,
                              6, leg, leg, false);
    }
    const glm::vec3 c = kPadColours[pad % 3];
    add_striped_ring(b, {0.0f, kMatHeight, 0.0f}, kFlat, r, 0.12f, 28, 6, linear(c.r, c.g, c.b));
    return b;
}

meshgen::MeshBuilder mat_mesh(float radius) {
    meshgen::MeshBuilder b;
    const glm::vec4 mat = linear(0.08f, 0.09f, 0.14f);
    meshgen::add_cylinder(b, glm::vec3(0.0f), kNoTurn, 0.93f * radius, 0.93f * radius, 0.012f, 24, mat, mat, true);
    add_white_ring(b, {0.0f, 0.014f, 0.0f}, kFlat, 0.55f * radius, 0.02f, 24, 4);
    return b;
}

meshgen::MeshBuilder sign_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 1.0f, 0.0f}, {0.06f, 1.0f, 0.06f}, kNoTurn, linear(0.4f, 0.3f, 0.2f), 1.0f);
    meshgen::add_box(b, {0.0f, 2.2f, 0.0f}, {1.2f, 0.55f, 0.05f}, kNoTurn, linear(1.0f, 0.82f, 0.15f), 1.0f);
    const auto lines =
        landmarks::layout_sign_lines({"BOING!", "TRAMPOLINES - FREE", "SPACE: HIGHER  Q: FLIP"}, 2.2f, 0.95f, 0.03f);
    const std::vector<glm::vec4> ink{linear(0.15f, 0.1f, 0.3f)};
    landmarks::add_block_text(b, lines, {0.0f, 2.2f, 0.06f}, {1, 0, 0}, {0, 1, 0}, 0.006f, ink);
    landmarks::add_block_text(b, lines, {0.0f, 2.2f, -0.06f}, {-1, 0, 0}, {0, 1, 0}, 0.006f, ink);
    return b;
}

}  // namespace trampolines
