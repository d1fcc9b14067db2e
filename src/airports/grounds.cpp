// The terminal runways' buildings, the runway frame and the tower's schedule.
#include <cmath>

#include "airports/airports.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "airports/pieces.h"

namespace airports {
using namespace pieces;

void reset_tower(Tower& tower, std::size_t terminals) {
    tower.stands.assign(terminals + 1, {});
    tower.timers.clear();
    for (std::size_t i = 0; i <= terminals; ++i) tower.timers.push_back(6.0f + 9.0f * static_cast<float>(i));
    tower.overflight_timer = kOverflightStart;
}

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

float RunwayFrame::runway_heading() const { return std::atan2(-d.x, -d.y); }
float RunwayFrame::terminal_heading() const { return std::atan2(d.y, -d.x) + kPi; }

RunwayFrame frame_of(const worldgen::Footprint& runway) {
    RunwayFrame f;
    f.centre = runway.centre;
    f.d = runway.axis;
    f.p = {-runway.axis.y, runway.axis.x};
    f.length = runway.length;
    f.width = runway.width;
    f.elevation = runway.level;
    return f;
}

std::vector<Stand> apron_stands(const worldgen::Footprint& runway, float offset, std::size_t k0, std::size_t k1) {
    std::vector<Stand> out;
    if (k1 <= k0) return out;
    const RunwayFrame f = frame_of(runway);
    out.reserve(k1 - k0);
    for (std::size_t k = k0; k < k1; ++k) {
        const float a = 66.0f * static_cast<float>(k) - 165.0f;
        out.push_back({f.point(a, offset + 25.0f), f.point(a, offset - 15.0f)});
    }
    return out;
}

// ---- meshes, each in its building's own frame ---------------------------------------------

meshgen::MeshBuilder terminal_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 wall = srgb(0.86f, 0.85f, 0.82f);
    const glm::vec4 white = srgb(0.95f, 0.95f, 0.96f);
    box(m, {0.0f, 7.0f, 0.0f}, {150.0f, 7.0f, 15.0f}, wall);
    box(m, {0.0f, 14.4f, 0.0f}, {152.0f, 0.4f, 18.0f}, white);
    // Mullions on the runway face, every 12 m from -144 while short of the end wall.
    for (int i = 0; -144 + 12 * i < 150; ++i)
        box(m, {static_cast<float>(-144 + 12 * i), 6.995f, -15.3f}, {0.5f, 6.995f, 0.35f}, white);
    const std::vector<landmarks::SignLine> sign = landmarks::layout_sign_lines({"DORVEL INTERCONTINENTAL"}, 110.0f, 6.0f, 0.8f);
    landmarks::add_block_text(m, sign, {0.0f, 18.2f, -14.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.3f,
                              {srgb(0.1f, 0.3f, 0.75f)});
    box(m, {0.0f, 18.2f, -13.6f}, {57.0f, 3.6f, 0.2f}, white);
    return m;
}

meshgen::MeshBuilder glass_front_mesh() {
    meshgen::MeshBuilder m;
    box(m, {0.0f, 6.65f, -15.05f}, {149.0f, 5.6f, 0.1f}, glm::vec4{1.0f});
    return m;
}

eng::StandardMaterial glass_material() {
    eng::StandardMaterial g;
    g.base_color = srgb(0.25f, 0.4f, 0.5f);
    g.perceptual_roughness = 0.08f;
    g.metallic = 0.2f;
    g.reflectance = 0.7f;
    return g;
}

meshgen::MeshBuilder tower_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 wall = srgb(0.86f, 0.85f, 0.82f);
    cylinder(m, {0.0f, 14.0f, 0.0f}, 3.2f, 2.4f, 14.0f, 16, wall, wall, true);
    cylinder(m, {0.0f, 27.6f, 0.0f}, 4.4f, 4.4f, 0.3f, 8, wall, wall, true);
    cylinder(m, {0.0f, 30.0f, 0.0f}, 4.2f, 5.6f, 2.2f, 8, srgb(0.2f, 0.32f, 0.42f), srgb(0.25f, 0.4f, 0.5f), false);
    cylinder(m, {0.0f, 32.4f, 0.0f}, 6.0f, 6.0f, 0.3f, 8, wall, wall, true);
    const glm::vec4 mast = srgb(0.3f, 0.3f, 0.3f);
    cylinder(m, {0.0f, 33.4f, 0.0f}, 0.25f, 0.25f, 1.0f, 6, mast, mast, false);
    return m;
}

meshgen::MeshBuilder radar_mesh() {
    meshgen::MeshBuilder m;
    box(m, glm::vec3{0.0f}, {2.4f, 0.5f, 0.12f}, srgb(0.9f, 0.9f, 0.92f));
    return m;
}

meshgen::MeshBuilder hangar_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 metal = srgb(0.62f, 0.66f, 0.70f);
    // The vault: ten flat boxes on the chords of a half ellipse 48 m across and 16 m high.
    auto rim = [](int i) {
        const float a = static_cast<float>(i) * kPi / 10.0f;
        return glm::vec2{24.0f * std::cos(a), 16.0f * std::sin(a)};
    };
    for (int i = 0; i < 10; ++i) {
        const glm::vec2 a = rim(i), b = rim(i + 1);
        const glm::vec2 mid = 0.5f * (a + b);
        const glm::vec2 run = b - a;
        box(m, {mid.x, mid.y, 0.0f}, {0.5f * glm::length(run) + 0.1f, 0.25f, 20.0f}, metal,
            about_z(std::atan2(run.y, run.x)));
    }
    box(m, {0.0f, 7.0f, 19.78f}, {24.0f, 7.0f, 0.2f}, glm::vec4{glm::vec3{metal} * 0.8f, 1.0f});
    const std::vector<landmarks::SignLine> sign = landmarks::layout_sign_lines({"HANGAR 2 (THE GOOD ONE)"}, 30.0f, 2.0f, 0.3f);
    landmarks::add_block_text(m, sign, {0.0f, 13.0f, -20.5f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.1f,
                              {srgb(0.95f, 0.95f, 0.95f)});
    return m;
}

std::vector<eng::ColliderPart> terminal_collider() { return {part({0.0f, 7.0f, 0.0f}, {300.0f, 14.0f, 30.0f})}; }

std::vector<eng::ColliderPart> hangar_collider() {
    return {part({-23.5f, 8.0f, 0.0f}, {1.0f, 16.0f, 40.0f}), part({23.5f, 8.0f, 0.0f}, {1.0f, 16.0f, 40.0f}),
            part({0.0f, 16.0f, 0.0f}, {48.0f, 1.0f, 40.0f}), part({0.0f, 7.0f, 19.8f}, {48.0f, 14.0f, 0.4f})};
}

}  // namespace airports
