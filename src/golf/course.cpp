// The course: its frame, where it goes, and the deck, lanes, obstacles and sign it is built of.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "golf/golf.h"
#include "landmarks/landmarks.h"

namespace golf {
namespace {

constexpr std::size_t kTownsTried = 4;
constexpr int kAttempts = 140;
constexpr float kMinGround = 1.5f;
constexpr float kMaxSpread = 2.5f;
constexpr float kDeckLift = 0.35f;
const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

const glm::vec4 kWood = lin(0.42f, 0.29f, 0.17f);
const glm::vec4 kRail = lin(0.95f, 0.95f, 0.92f);
const glm::vec4 kFelt = lin(0.18f, 0.62f, 0.28f);
const glm::vec4 kWhite = lin(1.0f, 1.0f, 1.0f);
const glm::vec4 kMillRed = lin(0.78f, 0.2f, 0.15f);
const glm::vec4 kCowWhite = lin(0.97f, 0.97f, 0.97f);
const glm::vec4 kRampBlue = lin(0.25f, 0.55f, 0.85f);

// Hole 5's ramp, tilted 10.62 degrees about +x to rise towards the cup.
const glm::quat kRampTilt{0.9957088f, -0.092541374f, 0.0f, 0.0f};
constexpr std::array<glm::vec2, 3> kBumpers{glm::vec2{-0.45f, -1.5f}, glm::vec2{0.4f, 0.2f}, glm::vec2{-0.3f, 2.0f}};

void box(meshgen::MeshBuilder& b, glm::vec3 c, glm::vec3 h, glm::vec4 colour, glm::quat r = kLevel) {
    meshgen::add_box(b, c, h, r, colour, 1.0f);
}

void disc(meshgen::MeshBuilder& b, glm::vec3 c, float radius, float half_height, std::uint32_t segments,
          glm::vec4 colour, bool caps = true) {
    meshgen::add_cylinder(b, c, kLevel, radius, radius, half_height, segments, colour, colour, caps);
}

// What every collider list and mesh shares, per hole: rails and obstacles.
void hole_boxes(std::size_t i, std::vector<ColliderBox>& out) {
    const float x = lane_x(i), l = kLengths[i];
    for (float side : {-1.08f, 1.08f}) out.push_back({{x + side, 0.13f, 0.0f}, {0.08f, 0.13f, l / 2.0f + 0.16f}});
    for (float end : {-1.0f, 1.0f}) out.push_back({{x, 0.13f, end * (l / 2.0f + 0.08f)}, {1.0f, 0.13f, 0.08f}});
    switch (i) {
    case 1:
        out.push_back({{x - 0.68f, 0.6f, 0.0f}, {0.32f, 0.6f, 0.45f}});
        out.push_back({{x + 0.68f, 0.6f, 0.0f}, {0.32f, 0.6f, 0.45f}});
        out.push_back({{x, 1.0f, 0.0f}, {1.0f, 0.2f, 0.45f}});
        break;
    case 2: out.push_back({{x + 0.15f, 0.3f, 0.0f}, {0.65f, 0.3f, 0.05f}}); break;
    case 3:
        for (glm::vec2 p : kBumpers) out.push_back({{x + p.x, 0.2f, p.y}, {0.18f, 0.2f, 0.18f}, kLevel, true});
        break;
    case 4:
        out.push_back({{x, 0.11f, l / 2.0f - 3.3f}, {1.0f, 0.04f, 0.81394106f}, kRampTilt});
        out.push_back({{x, 0.15f, l / 2.0f - 1.25f}, {1.0f, 0.15f, 1.25f}});
        break;
    case 5:
        out.push_back({{x - 0.32f, 0.13f, -1.6f}, {0.68f, 0.13f, 0.08f}});
        out.push_back({{x + 0.32f, 0.13f, 1.6f}, {0.68f, 0.13f, 0.08f}});
        break;
    default: break;
    }
}

void add_obstacle_looks(meshgen::MeshBuilder& b, std::size_t i) {
    const float x = lane_x(i), l = kLengths[i];
    switch (i) {
    case 1:
        box(b, {x - 0.68f, 0.6f, 0.0f}, {0.32f, 0.6f, 0.45f}, kMillRed);
        box(b, {x + 0.68f, 0.6f, 0.0f}, {0.32f, 0.6f, 0.45f}, kMillRed);
        box(b, {x, 1.0f, 0.0f}, {1.0f, 0.2f, 0.45f}, kMillRed);
        meshgen::add_wedge(b, {x, 1.45f, 0.0f}, {1.05f, 0.25f, 0.5f}, kLevel, lin(0.3f, 0.2f, 0.15f));
        meshgen::add_cylinder(b, {x, 1.1f, -0.47f}, glm::angleAxis(std::numbers::pi_v<float> / 2.0f, glm::vec3(1, 0, 0)),
                              0.08f, 0.08f, 0.04f, 8, lin(0.2f, 0.2f, 0.2f), lin(0.2f, 0.2f, 0.2f), true);
        break;
    case 2: {
        const float cx = x + 0.15f;
        box(b, {cx, 0.42f, 0.0f}, {0.55f, 0.22f, 0.04f}, kCowWhite);
        box(b, {x - 0.47f, 0.55f, 0.0f}, {0.14f, 0.12f, 0.04f}, kCowWhite);
        box(b, {x - 0.57f, 0.5f, 0.0f}, {0.06f, 0.06f, 0.045f}, lin(1.0f, 0.6f, 0.7f));
        for (glm::vec2 s : {glm::vec2{-0.2f, 0.48f}, glm::vec2{0.25f, 0.38f}, glm::vec2{0.05f, 0.5f}})
            box(b, {cx + s.x, s.y, 0.0f}, {0.09f, 0.07f, 0.045f}, lin(0.08f, 0.08f, 0.08f));
        for (float dx : {-0.4f, -0.25f, 0.25f, 0.4f}) box(b, {cx + dx, 0.1f, 0.0f}, {0.035f, 0.1f, 0.035f}, kCowWhite);
        break;
    }
    case 3:
        for (glm::vec2 p : kBumpers) {
            disc(b, {x + p.x, 0.2f, p.y}, 0.18f, 0.2f, 12, lin(1.0f, 0.4f, 0.2f));
            disc(b, {x + p.x, 0.41f, p.y}, 0.19f, 0.015f, 12, lin(1.0f, 0.95f, 0.9f));
        }
        break;
    case 4:
        box(b, {x, 0.11f, l / 2.0f - 3.3f}, {1.0f, 0.04f, 0.81394106f}, kRampBlue, kRampTilt);
        box(b, {x, 0.15f, l / 2.0f - 1.25f}, {1.0f, 0.15f, 1.25f}, kRampBlue);
        box(b, {x, 0.306f, l / 2.0f - 1.25f}, {1.0f, 0.006f, 1.25f}, kFelt);
        break;
    case 5:
        box(b, {x - 0.32f, 0.13f, -1.6f}, {0.68f, 0.13f, 0.08f}, kRail);
        box(b, {x + 0.32f, 0.13f, 1.6f}, {0.68f, 0.13f, 0.08f}, kRail);
        break;
    default: break;
    }
}

}  // namespace

glm::vec3 to_world(const GolfCourse& course, glm::vec3 local) { return course.origin + course.rotation * local; }

glm::vec3 cup_position(const GolfCourse& course, std::size_t hole) {
    return to_world(course, {lane_x(hole), hole == 4 ? 0.3f : 0.0f, kLengths[hole] / 2.0f - 0.9f});
}

glm::vec3 tee_position(const GolfCourse& course, std::size_t hole) {
    return to_world(course, {lane_x(hole), kBallRadius, -kLengths[hole] / 2.0f + 0.8f});
}

bool ball_on_lane(const GolfCourse& course, std::size_t hole, glm::vec3 point) {
    const glm::vec3 l = glm::conjugate(course.rotation) * (point - course.origin);
    return std::abs(l.x - lane_x(hole)) < 1.3f && std::abs(l.z) < kLengths[hole] / 2.0f + 0.3f && l.y > -0.6f;
}

bool ground_fits(const attractions::GroundSpan& ground) {
    return ground.ok && ground.highest - ground.lowest <= kMaxSpread;
}

std::optional<CourseSite> find_course(const worldgen::IslandLayout& layout, const attractions::BoxFree& box_free) {
    // The island's own towns: the world copy lists the regions' after them.
    const std::size_t towns = layout.island_town_count > 0 ? std::min(layout.island_town_count, layout.towns.size())
                                                           : layout.towns.size();
    std::vector<std::size_t> order(towns);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Largest first, by the floats' total order.
        return std::strong_order(layout.towns[a].radius, layout.towns[b].radius) > 0;
    });
    attractions::SplitMix rng{layout.seed ^ kSeedSalt};
    std::array<glm::vec2, 35> samples{};
    for (std::size_t t = 0; t < std::min(order.size(), kTownsTried); ++t) {
        const worldgen::Town& town = layout.towns[order[t]];
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const float a = rng.uniform() * 2.0f * std::numbers::pi_v<float>;
            const float d = (rng.uniform() * 0.6f + 0.75f) * town.radius;
            const glm::vec2 c = town.centre + d * glm::vec2(std::cos(a), std::sin(a));
            const glm::vec2 away = c - town.centre;
            const float len = glm::length(away);
            const glm::vec2 u = len > 0.0f ? away / len : glm::vec2(0.0f, 1.0f);
            const float yaw = std::atan2(u.x, u.y);
            const glm::quat turn = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
            std::size_t n = 0;
            for (int i = -3; i <= 3; ++i)
                for (int j = -2; j <= 2; ++j) {
                    const glm::vec3 p = turn * glm::vec3(static_cast<float>(i) * 4.6f, 0.0f, static_cast<float>(j) * 4.6f);
                    samples[n++] = c + glm::vec2(p.x, p.z);
                }
            const attractions::GroundSpan g =
                attractions::sample_ground(layout, samples, attractions::kind_bit(worldgen::GroundKind::Road), kMinGround);
            if (!ground_fits(g)) continue;
            const float top = g.highest + kDeckLift;
            if (!box_free({14.5f, 2.0f, 9.5f}, {c.x, top + 2.0f, c.y}, turn)) continue;
            CourseSite site;
            site.course.rotation = turn;
            site.course.origin = {c.x, top, c.y};
            site.course.sign = to_world(site.course, kSignBase);
            site.lowest = g.lowest;
            return site;
        }
    }
    return std::nullopt;
}

std::vector<ColliderBox> course_colliders(float skirt) {
    std::vector<ColliderBox> out;
    out.push_back({{0.0f, -skirt / 2.0f, 0.0f}, {13.5f, skirt / 2.0f, 8.5f}});
    for (std::size_t i = 0; i < kHoles; ++i) hole_boxes(i, out);
    return out;
}

meshgen::MeshBuilder course_mesh(float skirt) {
    meshgen::MeshBuilder b;
    box(b, {0.0f, -skirt / 2.0f - 0.006f, 0.0f}, {13.5f, skirt / 2.0f, 8.5f}, kWood);
    for (int k = 0; k <= 16; ++k)
        box(b, {0.0f, -0.003f, static_cast<float>(k - 8)}, {13.5f, 0.003f, 0.47f},
            k % 2 == 0 ? lin(0.62f, 0.45f, 0.28f) : lin(0.66f, 0.49f, 0.31f));
    for (std::size_t i = 0; i < kHoles; ++i) {
        const float x = lane_x(i), l = kLengths[i];
        const float c = i == 4 ? 0.3f : 0.0f;
        const float cup_z = l / 2.0f - 0.9f;
        box(b, {x, 0.004f, 0.0f}, {0.998f, 0.004f, l / 2.0f}, kFelt);
        std::vector<ColliderBox> rails;
        hole_boxes(i, rails);
        for (std::size_t r = 0; r < 4; ++r) box(b, rails[r].centre, rails[r].half, kRail);
        disc(b, {x, 0.009f, -l / 2.0f + 0.8f}, 0.12f, 0.004f, 10, kWhite);
        add_obstacle_looks(b, i);
        disc(b, {x, c + 0.01f, cup_z}, 0.22f, 0.004f, 14, lin(0.03f, 0.03f, 0.03f));
        disc(b, {x, c + 0.6f, cup_z}, 0.012f, 0.6f, 5, lin(0.95f, 0.95f, 0.95f), false);
        box(b, {x + 0.16f, c + 1.08f, cup_z}, {0.15f, 0.1f, 0.005f}, lin(0.9f, 0.12f, 0.1f));
        const auto number = landmarks::layout_sign_lines({std::to_string(i + 1)}, 0.12f, 0.12f, 0.02f);
        landmarks::add_block_text(b, number, {x + 0.16f, c + 1.08f, cup_z + 0.008f}, {1, 0, 0}, {0, 1, 0}, 0.004f,
                                  {kWhite});
    }
    const glm::vec3 s = kSignBase;
    box(b, s + glm::vec3(-0.8f, 0.9f, 0.0f), {0.05f, 0.9f, 0.05f}, kWood);
    box(b, s + glm::vec3(0.8f, 0.9f, 0.0f), {0.05f, 0.9f, 0.05f}, kWood);
    box(b, s + glm::vec3(0.0f, 1.55f, 0.0f), {0.95f, 0.42f, 0.04f}, lin(0.16f, 0.5f, 0.25f));
    const auto lines = landmarks::layout_sign_lines(
        {"MINI GOLF", "PAR " + std::to_string(kTotalPar) + "  $" + std::to_string(kPrice)}, 1.6f, 0.6f, 0.035f);
    landmarks::add_block_text(b, lines, s + glm::vec3(0.0f, 1.55f, -0.045f), {-1, 0, 0}, {0, 1, 0}, 0.008f,
                              {lin(1.0f, 0.95f, 0.5f), kWhite});
    return b;
}

meshgen::MeshBuilder sails_mesh() {
    meshgen::MeshBuilder b;
    for (int k = 0; k < 4; ++k) {
        const glm::quat r = glm::angleAxis(static_cast<float>(k) * std::numbers::pi_v<float> / 2.0f, glm::vec3(0, 0, 1));
        box(b, r * glm::vec3(0.0f, 0.55f, 0.0f), {0.12f, 0.5f, 0.015f}, lin(0.95f, 0.92f, 0.85f), r);
        box(b, r * glm::vec3(0.0f, 0.55f, -0.01f), {0.02f, 0.52f, 0.02f}, lin(0.35f, 0.25f, 0.15f), r);
    }
    return b;
}

}  // namespace golf
