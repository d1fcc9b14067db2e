// The island's sky: the constellation table, the finder, the view's rules and the projection of stars.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/render.h"
#include "stargazing/stargazing.h"
#include "worldgen/layout.h"

namespace stargazing {
namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace

const std::array<Constellation, kConstellations> CONSTELLATIONS{{
    {"THE GREAT COW",
     {{-6, 0}, {-2, 1}, {3, 1}, {6, 0}, {-5, -4}, {5, -4}, {8, 2.5f}, {9, 0.5f}},
     {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {3, 5}, {3, 6}, {6, 7}, {7, 3}},
     30,
     40},
    {"THE LITTLE GNOME",
     {{0, 5}, {-1.5f, 2}, {1.5f, 2}, {-2, -1}, {2, -1}, {0, -2.5f}},
     {{0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 5}},
     95,
     55},
    {"THE TRAFFIC CONE",
     {{0, 5}, {-1.5f, 1}, {1.5f, 1}, {-3, -3}, {3, -3}},
     {{0, 1}, {0, 2}, {1, 3}, {2, 4}, {3, 4}, {1, 2}},
     150,
     30},
    {"THE TRACTOR",
     {{-5, -2}, {-1, -2}, {4, -2.5f}, {-4, 1}, {0, 2}, {2, 2}, {5, 0}},
     {{0, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 2}, {2, 1}, {1, 0}},
     200,
     45},
    {"THE TOASTER",
     {{-3, -2}, {3, -2}, {3, 2}, {-3, 2}, {-1, 3.5f}, {1, 3.5f}},
     {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 3}, {5, 2}},
     250,
     25},
    {"THE WINDMILL",
     {{0, 0}, {0, 5}, {5, 0}, {0, -5}, {-5, 0}, {0, -8}},
     {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {3, 5}},
     300,
     50},
    {"THE TOP HAT",
     {{-4, -1}, {4, -1}, {-2.5f, -1}, {2.5f, -1}, {-2.5f, 4}, {2.5f, 4}},
     {{0, 1}, {2, 4}, {4, 5}, {5, 3}},
     345,
     35},
    {"THE SLIGHTLY BENT FORK",
     {{0, -5}, {0, 0}, {-2, 3}, {0, 3.5f}, {2, 3}, {-2, 1.5f}},
     {{0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}},
     120,
     75},
}};

glm::vec3 sky_direction(float heading, float elevation) {
    const float h = heading * kDeg, e = elevation * kDeg;
    return {std::sin(h) * std::cos(e), std::sin(e), -std::cos(h) * std::cos(e)};
}

glm::vec3 star_direction(const Constellation& c, std::size_t star) {
    const glm::vec2 o = c.stars[star];
    // Near the zenith a degree of heading is short: spread the figure, but only so far.
    const float spread = std::max(std::cos(c.elevation * kDeg), 0.3f);
    return sky_direction(c.heading + o.x / spread, c.elevation + o.y);
}

bool dark_enough(float sun_y) { return sun_y <= -0.02f; }

std::pair<std::size_t, float> nearest_constellation(glm::vec3 view) {
    std::size_t best = 0;
    float best_angle = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < kConstellations; ++i) {
        const glm::vec3 c = sky_direction(CONSTELLATIONS[i].heading, CONSTELLATIONS[i].elevation);
        const float angle = std::acos(std::clamp(glm::dot(view, c), -1.0f, 1.0f)) / kDeg;
        // Float noise must not break a tie between two equally near figures.
        if (angle < best_angle - 1e-4f) {
            best = i;
            best_angle = angle;
        }
    }
    return {best, best_angle};
}

std::optional<std::size_t> step_finder(Telescope& t, std::uint32_t& found_bits, float real_dt) {
    const auto [near, angle] = nearest_constellation(sky_direction(t.yaw, t.pitch));
    if (!(angle < kFinder) || (found_bits >> near & 1u) != 0) {
        t.locked.reset();
        return std::nullopt;
    }
    if (t.locked == near) {
        t.held_for += std::min(real_dt, 0.05f);
        if (t.held_for > kHold) {
            t.locked.reset();
            found_bits |= 1u << near;
            return near;
        }
        return std::nullopt;
    }
    t.locked = near;
    t.held_for = 0.0f;
    return std::nullopt;
}

void LookOutput::clear() {
    fov.reset();
    release_view = false;
    pose.reset();
    hold_punch = false;
    took_g = false;
    notices.clear();
    stamps.clear();
    sounds.clear();
    earnings.clear();
}

void step_telescope(Telescope& t, std::uint32_t& found_bits, const LookInput& in, LookOutput& out) {
    if (!t.site) return;
    if (!t.looking) {
        if (!in.toggle || !in.present || !(glm::length(in.at - *t.site) <= kReach)) return;
        out.took_g = true;
        if (!dark_enough(in.sun_y)) {
            out.notices.push_back(
                {"IT'S DAYTIME. THE STARS ARE STILL UP THERE, BUT SO IS THE SUN. COME BACK AT NIGHT.", 1});
            return;
        }
        t.looking = true;
        t.yaw = 0.0f;
        t.pitch = 35.0f;
        t.locked.reset();
        if (!t.saved_fov) t.saved_fov = in.fov;
        out.fov = kViewFov;
        out.sounds.push_back({std::nullopt, 1.0f, 0.7f, common::Sfx::Click});
        out.notices.push_back({"The telescope: move the mouse to look about. Hold a constellation in the middle to "
                               "find it. G to step back.",
                               2});
        return;
    }
    if (in.toggle || in.escape || !in.present || glm::length(in.at - *t.site) > kLeave) {
        out.took_g = in.toggle;
        t.looking = false;
        out.release_view = true;
        out.fov = t.saved_fov;
        t.saved_fov.reset();
        return;
    }
    t.yaw = std::fmod(t.yaw + 0.06f * in.mouse.x, 360.0f);
    if (t.yaw < 0.0f) t.yaw += 360.0f;
    if (t.yaw >= 360.0f) t.yaw = 0.0f;
    t.pitch = std::clamp(t.pitch - 0.06f * in.mouse.y, 5.0f, 88.0f);
    out.hold_punch = true;
    const glm::vec3 eye = *t.site + glm::vec3(0.0f, 1.7f, 0.0f);
    out.pose = std::pair{eye, eye + 100.0f * sky_direction(t.yaw, t.pitch)};
    const std::optional<std::size_t> found = step_finder(t, found_bits, in.real_dt);
    if (!found) return;
    const int n = std::popcount(found_bits);
    out.stamps.push_back({fmt::format("{}! ({}/{})", CONSTELLATIONS[*found].name, n, kConstellations),
                          {0.75f, 0.85f, 1.0f, 1.0f}});
    out.sounds.push_back({std::nullopt, 1.0f, 1.3f, common::Sfx::PianoChord});
    out.earnings.push_back({"A CONSTELLATION", std::nullopt, 60, false});
    if (n == static_cast<int>(kConstellations))
        out.notices.push_back({"EVERY CONSTELLATION IN THE ISLAND'S SKY. THE COW IS PROUD OF YOU.", 0});
}

void project_stars(const Constellation& c, glm::vec3 camera, glm::vec3 forward, const Projector& project,
                   std::vector<std::optional<glm::vec2>>& out) {
    out.clear();
    for (std::size_t k = 0; k < c.stars.size(); ++k) {
        const glm::vec3 d = star_direction(c, k);
        out.push_back(glm::dot(d, forward) <= 0.2f ? std::nullopt : project(camera + 1000.0f * d));
    }
}

void figure_lines(const Constellation& c, std::span<const std::optional<glm::vec2>> points,
                  std::vector<LinePiece>& out) {
    out.clear();
    for (const auto& [a, b] : c.lines) {
        if (a >= points.size() || b >= points.size() || !points[a] || !points[b]) continue;
        const glm::vec2 pa = *points[a], pb = *points[b];
        const glm::vec2 mid = 0.5f * (pa + pb);
        const float length = glm::length(pb - pa);
        out.push_back({{mid.x - 0.5f * length, mid.y - 1.0f}, length, std::atan2(pb.y - pa.y, pb.x - pa.x)});
    }
}

meshgen::MeshBuilder telescope_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 wood = lin(0.45f, 0.3f, 0.18f), brass = lin(0.85f, 0.65f, 0.25f), dark = lin(0.12f, 0.12f, 0.15f);
    const glm::vec3 apex{0.0f, 1.15f, 0.0f};
    for (float deg : {0.0f, 120.0f, 240.0f}) {
        const glm::vec3 foot{0.45f * std::cos(deg * kDeg), 0.0f, 0.45f * std::sin(deg * kDeg)};
        const glm::vec3 leg = apex - foot;
        const float len = glm::length(leg);
        const glm::quat turn(glm::vec3(0.0f, 1.0f, 0.0f), leg / len);  // the shortest arc
        meshgen::add_box(m, 0.5f * (foot + apex), {0.025f, 0.5f * len, 0.025f}, turn, wood, 1.0f);
    }
    const glm::quat tilt = glm::angleAxis(0.7f, glm::vec3(1.0f, 0.0f, 0.0f));
    meshgen::add_cylinder(m, {0.0f, 1.35f, 0.1f}, tilt, 0.09f, 0.09f, 0.55f, 12, brass, brass, true);
    meshgen::add_cylinder(m, {0.0f, 0.891f, -0.2865f}, tilt, 0.04f, 0.04f, 0.1f, 8, dark, dark, true);
    meshgen::add_cylinder(m, {0.0f, 1.7936f, 0.4736f}, tilt, 0.11f, 0.11f, 0.04f, 12, dark, dark, true);
    return m;
}

glm::vec3 telescope_site(const worldgen::IslandLayout& layout, const worldgen::Town& town) {
    const float c = std::cos(town.angle), s = std::sin(town.angle);
    const float x = town.centre.x + 34.0f * c - 13.5f * s;
    const float z = town.centre.y + 34.0f * s + 13.5f * c;
    return {x, worldgen::height_at(layout, x, z), z};
}

}  // namespace stargazing
