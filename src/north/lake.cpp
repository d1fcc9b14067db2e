// The frozen lake: a shiny sheet of ice over the basin with cracks in it, five red fishing
// huts that can be shoved about, and a sign on the shore with an honest opinion of the ice.
#include <cmath>
#include <numbers>

#include "landmarks/landmarks.h"
#include "noise/noise.h"
#include "north/north.h"
#include "north/shared.h"
#include "worldgen/queries.h"

namespace north {
namespace {

constexpr std::uint64_t kGamma = 0x9e3779b97f4a7c15ull;
constexpr std::size_t kRings = 14, kSectors = 112;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kLakeZ = 250.0f;

// A draw from the state v itself (no step first).
std::uint64_t mixed(std::uint64_t v) {
    std::uint64_t z = v;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
float unit(std::uint64_t v) { return static_cast<float>(mixed(v) >> 40) / 16777216.0f; }

glm::vec3 local_point(float r, float theta) {
    return {kIceRadiusX * r * std::cos(theta), 0.0f, kIceRadiusZ * r * std::sin(theta)};
}

glm::vec4 ice_colour(float x, float z) {
    const float F =
        (noise2(0.02f * x, 0.02f * z, 71) + 0.5f * noise2(0.04f * x, 0.04f * z, 1084) +
         0.25f * noise2(0.08f * x, 0.08f * z, 2097)) /
        1.75f;
    const float N = noise2(0.07f * x, 0.07f * z, 72);
    const float B = noise2(0.25f * x, 0.25f * z, 73);
    const float d = smoothstep((F - 0.25f) / 0.3f);
    const float w = 0.75f * smoothstep((N - 0.25f) / 0.4f);
    const glm::vec4 ice = srgb(0.62f, 0.74f, 0.86f), dark = srgb(0.26f, 0.38f, 0.5f), snow = srgb(0.86f, 0.89f, 0.95f);
    glm::vec3 c = glm::mix(glm::mix(glm::vec3(ice), glm::vec3(dark), d), glm::vec3(snow), w) * (1.0f + 0.06f * B);
    return {c, 1.0f};
}

// Low enough for the ice and on the basin's carved floor.
bool in_basin(const worldgen::IslandLayout& layout, float x, float z) {
    const float ground = worldgen::height_at(layout, x, z);
    if (!(ground <= kIceLevel + 0.03f)) return false;
    const NorthHeightParams params{std::nullopt, north_noise_seed(layout.seed)};
    const float carved = north_height_at(params, x, z, 0.0f);
    return carved >= basin_floor - 0.1f && carved - 0.3f <= ground;
}

}  // namespace

float lake_x(std::uint64_t world_seed) { return valley_x(north_noise_seed(world_seed), kLakeZ); }

bool lake_cell(const worldgen::IslandLayout& layout, float x, float z) {
    return in_basin(layout, x, z) && !worldgen::near_road(layout, x, z, 1.5f);
}

bool lake_cell(const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells, float x, float z) {
    return in_basin(layout, x, z) && !worldgen::near_road(layout, cells, x, z, 1.5f);
}

meshgen::MeshBuilder build_ice_cells(const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells,
                                     float lake_centre_x) {
    meshgen::MeshBuilder ice;
    const glm::vec3 centre{lake_centre_x, 0.0f, kLakeZ};
    for (std::size_t i = 0; i < kRings; ++i) {
        const float r0 = static_cast<float>(i) / kRings, r1 = static_cast<float>(i + 1) / kRings;
        for (std::size_t j = 0; j < kSectors; ++j) {
            const float t0 = static_cast<float>(j) * kTwoPi / kSectors;
            const float t1 = static_cast<float>(j + 1) * kTwoPi / kSectors;
            const glm::vec3 a = local_point(r0, t0), b = local_point(r1, t0), c = local_point(r1, t1),
                            d = local_point(r0, t1);
            const glm::vec3 test = (a + c) * 0.5f + centre;
            if (!lake_cell(layout, cells, test.x, test.z)) continue;
            const glm::vec4 colour = ice_colour(test.x, test.z);
            if (i == 0)
                meshgen::add_triangle(ice, glm::vec3{0.0f}, b, c, colour);
            else
                meshgen::add_quad(ice, a, b, c, d, colour);
        }
    }
    return ice;
}

void face_up(meshgen::MeshBuilder& ice) {
    for (std::size_t t = 0; t + 2 < ice.indices.size(); t += 3) {
        const glm::vec3 a = ice.positions[ice.indices[t]], b = ice.positions[ice.indices[t + 1]],
                        c = ice.positions[ice.indices[t + 2]];
        if ((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z) < 0.0f) std::swap(ice.indices[t + 1], ice.indices[t + 2]);
    }
    for (glm::vec3& n : ice.normals) n = {0.0f, 1.0f, 0.0f};
}

std::vector<std::array<std::uint32_t, 3>> collect_triangles(const std::vector<std::uint32_t>& indices) {
    std::vector<std::array<std::uint32_t, 3>> out;
    out.reserve(indices.size() / 3);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) out.push_back({indices[t], indices[t + 1], indices[t + 2]});
    return out;
}

std::vector<CrackSegment> crack_segments(const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells,
                                         float lake_centre_x) {
    std::vector<CrackSegment> out;
    const glm::vec2 centre{lake_centre_x, kLakeZ};
    const std::uint64_t s0 = layout.seed ^ 0x9e3779b97f4a7ddbull;
    for (std::uint64_t c = 0; c < 14; ++c) {
        const std::uint64_t S = s0 + 4u * kGamma * c;
        const float rr = 0.8f * unit(S + kGamma);
        const float phi = kTwoPi * unit(S + 2u * kGamma);
        float heading = kTwoPi * unit(S + 3u * kGamma);
        const std::uint64_t n = 4 + mixed(S + 4u * kGamma) % 5;
        glm::vec2 P{kIceRadiusX * rr * std::cos(phi), kIceRadiusZ * rr * std::sin(phi)};
        for (std::uint64_t k = 0; k < n; ++k) {
            const float len = 3.0f + 6.0f * unit(S + 6u * kGamma + 2u * kGamma * k);
            const glm::vec2 Q = P + len * glm::vec2{std::cos(heading), std::sin(heading)};
            const glm::vec2 wp = P + centre, wq = Q + centre;
            out.push_back({P, Q, static_cast<std::uint32_t>(c),
                           lake_cell(layout, cells, wp.x, wp.y) && lake_cell(layout, cells, wq.x, wq.y)});
            heading += 1.4f * unit(S + 5u * kGamma + 2u * kGamma * k) - 0.7f;
            // An undrawn stretch still moves the crack on.
            P = Q;
        }
    }
    return out;
}

void add_cracks(meshgen::MeshBuilder& ice, const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells,
                float lake_centre_x) {
    const glm::vec4 colour = srgb(0.14f, 0.2f, 0.28f);
    for (const CrackSegment& c : crack_segments(layout, cells, lake_centre_x)) {
        if (!c.drawn) continue;
        const glm::vec2 along = c.to - c.from;
        const float l = glm::length(along);
        const glm::vec2 side = l > 0.0f ? glm::vec2{-along.y, along.x} / l * 0.06f : glm::vec2{0.06f, 0.0f};
        const auto at = [](glm::vec2 v) { return glm::vec3{v.x, 0.01f, v.y}; };
        const glm::vec3 a = at(c.from - side), b = at(c.to - side), cc = at(c.to + side), d = at(c.from + side);
        if (glm::cross(b - a, cc - a).y < 0.0f)
            meshgen::add_quad(ice, a, d, cc, b, colour);
        else
            meshgen::add_quad(ice, a, b, cc, d, colour);
    }
}

std::array<HutPlace, kHuts> hut_places(std::uint64_t world_seed, float lake_centre_x) {
    const std::uint64_t H = ((world_seed ^ 0x1ceull) * 0x2545f4914f6cdd1dull) ^ 0x9e3779b8a5ec113eull;
    std::array<HutPlace, kHuts> huts{};
    for (std::uint64_t i = 0; i < kHuts; ++i) {
        const float u1 = unit(H + (3 * i + 2) * kGamma), u2 = unit(H + (3 * i + 3) * kGamma),
                    u3 = unit(H + (3 * i + 4) * kGamma);
        const float theta = static_cast<float>(i) / 5.0f * kTwoPi + (0.8f * u1 - 0.4f);
        const float r = 0.25f + 0.45f * u2;
        huts[i] = {{lake_centre_x + 62.0f * r * std::cos(theta), kIceLevel, kLakeZ + 170.0f * r * std::sin(theta)},
                   kTwoPi * u3};
    }
    return huts;
}

meshgen::MeshBuilder build_hut_mesh() {
    meshgen::MeshBuilder hut;
    const glm::vec4 body = srgb(0.62f, 0.12f, 0.08f), trim = srgb(0.94f, 0.94f, 0.92f), roof = srgb(0.18f, 0.18f, 0.2f),
                    roof_snow = srgb(0.92f, 0.94f, 0.98f), window = srgb(1.0f, 0.8f, 0.4f),
                    hole = srgb(0.03f, 0.08f, 0.14f), box = srgb(0.2f, 0.35f, 0.7f);
    const glm::quat tilt{0.99820054f, 0.059964005f, 0.0f, 0.0f};
    meshgen::add_box(hut, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.2f}, kNoTurn, body, 1.0f);
    meshgen::add_box(hut, {0.0f, 2.1f, 0.0f}, {1.15f, 0.1f, 1.35f}, tilt, roof, 1.0f);
    meshgen::add_box(hut, {0.0f, 2.21f, 0.0f}, {1.12f, 0.06f, 1.3f}, tilt, roof_snow, 1.0f);
    meshgen::add_box(hut, {0.0f, 0.85f, -1.21f}, {0.35f, 0.75f, 0.02f}, kNoTurn, trim, 1.0f);
    meshgen::add_box(hut, {0.62f, 1.4f, -1.21f}, {0.18f, 0.18f, 0.02f}, kNoTurn, window, 1.0f);
    meshgen::add_cylinder(hut, {-0.6f, 2.5f, 0.5f}, kNoTurn, 0.08f, 0.08f, 0.35f, 6, roof, roof, true);
    meshgen::add_cylinder(hut, {1.8f, 0.03f, -0.6f}, kNoTurn, 0.4f, 0.4f, 0.02f, 10, hole, hole, true);
    meshgen::add_box(hut, {1.2f, 0.3f, -0.9f}, {0.18f, 0.02f, 0.18f}, kNoTurn, box, 1.0f);
    return hut;
}

void add_ice_sign(Scenery& scenery, const worldgen::IslandLayout& layout, float lake_centre_x) {
    const float x0 = lake_centre_x - 83.7f, z0 = 199.0f;
    const float g = worldgen::height_at(layout, x0, z0);
    const glm::vec3 f = glm::normalize(glm::vec3{83.7f, 0.0f, 51.0f});
    const glm::vec3 rt{-f.z, 0.0f, f.x};
    const glm::vec4 post = srgb(0.45f, 0.3f, 0.18f), board = srgb(0.95f, 0.92f, 0.5f), ink = srgb(0.08f, 0.08f, 0.1f);
    for (const float side : {-1.0f, 1.0f})
        meshgen::add_box(scenery.main, glm::vec3{x0, g + 1.2f, z0} + side * 1.4f * rt, {0.08f, 1.2f, 0.08f}, kNoTurn,
                         post, 1.0f);
    const glm::vec3 middle{x0, g + 2.0f, z0};
    meshgen::add_box(scenery.main, middle, {1.8f, 0.55f, 0.06f}, turn_z_onto(f), board, 1.0f);
    const std::vector<landmarks::SignLine> sized =
        landmarks::layout_sign_lines({"THE ICE IS FINE", "(PROBABLY)"}, 3.3f, 0.9f, 0.08f);
    landmarks::add_block_text(scenery.main, sized, middle + 0.07f * f, {f.z, 0.0f, -f.x}, {0.0f, 1.0f, 0.0f}, 0.02f,
                              {ink});
    scenery.solids.push_back({{x0, g + 1.2f, z0}, kNoTurn, false, {1.5f, 1.2f, 0.15f}});
}

}  // namespace north
