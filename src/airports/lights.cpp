// Edge lights, approach bars on their posts, and windsocks.
#include <algorithm>
#include <cmath>

#include "airports/airports.h"
#include "airports/pieces.h"
#include "worldgen/layout.h"

namespace airports {
using namespace pieces;

namespace {

constexpr float kLightSpacing = 60.0f;
constexpr float kBarSpacing = 30.0f;
constexpr int kBarsPerEnd = 9;
// Bars and posts never sink into the sea: a runway this low lights as if it stood here.
constexpr float kLowestBarBase = 0.6f;

// The 18 approach points, in order: nine before the start, then nine past the end.
template <typename F>
void each_bar(const RunwayFrame& f, F&& f_at) {
    for (const float e : {-1.0f, 1.0f})
        for (int i = 1; i <= kBarsPerEnd; ++i) f_at(f.at(e * (kBarSpacing * static_cast<float>(i) + f.length * 0.5f), 0.0f));
}

}  // namespace

std::size_t edge_lights_per_side(float length) {
    std::size_t n = 0;
    for (std::size_t k = 0; -length * 0.5f + kLightSpacing * static_cast<float>(k) <= length * 0.5f; ++k) ++n;
    return n;
}

float approach_bar_height(float elevation) { return std::max(elevation, kLowestBarBase) + 1.2f; }

meshgen::MeshBuilder runway_lights_mesh(const worldgen::Footprint& runway) {
    const RunwayFrame f = frame_of(runway);
    meshgen::MeshBuilder m;
    const glm::vec4 white{1.0f};
    const std::size_t per_side = edge_lights_per_side(f.length);
    for (std::size_t k = 0; k < per_side; ++k) {
        const float a = -f.length * 0.5f + kLightSpacing * static_cast<float>(k);
        for (const float s : {-1.0f, 1.0f}) {
            const glm::vec2 q = f.at(a, s * (f.width * 0.5f + 1.5f));
            box(m, {q.x, f.elevation + 0.25f, q.y}, glm::vec3{0.2f}, white);
        }
    }
    const float y = approach_bar_height(f.elevation);
    const glm::quat along = about_y(f.runway_heading() + kPi * 0.5f);
    each_bar(f, [&](glm::vec2 q) { box(m, {q.x, y, q.y}, {3.0f, 0.15f, 0.15f}, white, along); });
    return m;
}

meshgen::MeshBuilder approach_posts_mesh(const worldgen::IslandLayout& layout, const worldgen::Footprint& runway) {
    const RunwayFrame f = frame_of(runway);
    meshgen::MeshBuilder m;
    const glm::vec4 grey = srgb(0.35f, 0.35f, 0.37f);
    const float top = approach_bar_height(f.elevation) - 0.1f;
    each_bar(f, [&](glm::vec2 q) {
        const float g = worldgen::height_at(layout, q.x, q.y);
        // Ground above the bar still gets a stub between the two heights.
        box(m, {q.x, 0.5f * (g + top), q.y}, {0.15f, std::max(0.5f * (top - g), 0.1f), 0.15f}, grey);
    });
    return m;
}

meshgen::MeshBuilder windsock_pole_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 grey = srgb(0.8f, 0.8f, 0.82f);
    cylinder(m, {0.0f, 3.0f, 0.0f}, 0.08f, 0.08f, 3.0f, 8, grey, grey, true);
    return m;
}

meshgen::MeshBuilder windsock_sock_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 orange = srgb(1.0f, 0.45f, 0.05f);
    const glm::vec4 white = srgb(0.97f, 0.97f, 0.95f);
    // Five bands along -Z, narrowing from 0.45 m at the pole to 0.15 m at the tail.
    for (int i = 0; i < 5; ++i) {
        const glm::vec4 c = i % 2 == 0 ? orange : white;
        const float fi = static_cast<float>(i);
        cylinder(m, {0.0f, 0.0f, -0.35f - 0.7f * fi}, 0.45f - 0.06f * (fi + 1.0f), 0.45f - 0.06f * fi, 0.35f, 10, c, c,
                 false, about_x(kPi * 0.5f));
    }
    return m;
}

glm::vec3 windsock_foot(const worldgen::IslandLayout& layout, const worldgen::Footprint& runway) {
    const RunwayFrame f = frame_of(runway);
    const glm::vec2 q = f.at(0.3f * f.length, -(f.width * 0.5f + 18.0f));
    return {q.x, worldgen::height_at(layout, q.x, q.y), q.y};
}

}  // namespace airports
