// The fountain: stone basin and bowls, the bronze average citizen on his column, the water,
// and while the player is near its sound and its drops.
#include <cmath>

#include "common/common.h"
#include "engine/transform.h"
#include "park/helpers.h"
#include "park/park.h"
#include "park/systems.h"
#include "player_state/player_state.h"

namespace park {
namespace {

constexpr float kHearing = 140.0f;
constexpr float kBurstEvery = 0.09f;

glm::vec3 ring(float r, float a, float y) { return {r * std::cos(a), y, r * std::sin(a)}; }

// A wall quad facing away from (or toward) the axis.
void add_wall(meshgen::MeshBuilder& m, float r, float a0, float a1, float y0, float y1, glm::vec4 colour, bool out) {
    const glm::vec3 a = ring(r, a0, y0), b = ring(r, a1, y0), c = ring(r, a1, y1), d = ring(r, a0, y1);
    const glm::vec3 n = glm::cross(b - a, c - a);
    const glm::vec3 mid = 0.5f * (a + c);
    const bool faces_out = glm::dot(n, glm::vec3(mid.x, 0.0f, mid.z)) > 0.0f;
    if (faces_out == out) {
        meshgen::add_quad(m, a, b, c, d, colour);
    } else {
        meshgen::add_quad(m, a, d, c, b, colour);
    }
}

void add_flat_up(meshgen::MeshBuilder& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 colour) {
    if (glm::cross(b - a, c - a).y < 0.0f) {
        meshgen::add_quad(m, a, d, c, b, colour);
    } else {
        meshgen::add_quad(m, a, b, c, d, colour);
    }
}

void add_up_triangle(meshgen::MeshBuilder& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 colour) {
    if (glm::cross(b - a, c - a).y < 0.0f) {
        meshgen::add_triangle(m, a, c, b, colour);
    } else {
        meshgen::add_triangle(m, a, b, c, colour);
    }
}

}  // namespace

void add_disc(meshgen::MeshBuilder& mesh, glm::vec3 centre, float radius, std::uint32_t n, glm::vec4 colour) {
    for (std::uint32_t i = 0; i < n; ++i) {
        const float a0 = float(i) / float(n) * kTau, a1 = float(i + 1) / float(n) * kTau;
        add_up_triangle(mesh, centre, centre + ring(radius, a0, 0.0f), centre + ring(radius, a1, 0.0f), colour);
    }
}

eng::ColliderPart fountain_wall_part(std::uint32_t i) {
    const float a = float(i) / 16.0f * kTau;
    return {{3.4f * std::cos(a), 0.35f, 3.4f * std::sin(a)},
            glm::angleAxis(-a, glm::vec3(0.0f, 1.0f, 0.0f)),
            eng::Collider::cuboid(0.4f, 0.7f, 1.4f)};
}

meshgen::MeshBuilder build_fountain_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 floor = srgb(0.30f, 0.42f, 0.45f);
    for (std::uint32_t i = 0; i < 32; ++i) {
        const float a0 = float(i) / 32.0f * kTau, a1 = float(i + 1) / 32.0f * kTau;
        add_wall(m, 3.6f, a0, a1, -0.2f, 0.68f, kStone, true);
        add_wall(m, 3.15f, a0, a1, -0.2f, 0.68f, shade(kStone, 0.82f), false);
        add_flat_up(m, ring(3.1f, a0, 0.7f), ring(3.1f, a1, 0.7f), ring(3.66f, a1, 0.7f), ring(3.66f, a0, 0.7f),
                    shade(kStone, 1.08f));
        add_up_triangle(m, {0.0f, 0.05f, 0.0f}, ring(3.2f, a0, 0.05f), ring(3.2f, a1, 0.05f), floor);
    }
    meshgen::add_cylinder(m, {0.0f, 1.05f, 0.0f}, kNoTurn, 0.75f, 0.45f, 1.0f, 16, shade(kStone, 0.82f), kStone, false);
    meshgen::add_cylinder(m, {0.0f, 1.85f, 0.0f}, kNoTurn, 0.35f, 1.45f, 0.22f, 20, kStone, kStone, false);
    meshgen::add_cylinder(m, {0.0f, 2.1f, 0.0f}, kNoTurn, 1.45f, 1.45f, 0.05f, 20, shade(kStone, 1.08f),
                          shade(kStone, 1.08f), false);
    meshgen::add_cylinder(m, {0.0f, 2.5f, 0.0f}, kNoTurn, 0.42f, 0.42f, 0.5f, 12, kStone, kStone, true);
    meshgen::add_box(m, {0.0f, 3.05f, 0.0f}, {0.45f, 0.06f, 0.45f}, kNoTurn, shade(kStone, 1.1f), 1.0f);
    return m;
}

meshgen::MeshBuilder build_statue_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec4 bronze = srgb(0.27f, 0.46f, 0.40f), high = srgb(0.38f, 0.60f, 0.52f);
    const auto about = [](float a, glm::vec3 axis) { return glm::angleAxis(a, axis); };
    const glm::vec3 x{1.0f, 0.0f, 0.0f}, z{0.0f, 0.0f, 1.0f};
    // The feet sit out in front of their legs: z of a foot = z of its leg x 2.2 - 0.06.
    meshgen::add_box(m, {-0.15f, 3.56f, 0.1f}, {0.12f, 0.45f, 0.13f}, about(0.18f, x), bronze, 1.0f);
    meshgen::add_box(m, {-0.15f, 3.16f, 0.16f}, {0.12f, 0.05f, 0.2f}, kNoTurn, bronze, 1.0f);
    meshgen::add_box(m, {0.15f, 3.56f, -0.1f}, {0.12f, 0.45f, 0.13f}, about(-0.22f, x), bronze, 1.0f);
    meshgen::add_box(m, {0.15f, 3.16f, -0.28f}, {0.12f, 0.05f, 0.2f}, kNoTurn, bronze, 1.0f);
    meshgen::add_box(m, {0.0f, 4.36f, 0.0f}, {0.34f, 0.42f, 0.19f}, kNoTurn, bronze, 1.0f);
    meshgen::add_box(m, {0.0f, 4.41f, -0.2f}, {0.05f, 0.3f, 0.01f}, kNoTurn, high, 1.0f);
    meshgen::add_ellipsoid(m, {0.0f, 5.01f, 0.0f}, {0.19f, 0.22f, 0.2f}, 5, 8, high, bronze, 0.0f, 0);
    meshgen::add_box(m, {0.0f, 5.18f, 0.02f}, {0.18f, 0.06f, 0.18f}, kNoTurn, bronze, 1.0f);
    meshgen::add_box(m, {0.0f, 4.73f, 0.0f}, {0.08f, 0.08f, 0.08f}, kNoTurn, bronze, 1.0f);
    meshgen::add_box(m, {-0.43f, 4.33f, 0.0f}, {0.09f, 0.4f, 0.1f}, about(-0.08f, z), bronze, 1.0f);
    meshgen::add_box(m, {-0.48f, 3.83f, 0.0f}, {0.07f, 0.2f, 0.3f}, kNoTurn, bronze, 1.0f);
    meshgen::add_box(m, {-0.48f, 4.06f, 0.0f}, {0.02f, 0.04f, 0.1f}, kNoTurn, high, 1.0f);
    // The raised arm, turned from up onto (0.45, 0.75, -0.5) the shortest way.
    meshgen::add_box(m, {0.5787f, 4.9578f, -0.1985f}, {0.09f, 0.42f, 0.1f},
                     glm::quat(0.9339f, -0.2657f, 0.0f, -0.2391f), bronze, 1.0f);
    meshgen::add_ellipsoid(m, {0.7841f, 5.3002f, -0.4268f}, glm::vec3(0.09f), 3, 5, high, bronze, 0.0f, 0);
    return m;
}

meshgen::MeshBuilder build_water_mesh() {
    meshgen::MeshBuilder m;
    add_disc(m, {0.0f, 0.52f, 0.0f}, 3.12f, 32, glm::vec4(1.0f));
    add_disc(m, {0.0f, 2.0f, 0.0f}, 1.28f, 20, glm::vec4(1.0f));
    return m;
}

void run_fountain(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> places,
                  eng::Query<eng::Entity, ParkFountain&, const eng::GlobalTransform&> fountains,
                  eng::MessageWriter<common::HoldSfx> sounds, eng::MessageWriter<common::SpawnFx> fx) {
    const std::optional<glm::vec3> p = player_position(*player, places);
    if (!p) return;
    const float dt = time->delta_secs();
    const float t = time->elapsed_secs();
    fountains.each([&](eng::Entity e, ParkFountain& fountain, const eng::GlobalTransform& at) {
        const glm::vec3 f = at.translation();
        if (!(glm::distance(f, *p) < kHearing)) return;
        sounds.write(common::HoldSfx{e, 0.35f, 1.0f, common::Sfx::Fountain});
        fountain.emit_timer += dt;
        if (fountain.emit_timer < kBurstEvery) return;
        fountain.emit_timer = 0.0f;
        const float turn = 0.1f * t;
        for (int k = 0; k < 6; ++k) {
            const float th = turn + float(k) * kTau / 6.0f;
            fx.write(common::SpawnFx{{f.x + 1.45f * std::cos(th), f.y + 2.05f, f.z + 1.45f * std::sin(th)},
                                     {1.3f * std::cos(th), 0.6f, 1.3f * std::sin(th)}, 1, 0.16f,
                                     common::FxKind::Splash});
        }
        constexpr float a = 2.2627418f, b = 1.3435029f;
        const glm::vec2 corners[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (const glm::vec2 c : corners)
            fx.write(common::SpawnFx{{f.x + c.x * a, f.y + 0.7f, f.z + c.y * a}, {-c.x * b, 2.6f, -c.y * b}, 1, 0.14f,
                                     common::FxKind::Splash});
    });
}

}  // namespace park
