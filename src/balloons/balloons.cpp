#include "balloons/balloons.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/render.h"

namespace balloons {
namespace {

constexpr std::array<glm::vec4, 6> kPalette = {
    glm::vec4(1.0f, 0.30f, 0.35f, 1.0f), glm::vec4(1.0f, 0.80f, 0.20f, 1.0f), glm::vec4(0.30f, 0.70f, 1.0f, 1.0f),
    glm::vec4(0.45f, 0.90f, 0.45f, 1.0f), glm::vec4(0.80f, 0.45f, 1.0f, 1.0f), glm::vec4(1.0f, 0.55f, 0.20f, 1.0f)};

constexpr std::array<std::string_view, 6> kRemarks = {
    "IS THAT COW FLYING?!",
    "Nature is healing.",
    "I've seen weirder. Not today, though.",
    "MOOOOM! A FLYING COW!",
    "Somebody call the farmer. Or the space people.",
    "*takes a photo*",
};

constexpr float kLift = 4.2f;
constexpr float kTopSpeed = 3.5f;

}  // namespace

std::size_t colour_of(std::uint32_t count) { return count % kPalette.size(); }

glm::vec3 balloon_offset(std::uint32_t n) {
    const float up = 3.0f + 0.35f * float(n % 3);
    if (n == 0) return {0.0f, up, 0.0f};
    const float a = float(n) * 2.4f;
    return {0.55f * std::cos(a), up, 0.55f * std::sin(a)};
}

float inflate_scale(float age) {
    const float s = std::min(3.0f * age, 1.0f) - 1.0f;
    return 1.0f + 2.70158f * s * s * s + 1.70158f * s * s;
}

float lift_step(std::uint32_t n, float gravity_scale, float vy, float dt) {
    if (!(vy < kTopSpeed)) return 0.0f;
    return float(n) * kLift * gravity_scale * dt;
}

bool pops(float age, float height_over_ground) { return age >= 40.0f || height_over_ground > 140.0f; }

std::string_view remark_line(std::uint32_t counter) { return kRemarks[counter % kRemarks.size()]; }

meshgen::MeshBuilder build_balloon_mesh(std::size_t colour) {
    const glm::vec4 c = eng::srgb_to_linear(kPalette[colour % kPalette.size()]);
    const glm::vec4 under{c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, c.a};
    meshgen::MeshBuilder m;
    meshgen::add_ellipsoid(m, glm::vec3(0.0f), {0.42f, 0.52f, 0.42f}, 10, 16, c, under, 0.0f, 0);
    const glm::quat flipped = glm::angleAxis(3.14159265f, glm::vec3(1.0f, 0.0f, 0.0f));
    meshgen::add_cone(m, {0.0f, -0.49f, 0.0f}, flipped, 0.07f, 0.1f, 8, c, c);
    return m;
}

meshgen::MeshBuilder build_string_mesh() {
    const glm::vec4 white = eng::srgb_to_linear(glm::vec4(0.9f, 0.9f, 0.9f, 1.0f));
    meshgen::MeshBuilder m;
    meshgen::add_cylinder(m, {0.0f, 0.5f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 0.012f, 0.012f, 0.5f, 5, white,
                          white, false);
    return m;
}

}  // namespace balloons
