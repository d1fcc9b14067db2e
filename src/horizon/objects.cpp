// The open road's furniture: camera posts, chequered flags, orange boards and old red barns.
#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "horizon/road.h"
#include "landmarks/landmarks.h"
#include "worldgen/queries.h"

namespace horizon {
namespace {

const glm::quat kLevel{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

void box(meshgen::MeshBuilder& b, glm::vec3 c, glm::vec3 h, glm::vec4 colour, glm::quat q = kLevel) {
    meshgen::add_box(b, c, h, q, colour, 1.0f);
}

void pole(meshgen::MeshBuilder& b, float radius, glm::vec4 colour) {
    meshgen::add_cylinder(b, {0.0f, 2.5f, 0.0f}, kLevel, radius, radius, 2.5f, 8, colour, colour, true);
}

void letter(meshgen::MeshBuilder& b, std::vector<std::string> lines, float width, float height, float cell,
            glm::vec3 at, float depth, glm::vec4 colour) {
    const auto sized = landmarks::layout_sign_lines(lines, width, height, cell);
    landmarks::add_block_text(b, sized, at, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, depth, {colour});
}

}  // namespace

meshgen::MeshBuilder trap_mesh() {
    meshgen::MeshBuilder b;
    pole(b, 0.08f, lin(0.55f, 0.57f, 0.6f));
    box(b, {0.0f, 5.1f, -0.1f}, {0.25f, 0.22f, 0.4f}, lin(0.12f, 0.12f, 0.14f));
    const glm::vec4 lens = lin(0.3f, 0.5f, 0.8f);
    meshgen::add_cylinder(b, {0.0f, 5.1f, -0.55f}, glm::quat(0.70710678f, 0.70710678f, 0.0f, 0.0f), 0.12f, 0.12f,
                          0.08f, 10, lens, lens, true);
    box(b, {0.0f, 5.4f, -0.1f}, {0.08f, 0.06f, 0.08f}, lin(1.0f, 0.3f, 0.1f));
    box(b, {0.0f, 3.2f, 0.1f}, {0.7f, 0.35f, 0.03f}, lin(1.0f, 0.8f, 0.15f));
    letter(b, {"SPEED", "TRAP"}, 1.2f, 0.55f, 0.04f, {0.0f, 3.2f, 0.14f}, 0.012f, lin(0.08f, 0.08f, 0.1f));
    return b;
}

meshgen::MeshBuilder build_flag_mesh(bool finish) {
    meshgen::MeshBuilder b;
    pole(b, 0.06f, lin(0.8f, 0.8f, 0.82f));
    const glm::vec4 odd = finish ? lin(0.95f, 0.95f, 0.95f) : lin(1.0f, 0.85f, 0.2f);
    const glm::vec4 even = finish ? lin(0.05f, 0.05f, 0.05f) : lin(1.0f, 0.3f, 0.6f);
    for (int col = 0; col < 6; ++col)
        for (int row = 0; row < 4; ++row)
            box(b, {0.225f + 0.25f * static_cast<float>(col), 4.3f + 0.2f * static_cast<float>(row), 0.0f},
                {0.125f, 0.1f, 0.02f}, (col + row) % 2 == 1 ? odd : even);
    return b;
}

meshgen::MeshBuilder board_mesh(meshgen::Detail detail) {
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    for (float x : {-1.3f, 1.3f}) box(b, {x, 1.1f, 0.0f}, {0.08f, 1.1f, 0.08f}, lin(0.45f, 0.3f, 0.18f));
    box(b, {0.0f, 2.3f, 0.0f}, {1.6f, 0.8f, 0.06f}, lin(1.0f, 0.5f, 0.1f));
    letter(b, {"DORVEL", "BOARD"}, 2.8f, 1.2f, 0.06f, {0.0f, 2.3f, 0.065f}, 0.02f, lin(1.0f, 1.0f, 0.95f));
    return b;
}

meshgen::MeshBuilder barn_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 red = lin(0.62f, 0.14f, 0.1f);
    box(b, {0.0f, 3.0f, 5.9f}, {5.0f, 3.0f, 0.15f}, red);
    for (float x : {-4.9f, 4.9f}) box(b, {x, 3.0f, 0.0f}, {0.15f, 3.0f, 6.0f}, red);
    box(b, {0.0f, 6.5f, -5.95f}, {5.0f, 0.5f, 0.1f}, red);
    const glm::vec4 roof = lin(0.3f, 0.3f, 0.32f);
    box(b, {-2.6f, 7.4f, 0.0f}, {3.2f, 0.12f, 6.4f}, roof, glm::quat(0.96243f, 0.0f, 0.0f, 0.27155f));
    box(b, {2.6f, 7.4f, 0.0f}, {3.2f, 0.12f, 6.4f}, roof, glm::quat(0.96243f, 0.0f, 0.0f, -0.27155f));
    for (float z : {-6.0f, 6.0f}) {
        const glm::vec3 l{-5.0f, 6.0f, z}, r{5.0f, 6.0f, z}, top{0.0f, 9.0f, z};
        meshgen::add_triangle(b, l, r, top, red);
        meshgen::add_triangle(b, l, top, r, red);
    }
    return b;
}

meshgen::MeshBuilder door_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 red = lin(0.62f, 0.14f, 0.1f), brace = lin(0.92f, 0.9f, 0.85f);
    for (float x : {-2.4f, 2.4f}) {
        box(b, {x, 2.9f, -6.0f}, {2.4f, 2.9f, 0.1f}, red);
        box(b, {x, 2.9f, -6.12f}, {0.12f, 3.6f, 0.02f}, brace, glm::quat(0.94275f, 0.0f, 0.0f, 0.33349f));
        box(b, {x, 2.9f, -6.12f}, {0.12f, 3.6f, 0.02f}, brace, glm::quat(0.94275f, 0.0f, 0.0f, -0.33349f));
    }
    return b;
}

ObjectPlan plan_objects(const HorizonSites& sites, std::uint32_t smashed, std::uint32_t found) {
    ObjectPlan plan;
    plan.build = !sites.spawned && !(sites.traps.empty() && sites.board_sites.empty());
    if (!plan.build) return plan;
    for (std::size_t i = 0; i < sites.board_sites.size(); ++i)
        if (i >= 32 || ((smashed >> i) & 1u) == 0) plan.boards.push_back(static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < sites.barn_sites.size(); ++i) plan.doors.push_back(i >= 32 || ((found >> i) & 1u) == 0);
    return plan;
}

FlagPose flag_pose(const worldgen::IslandLayout& island, const worldgen::Road& road, float s, float side) {
    const worldgen::RoadPoint rp = worldgen::road_point_at(road, s);
    const float dx = rp.direction.x, dz = rp.direction.z;
    glm::vec2 n{-dz, dx};
    const float len = glm::length(n);
    n = len > 0.0f ? n / len : glm::vec2(0.0f);
    const glm::vec2 at = glm::vec2(rp.point.x, rp.point.z) + side * (road.half_width + 1.5f) * n;
    const float ground = worldgen::height_at(island, at.x, at.y);
    return {{at.x, std::min(ground, rp.point.y) - 0.05f, at.y}, std::atan2(-dx, -dz)};
}

}  // namespace horizon
