// The dry land's cacti, scrub and loose tumbleweeds on a jittered 22 m grid, then the towns:
// pumpjacks in a ring round the oil town and a water tower with its name beside every other
// desert town. Continues the scenery pass's stream.
#include <cmath>
#include <numbers>

#include "desert/desert.h"
#include "landmarks/landmarks.h"
#include "mainland/scenery.h"
#include "worldgen/queries.h"

namespace mainland {
namespace {

using desert::linear;

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kGrid = 22.0f;

glm::vec4 scrub_colour(std::uint64_t pick) {
    switch (pick % 3) {
        case 0: return linear(0.42f, 0.44f, 0.26f);
        case 1: return linear(0.5f, 0.46f, 0.3f);
        default: return linear(0.36f, 0.4f, 0.24f);
    }
}

void pumpjacks(SceneryPass& pass, const worldgen::Town& town) {
    for (int i = 0; i < 8; ++i) {
        const float u1 = pass.stream.u();
        const float u2 = pass.stream.u();
        const float a = static_cast<float>(i) * kPi / 4.0f + 0.4f * u1 - 0.2f;
        const float r = town.radius + 30.0f + 60.0f * u2;
        const glm::vec2 p = town.centre + r * glm::vec2{std::cos(a), std::sin(a)};
        if (pass.reach.near_road(p.x, p.y, 6.0f)) continue;
        const float g = worldgen::height_at(pass.layout, p.x, p.y);
        const float yaw = kTau * pass.stream.u();
        const float phase = kTau * pass.stream.u();
        pass.plan.pumpjacks.push_back({{p.x, g, p.y}, yaw, phase});
    }
}

meshgen::MeshBuilder water_tower_mesh(const worldgen::Town& town, glm::vec2 at) {
    meshgen::MeshBuilder mesh;
    const glm::vec4 legs = linear(0.42f, 0.3f, 0.2f);
    for (const auto& [sx, sz] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}) {
        const glm::quat lean = glm::angleAxis(-0.06f * sx, glm::vec3{0.0f, 0.0f, 1.0f}) *
                               glm::angleAxis(0.06f * sz, glm::vec3{1.0f, 0.0f, 0.0f});
        meshgen::add_box(mesh, {2.0f * sx, 6.0f, 2.0f * sz}, {0.18f, 6.0f, 0.18f}, lean, legs, 1.0f);
    }
    const glm::vec4 tank = linear(0.62f, 0.45f, 0.3f);
    meshgen::add_cylinder(mesh, {0.0f, 14.0f, 0.0f}, desert::kNoTurn, 3.2f, 3.2f, 2.2f, 16, tank, tank, true);
    meshgen::add_cone(mesh, {0.0f, 16.2f, 0.0f}, desert::kNoTurn, 3.5f, 1.6f, 16, linear(0.35f, 0.36f, 0.38f),
                      linear(0.3f, 0.3f, 0.32f));
    glm::vec2 f{1.0f, 0.0f};
    const glm::vec2 to = town.centre - at;
    const float len = glm::length(to);
    if (len > 0.0f && std::isfinite(len)) f = to / len;
    const std::vector<landmarks::SignLine> sized = landmarks::layout_sign_lines({town.name}, 5.6f, 1.2f, 0.12f);
    landmarks::add_block_text(mesh, sized, {3.22f * f.x, 14.2f, 3.22f * f.y}, {f.y, 0.0f, -f.x}, desert::kUp, 0.04f,
                              {linear(0.97f, 0.95f, 0.9f)});
    return mesh;
}

void water_tower(SceneryPass& pass, std::size_t index) {
    const worldgen::Town& town = pass.layout.towns[index];
    const float start = kTau * pass.stream.u();
    for (int k = 0; k < 24; ++k) {
        const float a = static_cast<float>(k) * kTau / 24.0f + start;
        const glm::vec2 p = town.centre + (town.radius + 14.0f) * glm::vec2{std::cos(a), std::sin(a)};
        if (pass.reach.near_road(p.x, p.y, 7.0f)) continue;
        const float g = worldgen::height_at(pass.layout, p.x, p.y);
        if (!(g > 1.5f)) continue;
        pass.plan.towers.push_back({index, {p.x, g, p.y}, water_tower_mesh(town, p)});
        return;
    }
}

}  // namespace

void scatter_candidate(SceneryPass& pass, float x0, float z0) {
    SceneryStream& stream = pass.stream;
    SceneryPlan& plan = pass.plan;
    const float x = x0 + 16.0f * stream.u() - 8.0f;
    const float z = z0 + 16.0f * stream.u() - 8.0f;
    const float g = worldgen::height_at(pass.layout, x, z);
    if (!(g >= 2.0f && g < 70.0f) || !desert::desert_ground(pass.layout, x, z)) return;
    if (near_any_town(pass.layout, {x, z}, 8.0f) || pass.reach.near_road(x, z, 3.0f)) return;
    const float kind = stream.u();
    if (kind < 0.12f) {
        const std::uint64_t variant = stream.m() % 4;
        const float scale = 0.8f + 0.49999994f * stream.u();
        const float yaw = kTau * stream.u();
        plan.cacti.push_back({variant, {x, g - 0.1f, z}, yaw, scale});
    } else if (kind < 0.5f) {
        const glm::vec4 top = scrub_colour(stream.m());
        const glm::vec4 bottom{top.r * 0.7f, top.g * 0.7f, top.b * 0.7f, 1.0f};
        const std::uint64_t blobs = 2 + (stream.m() & 1u);
        meshgen::MeshBuilder& chunk = plan.scrub[desert::chunk_of(x, z)];
        for (std::uint64_t i = 0; i < blobs; ++i) {
            const float ux = stream.u();
            const float uz = stream.u();
            const float r = 0.25f + 0.3f * stream.u();
            meshgen::add_ellipsoid(chunk, {x + ux - 0.5f, g + 0.6f * r, z + uz - 0.5f}, {r, 0.8f * r, r}, 3, 6, top,
                                   bottom, 0.0f, 0);
        }
    } else if (kind < 0.504f && plan.tumbleweeds.size() < kMaxTumbleweeds) {
        plan.tumbleweeds.push_back({x, g + 0.7f, z});
    }
}

void scatter_desert(SceneryPass& pass) {
    // Corners by whole steps, so that no float sum drifts off the grid.
    for (int row = 0;; ++row) {
        const float z0 = -1004.0f + kGrid * static_cast<float>(row);
        if (!(z0 < 1004.0f)) break;
        for (int col = 0;; ++col) {
            const float x0 = 1044.0f + kGrid * static_cast<float>(col);
            if (!(x0 < 3052.0f)) break;
            scatter_candidate(pass, x0, z0);
        }
    }
}

void dress_town(SceneryPass& pass, std::size_t index) {
    const worldgen::Town& town = pass.layout.towns[index];
    if (town.kind == worldgen::TownKind::Factory)
        pumpjacks(pass, town);
    else if (town.culture == 6)
        water_tower(pass, index);
}

meshgen::MeshBuilder build_pumpjack_base() {
    meshgen::MeshBuilder mesh;
    meshgen::add_box(mesh, {0.0f, 0.25f, 0.0f}, {1.6f, 0.25f, 3.2f}, desert::kNoTurn, linear(0.5f, 0.5f, 0.5f), 1.0f);
    for (const float k : {-1.0f, 1.0f})
        meshgen::add_box(mesh, {0.9f * k, 2.2f, 0.0f}, {0.12f, 2.0f, 0.12f},
                         glm::angleAxis(-0.2f * k, glm::vec3{0.0f, 0.0f, 1.0f}), linear(0.3f, 0.32f, 0.36f), 1.0f);
    meshgen::add_box(mesh, {0.0f, 1.0f, 2.2f}, {0.8f, 0.8f, 0.6f}, desert::kNoTurn, linear(0.85f, 0.2f, 0.15f), 1.0f);
    return mesh;
}

meshgen::MeshBuilder build_pumpjack_beam() {
    meshgen::MeshBuilder mesh;
    const glm::vec4 yellow = linear(0.95f, 0.75f, 0.1f);
    meshgen::add_box(mesh, {0.0f, 0.0f, 0.0f}, {0.2f, 0.25f, 3.4f}, desert::kNoTurn, yellow, 1.0f);
    meshgen::add_box(mesh, {0.0f, -0.5f, -3.4f}, {0.3f, 0.9f, 0.35f}, glm::angleAxis(0.3f, glm::vec3{1.0f, 0.0f, 0.0f}),
                     yellow, 1.0f);
    meshgen::add_box(mesh, {0.0f, -1.6f, -3.5f}, {0.04f, 1.4f, 0.04f}, desert::kNoTurn, linear(0.1f, 0.1f, 0.1f), 1.0f);
    return mesh;
}

}  // namespace mainland
