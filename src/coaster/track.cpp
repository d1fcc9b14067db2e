// The circuit: thirty control points made a smooth closed curve, walked every half metre,
// given a twist-free frame whose leftover twist is spread round the lap, then dressed.
#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "coaster/coaster.h"
#include "engine/numeric.h"
#include "engine/render.h"

namespace coaster {
namespace {

constexpr float kSpacing = 0.5f;
constexpr int kCurveSteps = 60;

// Local metres: x along the station straight, y up from the site base, z to the side.
constexpr std::array<glm::vec3, 30> kControl{{
    {0.0f, 1.5f, 0.0f},   {10.0f, 1.5f, 0.0f}, {18.0f, 5.0f, 0.0f},  {27.0f, 16.0f, 0.0f}, {33.0f, 22.0f, 0.0f},
    {38.0f, 22.5f, 0.0f}, {44.0f, 13.0f, 0.0f}, {49.0f, 3.5f, 0.0f}, {55.0f, 2.5f, 0.3f},  {61.5f, 4.5f, 0.9f},
    {64.5f, 10.0f, 1.5f}, {62.0f, 15.6f, 2.1f}, {56.0f, 17.5f, 2.6f}, {50.5f, 14.5f, 3.1f}, {50.0f, 8.5f, 3.6f},
    {54.0f, 3.6f, 4.2f},  {61.0f, 2.8f, 5.0f},  {70.0f, 3.5f, 7.0f},  {77.0f, 6.0f, 14.0f}, {76.0f, 8.0f, 24.0f},
    {66.0f, 8.5f, 29.0f}, {54.0f, 4.0f, 29.0f}, {44.0f, 10.5f, 29.0f}, {34.0f, 3.5f, 29.0f}, {24.0f, 8.0f, 29.0f},
    {14.0f, 3.0f, 29.0f}, {3.0f, 3.0f, 27.0f},  {-7.0f, 2.5f, 19.0f}, {-9.0f, 1.8f, 8.0f},  {-5.0f, 1.5f, 1.0f},
}};

const glm::vec4 kRail = eng::srgb_to_linear(glm::vec4(0.85f, 0.85f, 0.9f, 1.0f));
const glm::vec4 kSpine = eng::srgb_to_linear(glm::vec4(0.2f, 0.45f, 0.85f, 1.0f));
const glm::vec4 kTie = eng::srgb_to_linear(glm::vec4(0.35f, 0.35f, 0.4f, 1.0f));
const glm::vec4 kColumn = eng::srgb_to_linear(glm::vec4(0.95f, 0.35f, 0.2f, 1.0f));

glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float l = glm::length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : fallback;
}

std::vector<glm::vec3> curve() {
    std::vector<glm::vec3> out;
    out.reserve(kControl.size() * kCurveSteps);
    const std::size_t n = kControl.size();
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 p0 = kControl[(i + n - 1) % n], p1 = kControl[i], p2 = kControl[(i + 1) % n],
                        p3 = kControl[(i + 2) % n];
        for (int k = 0; k < kCurveSteps; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(kCurveSteps);
            out.push_back(0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * (t * t) +
                                  (3.0f * p1 - p0 - 3.0f * p2 + p3) * (t * t * t)));
        }
    }
    return out;
}

// A point every half metre of the closed polyline, the leftover carried from one segment to
// the next; the last one, which nearly meets the first, is dropped.
std::vector<glm::vec3> resample(const std::vector<glm::vec3>& q) {
    std::vector<glm::vec3> out{q.front()};
    float need = kSpacing;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const glm::vec3 a = q[i], b = q[(i + 1) % q.size()];
        const float seg = glm::length(b - a);
        float at = 0.0f;
        while (seg - at >= need) {
            at += need;
            out.push_back(a + (b - a) * (at / seg));
            need = kSpacing;
        }
        need -= seg - at;
    }
    out.pop_back();
    return out;
}

// Double reflection keeps the frame from twisting along the way.
std::vector<glm::vec3> frame_ups(const std::vector<glm::vec3>& p, const std::vector<glm::vec3>& t) {
    const std::size_t n = p.size();
    std::vector<glm::vec3> u(n, glm::vec3(0.0f, 1.0f, 0.0f));
    for (std::size_t i = 1; i < n; ++i) {
        const glm::vec3 w1 = p[i] - p[i - 1];
        const float c1 = std::max(glm::dot(w1, w1), 1e-6f);
        glm::vec3 r = u[i - 1] - (2.0f / c1) * glm::dot(w1, u[i - 1]) * w1;
        const glm::vec3 tr = t[i - 1] - (2.0f / c1) * glm::dot(w1, t[i - 1]) * w1;
        const glm::vec3 w2 = t[i] - tr;
        const float c2 = glm::dot(w2, w2);
        if (c2 >= 1e-9f) r = r - (2.0f / c2) * glm::dot(w2, r) * w2;
        u[i] = unit_or(r - glm::dot(r, t[i]) * t[i], glm::vec3(0.0f, 1.0f, 0.0f));
    }
    // What twist is left between the last frame and the first is spread over the lap.
    const glm::vec3 y{0.0f, 1.0f, 0.0f};
    const glm::vec3 a = unit_or(u[n - 1] - glm::dot(u[n - 1], t[0]) * t[0], y);
    float phi = std::acos(std::clamp(glm::dot(a, y), -1.0f, 1.0f));
    if (glm::dot(t[0], glm::cross(a, y)) < 0.0f) phi = -phi;
    for (std::size_t k = 0; k < n; ++k) {
        const float angle = static_cast<float>(k) * phi / static_cast<float>(n);
        u[k] = glm::angleAxis(angle, t[k]) * u[k];
    }
    return u;
}

// Turns +Z onto the unit direction `d`.
glm::quat z_onto(glm::vec3 d) {
    if (d.z > 1.0f - 1e-6f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (d.z < -1.0f + 1e-6f) return glm::angleAxis(glm::pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 axis = glm::normalize(glm::cross(glm::vec3(0.0f, 0.0f, 1.0f), d));
    return glm::angleAxis(std::acos(std::clamp(d.z, -1.0f, 1.0f)), axis);
}

void add_beam(meshgen::MeshBuilder& b, glm::vec3 from, glm::vec3 to, glm::vec3 centre, float half,
              glm::vec4 colour) {
    const float l = glm::length(to - from);
    const glm::vec3 d = unit_or(to - from, glm::vec3(0.0f, 0.0f, 1.0f));
    meshgen::add_box(b, centre, {half, half, l * 0.5f + 0.02f}, z_onto(d), colour, 1.0f);
}

}  // namespace

std::vector<glm::vec3> track_tangents(const std::vector<glm::vec3>& points) {
    const std::size_t n = points.size();
    std::vector<glm::vec3> t(n, glm::vec3(1.0f, 0.0f, 0.0f));
    for (std::size_t i = 0; i < n; ++i)
        t[i] = unit_or(points[(i + 1) % n] - points[(i + n - 1) % n], glm::vec3(1.0f, 0.0f, 0.0f));
    return t;
}

Track build_track(glm::vec3 origin, glm::quat rotation) {
    Track track;
    track.points = resample(curve());
    track.tangents = track_tangents(track.points);
    track.ups = frame_ups(track.points, track.tangents);
    track.length = kSpacing * static_cast<float>(track.points.size());
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        track.points[i] = origin + rotation * track.points[i];
        track.tangents[i] = rotation * track.tangents[i];
        track.ups[i] = rotation * track.ups[i];
    }
    track.base_height = origin.y;
    track.boarding_spot = origin + rotation * glm::vec3(5.0f, 0.0f, -2.2f);
    return track;
}

TrackPose sample_track(const Track& track, float d) {
    const std::size_t n = track.points.size();
    if (n == 0) return {};
    float r = std::fmod(d, track.length);
    if (r < 0.0f) r += std::abs(track.length);
    const float s = 2.0f * r;
    const float whole = std::floor(s);
    // 2d can round up to N itself: that is sample 0 again.
    const std::size_t i = eng::saturating_cast<std::size_t>(whole) % n;
    const std::size_t j = (i + 1) % n;
    const float f = s - whole;
    TrackPose pose;
    pose.position = glm::mix(track.points[i], track.points[j], f);
    pose.tangent = unit_or(glm::mix(track.tangents[i], track.tangents[j], f), track.tangents[i]);
    pose.up = unit_or(glm::mix(track.ups[i], track.ups[j], f), track.ups[i]);
    return pose;
}

glm::quat track_rotation(glm::vec3 t, glm::vec3 u) {
    const glm::vec3 back = -unit_or(t, glm::vec3(0.0f, 0.0f, -1.0f));
    glm::vec3 up = u - glm::dot(u, back) * back;
    up = unit_or(up, std::abs(back.y) < 0.99f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f));
    if (std::abs(glm::dot(up, back)) > 1e-3f) up = glm::normalize(up - glm::dot(up, back) * back);
    const glm::vec3 right = glm::cross(up, back);
    return glm::normalize(glm::quat_cast(glm::mat3(right, up, back)));
}

std::vector<std::size_t> support_columns(const Track& track, const GroundHeight& ground) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < track.points.size(); i += 8) {
        const glm::vec3 p = track.points[i];
        if (p.y - ground(p.x, p.z) > 1.8f && track.ups[i].y > 0.3f) out.push_back(i);
    }
    return out;
}

meshgen::MeshBuilder build_track_mesh(const Track& track, const GroundHeight& ground) {
    meshgen::MeshBuilder b;
    const std::size_t n = track.points.size();
    const std::vector<std::size_t> columns = support_columns(track, ground);
    // Room for it all at once: a circuit is tens of thousands of vertices, which grown step by
    // step are copied again and again, and finished with spare room are copied once more.
    meshgen::MeshBuilder column;
    meshgen::add_cylinder(column, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 0.14f, 0.14f, 1.0f, 8, kColumn,
                          kColumn, false);
    const std::size_t boxes = 3 * n + (n + 2) / 3;
    const std::size_t vertices = 24 * boxes + columns.size() * column.positions.size();
    b.positions.reserve(vertices);
    b.normals.reserve(vertices);
    b.colours.reserve(vertices);
    b.indices.reserve(36 * boxes + columns.size() * column.indices.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const glm::vec3 pi = track.points[i], pj = track.points[j];
        const glm::vec3 ti = track.tangents[i], ui = track.ups[i];
        const glm::vec3 si = unit_or(glm::cross(ti, ui), glm::vec3(1.0f, 0.0f, 0.0f));
        const glm::vec3 sj = unit_or(glm::cross(track.tangents[j], track.ups[j]), si);
        for (const float o : {-0.55f, 0.55f}) {
            const glm::vec3 a = pi + o * si, c = pj + o * sj;
            add_beam(b, a, c, (a + c) * 0.5f, 0.05f, kRail);
        }
        add_beam(b, pi, pj, (pi + pj) * 0.5f - 0.25f * ui, 0.09f, kSpine);
        if (i % 3 == 0) {
            // x along the side, y up the frame, z along the track (a tie is the same either way round).
            const glm::quat turn = glm::normalize(glm::quat_cast(glm::mat3(glm::cross(ui, ti), ui, ti)));
            meshgen::add_box(b, pi - 0.08f * ui, {0.62f, 0.04f, 0.07f}, turn, kTie, 1.0f);
        }
    }
    for (const std::size_t i : columns) {
        const glm::vec3 p = track.points[i], u = track.ups[i];
        const float g = ground(p.x, p.z);
        const float h = ((p.y - 0.3f * u.y) - g) * 0.5f;
        meshgen::add_cylinder(b, {p.x - 0.3f * u.x, g + h, p.z - 0.3f * u.z}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                              0.14f, 0.14f, h, 8, kColumn, kColumn, false);
    }
    return b;
}

}  // namespace coaster
