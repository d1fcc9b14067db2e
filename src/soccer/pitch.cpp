// The pitch: white lines on the apron, two netted goals and a ball the size of a shed.
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "soccer/match.h"

namespace soccer {
namespace {

constexpr float kLineLift = 0.06f;
constexpr float kMarkedHalfWidth = 17.0f;
constexpr float kBoxDepth = 10.0f, kBoxHalfWidth = 11.0f, kCircle = 11.0f;
constexpr float kGoalDepth = 56.2f, kGoalHalfWidth = 7.5f, kGoalHeight = 6.0f;
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace

void frame_pitch(Soccer& soccer, const worldgen::Footprint& site) {
    const glm::vec2 a = site.axis;
    const float len = glm::length(a);
    const float inv = 1.0f / len;
    const glm::vec2 n = std::isfinite(inv) && inv > 0.0f ? a * inv : glm::vec2(1.0f, 0.0f);
    // Measured with the axis as stored, so a zero axis leaves the spot on the footprint's centre.
    const float t = 0.5f * site.length - kHalfLength - 25.0f;
    soccer.centre = {site.centre.x + a.x * t, site.level, site.centre.y + a.y * t};
    soccer.axis = {n.x, 0.0f, n.y};
    soccer.side = {-n.y, 0.0f, n.x};
    soccer.arena = soccer.centre;
}

bool in_goal(const Soccer& soccer, glm::vec3 ball) {
    const glm::vec3 r = ball - soccer.centre;
    return std::abs(glm::dot(r, soccer.axis)) > kGoalDepth && std::abs(glm::dot(r, soccer.side)) < kGoalHalfWidth &&
           ball.y - soccer.centre.y < kGoalHeight;
}

meshgen::MeshBuilder lines_mesh(const Soccer& s) {
    meshgen::MeshBuilder b;
    const glm::vec4 white{1.0f};
    const auto at = [&](float u, float v) {
        return s.centre + u * s.axis + v * s.side + glm::vec3(0.0f, kLineLift, 0.0f);
    };
    const auto line = [&](glm::vec3 from, glm::vec3 to) {
        const glm::vec3 d = glm::normalize(to - from);
        const glm::vec3 n = 0.2f * glm::vec3(-d.z, 0.0f, d.x);
        meshgen::add_quad(b, from + n, to + n, to - n, from - n, white);
    };
    line(at(0.0f, -kMarkedHalfWidth), at(0.0f, kMarkedHalfWidth));
    for (float e : {-1.0f, 1.0f}) {
        const float goal = e * kHalfLength, front = e * (kHalfLength - kBoxDepth);
        line(at(goal, -kMarkedHalfWidth), at(goal, kMarkedHalfWidth));
        line(at(goal, -kBoxHalfWidth), at(front, -kBoxHalfWidth));
        line(at(goal, kBoxHalfWidth), at(front, kBoxHalfWidth));
        line(at(front, -kBoxHalfWidth), at(front, kBoxHalfWidth));
    }
    for (int i = 0; i < 40; ++i) {
        const float a0 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 40.0f;
        const float a1 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i + 1) / 40.0f;
        line(at(kCircle * std::cos(a0), kCircle * std::sin(a0)), at(kCircle * std::cos(a1), kCircle * std::sin(a1)));
    }
    return b;
}

meshgen::MeshBuilder goal_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 post = lin(0.98f, 0.98f, 0.98f), net = lin(0.8f, 0.82f, 0.86f);
    for (float x : {-7.5f, 7.5f}) meshgen::add_cylinder(b, {x, 3.0f, 0.0f}, kLevel, 0.3f, 0.3f, 3.0f, 10, post, post, true);
    meshgen::add_cylinder(b, {0.0f, 6.0f, 0.0f}, glm::quat(0.7071f, 0.0f, 0.0f, 0.7071f), 0.3f, 0.3f, 7.8f, 10, post,
                          post, false);
    const auto box = [&](glm::vec3 c, glm::vec3 h) { meshgen::add_box(b, c, h, kLevel, net, 1.0f); };
    for (float x = -7.5f; x <= 7.51f; x += 1.0f) {
        box({x, 3.0f, 6.0f}, {0.035f, 3.0f, 0.035f});
        box({x, 6.0f, 3.0f}, {0.035f, 0.028f, 3.0f});
    }
    for (float y = 0.5f; y <= 6.01f; y += 1.0f) {
        box({0.0f, y, 6.0f}, {7.5f, 0.035f, 0.028f});
        for (float x : {-7.5f, 7.5f}) box({x, y, 3.0f}, {0.028f, 0.035f, 3.0f});
    }
    for (float z = 1.0f; z < 5.5f; z += 1.0f) {
        for (float x : {-7.5f, 7.5f}) box({x, 3.0f, z}, {0.035f, 3.0f, 0.035f});
        box({0.0f, 6.0f, z}, {7.5f, 0.035f, 0.035f});
    }
    return b;
}

meshgen::MeshBuilder ball_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 white = lin(0.97f, 0.97f, 0.97f), patch = lin(0.05f, 0.05f, 0.06f);
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), glm::vec3(1.0f), 16, 24, white, white, 0.0f, 0);
    constexpr float phi = 1.618034f;
    const glm::vec3 corners[12] = {{-1, phi, 0}, {1, phi, 0},  {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi},
                                   {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1},  {phi, 0, 1},  {-phi, 0, -1}, {-phi, 0, 1}};
    for (glm::vec3 c : corners) {
        const glm::vec3 d = glm::normalize(c);
        const glm::vec3 axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), d);
        const glm::quat turn = glm::normalize(glm::quat(1.0f + d.y, axis.x, axis.y, axis.z));
        meshgen::add_cylinder(b, 0.985f * d, turn, 0.3f, 0.3f, 0.03f, 5, patch, patch, true);
    }
    return b;
}

}  // namespace soccer
