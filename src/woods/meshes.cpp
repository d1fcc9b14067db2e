// The woods' repeating and moving pieces: the clock's parts, the maypole, the caravans and the
// forest floor's variants. Each variant varies by its own stream, the boulders by the pass's.
#include <algorithm>
#include <cmath>

#include "culture/paint.h"
#include "engine/ecs/hierarchy.h"
#include "engine/transform.h"
#include "woods/woods.h"

namespace woods {
namespace {

using culture::about_x;
using culture::about_y;
using culture::about_z;
using culture::kNoTurn;
using culture::kTau;
using culture::srgb;
using culture::times;

// A stream that starts at the low 32 bits of `seed` XOR `scramble`.
SplitMix64 cut_stream(std::uint64_t seed, std::uint64_t scramble) {
    return SplitMix64{static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) ^ scramble};
}

// The colour times brightness b and the per-channel factors, none below 0.
glm::vec4 jittered(glm::vec4 c, float b, float fr, float fg, float fb) {
    return {std::max(0.0f, c.r * fr * b), std::max(0.0f, c.g * fg * b), std::max(0.0f, c.b * fb * b), c.a};
}

template <std::size_t N, typename Build>
std::array<eng::Handle<eng::Mesh>, N> variants(eng::Assets<eng::Mesh>& meshes, std::uint64_t first, Build build) {
    std::array<eng::Handle<eng::Mesh>, N> out;
    for (std::size_t v = 0; v < N; ++v) out[v] = meshes.add(meshgen::finish_mesh(build(first + v)));
    return out;
}

}  // namespace

void spawn_clock_parts(eng::Commands& commands, eng::Entity clock, const std::array<HandRow, 2>& hands,
                       eng::Assets<eng::Mesh>& meshes, const eng::Handle<eng::StandardMaterial>& material) {
    const glm::vec4 gold = srgb(0.6f, 0.5f, 0.2f);
    auto spawn = [&](const meshgen::MeshBuilder& mesh, glm::vec3 at, ClockPart part) {
        commands.spawn(part, eng::Mesh3d{meshes.add(meshgen::finish_mesh(mesh))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform::from_translation(at),
                       eng::ChildOf{clock});
    };
    for (const HandRow& row : hands) {
        meshgen::MeshBuilder hand;
        meshgen::add_box(hand, {0.0f, row.length / 2.0f - 0.2f, 0.0f}, {row.half_width, row.length / 2.0f, 0.03f},
                         kNoTurn, srgb(0.06f, 0.05f, 0.05f), 1.0f);
        meshgen::add_cylinder(hand, glm::vec3{0.0f}, about_x(kTau / 4.0f), 0.2f, 0.2f, 0.04f, 10, gold, gold, true);
        spawn(hand, {0.0f, 11.0f, 1.98f}, ClockPart{row.part, glm::vec3{0.0f}});
    }
    meshgen::MeshBuilder pendulum;
    meshgen::add_box(pendulum, {0.0f, -2.2f, 0.0f}, {0.06f, 2.2f, 0.04f}, kNoTurn, gold, 1.0f);
    meshgen::add_ellipsoid(pendulum, {0.0f, -4.6f, 0.0f}, {0.7f, 0.9f, 0.12f}, 3, 8, srgb(0.42f, 0.27f, 0.14f),
                           srgb(0.24f, 0.13f, 0.07f), 0.1f, 5);
    spawn(pendulum, {0.0f, 6.9f, 0.2f}, ClockPart{ClockPart::Kind::Pendulum, glm::vec3{0.0f}});

    meshgen::MeshBuilder bird;
    meshgen::add_ellipsoid(bird, glm::vec3{0.0f}, {0.4f, 0.34f, 0.55f}, 4, 7, srgb(0.5f, 0.36f, 0.2f),
                           srgb(0.3f, 0.2f, 0.1f), 0.05f, 9);
    meshgen::add_ellipsoid(bird, {0.0f, 0.3f, 0.35f}, glm::vec3{0.26f}, 4, 6, srgb(0.55f, 0.4f, 0.22f),
                           srgb(0.35f, 0.25f, 0.12f), 0.0f, 10);
    meshgen::add_cone(bird, {0.0f, 0.3f, 0.58f}, about_x(kTau / 4.0f), 0.08f, 0.28f, 5, srgb(1.0f, 0.7f, 0.1f),
                      srgb(1.0f, 0.8f, 0.2f));
    meshgen::add_box(bird, {0.0f, 0.1f, -0.6f}, {0.14f, 0.04f, 0.3f}, about_x(-0.3f), srgb(0.3f, 0.2f, 0.1f), 1.0f);
    for (float s : {-1.0f, 1.0f})
        meshgen::add_box(bird, {0.1f * s, 0.38f, 0.52f}, glm::vec3{0.035f}, kNoTurn, srgb(0.02f, 0.02f, 0.02f), 1.0f);
    const glm::vec3 rest{0.0f, 16.5f, 1.2f};
    spawn(bird, rest, ClockPart{ClockPart::Kind::Cuckoo, rest});
}

meshgen::MeshBuilder build_maypole_mesh() {
    meshgen::MeshBuilder m;
    for (int i = 0; i < 30; ++i) {
        const float y = (static_cast<float>(i) + 0.5f) / 30.0f * 18.0f;
        const float r = 0.2f - 0.09f * y / 18.0f;
        const glm::vec4 c = i % 2 == 0 ? srgb(0.12f, 0.38f, 0.8f) : srgb(0.95f, 0.95f, 0.95f);
        meshgen::add_cylinder(m, {0.0f, y, 0.0f}, about_y(0.4f * static_cast<float>(i)), r, r, 0.3f, 8, c, c, false);
    }
    meshgen::add_torus(m, {0.0f, 15.48f, 0.0f}, kNoTurn, 0.9f, 0.16f, 14, 5, srgb(0.1f, 0.35f, 0.12f));
    const std::array<glm::vec4, 4> boards{srgb(0.9f, 0.75f, 0.2f), srgb(0.8f, 0.2f, 0.15f), srgb(0.2f, 0.5f, 0.25f),
                                          srgb(0.95f, 0.95f, 0.9f)};
    const std::array<float, 4> heights{5.5f, 8.0f, 10.5f, 13.0f};
    for (int k = 0; k < 4; ++k) {
        const float h = heights[static_cast<std::size_t>(k)];
        const glm::quat psi = about_y(0.6f * static_cast<float>(k));
        meshgen::add_box(m, {0.0f, h, 0.0f}, {1.3f, 0.04f, 0.04f}, psi, srgb(0.3f, 0.2f, 0.12f), 1.0f);
        for (float s : {-1.0f, 1.0f}) {
            const glm::vec3 centre = psi * glm::vec3{1.25f * s, h - 0.35f, 0.0f};
            meshgen::add_box(m, centre, {0.3f, 0.3f, 0.03f}, psi,
                             boards[static_cast<std::size_t>((k + (s > 0.0f ? 1 : 0)) % 4)], 1.0f);
        }
    }
    meshgen::add_cone(m, {0.0f, 18.0f, 0.0f}, kNoTurn, 0.9f, 2.6f, 8, srgb(0.08f, 0.3f, 0.12f),
                      srgb(0.12f, 0.4f, 0.16f));
    return m;
}

meshgen::MeshBuilder build_caravan_mesh(std::uint64_t seed) {
    SplitMix64 rng{seed ^ 0x9E3779B97F4A7C15ull};
    const glm::vec4 body = unit(rng) < 0.5f ? srgb(0.95f, 0.93f, 0.86f) : srgb(0.97f, 0.97f, 0.96f);
    const std::array<glm::vec4, 4> stripes{srgb(0.45f, 0.28f, 0.14f), srgb(0.9f, 0.45f, 0.1f), srgb(0.2f, 0.35f, 0.6f),
                                           srgb(0.6f, 0.15f, 0.12f)};
    const glm::vec4 stripe = stripes[rng.next_u64() & 3u];
    const std::array<glm::vec4, 3> awnings{srgb(0.9f, 0.45f, 0.1f), srgb(0.15f, 0.45f, 0.2f), srgb(0.2f, 0.35f, 0.7f)};
    const glm::vec4 awning = awnings[rng.next_u64() % 3u];
    const std::array<glm::vec4, 3> chairs{srgb(0.9f, 0.45f, 0.1f), srgb(0.2f, 0.4f, 0.75f), srgb(0.3f, 0.6f, 0.3f)};
    const glm::vec4 chair = chairs[rng.next_u64() % 3u];
    const glm::vec4 glass = srgb(0.12f, 0.16f, 0.2f);
    const glm::vec4 tyre = srgb(0.08f, 0.08f, 0.08f);
    const glm::vec4 grey = srgb(0.3f, 0.3f, 0.32f);
    const glm::vec4 metal = srgb(0.7f, 0.7f, 0.72f);

    meshgen::MeshBuilder m;
    meshgen::add_rounded_box(m, {0.0f, 1.55f, 0.0f}, {1.15f, 1.05f, 3.0f}, kNoTurn, 0.25f, 3, body, 1.0f,
                             glm::vec3{0.0f});
    for (float s : {-1.0f, 1.0f}) {
        meshgen::add_box(m, {1.165f * s, 1.25f, 0.0f}, {0.02f, 0.12f, 2.8f}, kNoTurn, stripe, 1.0f);
        meshgen::add_box(m, {1.16f * s, 1.9f, -1.2f}, {0.02f, 0.3f, 0.6f}, kNoTurn, glass, 1.0f);
        meshgen::add_cylinder(m, {1.05f * s, 0.35f, 0.3f}, about_z(kTau / 4.0f), 0.35f, 0.35f, 0.12f, 10, tyre, tyre,
                              true);
    }
    meshgen::add_box(m, {0.0f, 1.95f, 3.01f}, {0.9f, 0.3f, 0.02f}, kNoTurn, glass, 1.0f);
    meshgen::add_box(m, {1.16f, 1.4f, 1.1f}, {0.02f, 0.85f, 0.36f}, kNoTurn, times(body, 0.8f), 1.0f);
    for (float s : {-1.0f, 1.0f})
        meshgen::add_box(m, {0.35f * s, 0.55f, 3.55f}, {0.05f, 0.05f, 0.62f}, about_y(-0.45f * s), grey, 1.0f);
    meshgen::add_box(m, {0.0f, 0.5f, 4.1f}, {0.08f, 0.2f, 0.08f}, kNoTurn, grey, 1.0f);
    for (int i = 0; i < 6; ++i)
        meshgen::add_box(m, {2.3f, 2.35f, 0.5f * static_cast<float>(i) - 0.05f}, {1.15f, 0.03f, 0.25f},
                         about_z(-0.12f), i % 2 == 0 ? awning : srgb(0.95f, 0.95f, 0.92f), 1.0f);
    for (float z : {-0.1f, 2.4f})
        meshgen::add_cylinder(m, {3.35f, 1.1f, z}, kNoTurn, 0.03f, 0.03f, 1.1f, 5, metal, metal, false);
    const glm::vec4 dish = srgb(0.92f, 0.92f, 0.92f);
    meshgen::add_cylinder(m, {-0.4f, 2.8f, -1.6f}, glm::quat{0.8903f, 0.4301f, 0.1346f, 0.065f}, 0.42f, 0.42f, 0.04f,
                          12, dish, dish, true);
    meshgen::add_box(m, {-0.4f, 2.65f, -1.6f}, {0.04f, 0.12f, 0.04f}, kNoTurn, srgb(0.5f, 0.5f, 0.52f), 1.0f);
    meshgen::add_box(m, {2.2f, 0.45f, 0.4f}, {0.3f, 0.04f, 0.3f}, kNoTurn, chair, 1.0f);
    meshgen::add_box(m, {2.2f, 0.8f, 0.12f}, {0.3f, 0.35f, 0.04f}, about_x(-0.3f), chair, 1.0f);
    meshgen::add_box(m, {2.4f, 0.7f, 1.4f}, {0.4f, 0.03f, 0.4f}, kNoTurn, srgb(0.95f, 0.95f, 0.95f), 1.0f);
    meshgen::add_cylinder(m, {2.4f, 0.35f, 1.4f}, kNoTurn, 0.03f, 0.03f, 0.35f, 5, metal, metal, false);
    return m;
}

std::array<eng::Handle<eng::Mesh>, 4> caravan_meshes(eng::Assets<eng::Mesh>& meshes,
                                                     const worldgen::IslandLayout& layout) {
    std::array<eng::Handle<eng::Mesh>, 4> out;
    for (std::uint64_t v = 0; v < 4; ++v)
        out[v] = meshes.add(meshgen::finish_mesh(build_caravan_mesh((v + 3232u) ^ layout.seed)));
    return out;
}

meshgen::MeshBuilder build_toadstool_mesh(std::uint64_t seed) {
    const glm::vec4 stem = srgb(0.92f, 0.88f, 0.78f);
    const glm::vec4 red = srgb(0.82f, 0.08f, 0.06f);
    const glm::vec4 spot = srgb(0.97f, 0.96f, 0.92f);
    const auto seed32 = static_cast<std::uint32_t>(seed);
    meshgen::MeshBuilder m;
    meshgen::add_cylinder(m, {0.0f, 0.5f, 0.0f}, kNoTurn, 0.3f, 0.22f, 0.5f, 8, stem, stem, false);
    meshgen::add_cylinder(m, {0.0f, 0.62f, 0.0f}, kNoTurn, 0.36f, 0.36f, 0.03f, 8, stem, stem, false);
    meshgen::add_ellipsoid(m, {0.0f, 1.05f, 0.0f}, {0.95f, 0.42f, 0.95f}, 4, 9, red, times(red, 0.6f), 0.06f, seed32);
    SplitMix64 rng = cut_stream(seed, 0x9E3779B97F4A0CB8ull);
    for (std::uint32_t k = 0; k < 9; ++k) {
        const float a = static_cast<float>(k) / 9.0f * kTau + 0.6f * unit(rng) - 0.3f;
        const float r = 0.25f + 0.5f * unit(rng);
        const float h = std::max(0.0f, 1.0f - (r / 0.95f) * (r / 0.95f));
        meshgen::add_ellipsoid(m, {r * std::cos(a), 1.05f + 0.42f * std::sqrt(h), r * std::sin(a)},
                               {0.12f, 0.05f, 0.12f}, 2, 5, spot, spot, 0.0f, seed32 + k);
    }
    return m;
}

std::array<eng::Handle<eng::Mesh>, 3> toadstool_meshes(eng::Assets<eng::Mesh>& meshes) {
    return variants<3>(meshes, 40, build_toadstool_mesh);
}

std::array<glm::vec3, 6> fern_spine(float direction, float length, float rise) {
    std::array<glm::vec3, 6> p;
    for (int t = 0; t < 6; ++t) {
        const float x = static_cast<float>(t) / 5.0f;
        p[static_cast<std::size_t>(t)] = {x * length * std::cos(direction),
                                          1.6f * length * rise * x * (1.25f - x) + 0.03f,
                                          x * length * std::sin(direction)};
    }
    return p;
}

meshgen::MeshBuilder build_fern_mesh(std::uint64_t seed) {
    SplitMix64 rng = cut_stream(seed, 0x9E3779B97F4A73F7ull);
    const std::uint64_t fronds = 9 + (rng.next_u64() & 3u);
    const glm::vec4 green = srgb(0.16f, 0.38f, 0.08f);
    const glm::vec4 tip_green = srgb(0.3f, 0.52f, 0.12f);
    auto jitter = [&](glm::vec4 c, float spread) {
        const float b = 1.0f + (2.0f * spread * unit(rng) - spread);
        const float fr = 1.0f + 0.3f * (2.0f * spread * unit(rng) - spread);
        const float fg = 1.0f + 0.3f * (2.0f * spread * unit(rng) - spread);
        const float fb = 1.0f + 0.3f * (2.0f * spread * unit(rng) - spread);
        return jittered(c, b, fr, fg, fb);
    };
    meshgen::MeshBuilder m;
    for (std::uint64_t j = 0; j < fronds; ++j) {
        const float theta = static_cast<float>(j) / static_cast<float>(fronds) * kTau + 0.5f * unit(rng) - 0.25f;
        const float length = 0.6f + 0.6f * unit(rng);
        const float rise = 0.5f + 0.3f * unit(rng);
        const glm::vec4 frond = jitter(green, 0.05f);
        const glm::vec4 tip = jitter(tip_green, 0.04f);
        const std::array<glm::vec3, 6> p = fern_spine(theta, length, rise);
        const glm::vec3 side{-std::sin(theta), 0.0f, std::cos(theta)};
        const glm::vec3 ahead{std::cos(theta), 0.0f, std::sin(theta)};
        auto w = [](int t) { return (1.0f - static_cast<float>(t) / 5.0f) * 0.19f + 0.015f; };
        for (int t = 0; t < 5; ++t) {
            const auto i = static_cast<std::size_t>(t);
            const glm::vec4 c = t == 4 ? tip : frond;
            const glm::vec4 dark = times(c, 0.65f);
            const glm::vec3 a = p[i] - w(t) * side, b = p[i] + w(t) * side;
            const glm::vec3 cc = p[i + 1] + w(t + 1) * side, d = p[i + 1] - w(t + 1) * side;
            meshgen::add_quad(m, a, b, cc, d, c);
            meshgen::add_quad(m, d, cc, b, a, dark);
        }
        for (int t = 1; t <= 4; ++t) {
            const auto i = static_cast<std::size_t>(t);
            const glm::vec4 c = t == 4 ? tip : frond;
            for (float s : {-1.0f, 1.0f}) {
                const glm::vec3 a = p[i] + s * w(t) * side;
                const glm::vec3 b = p[i] + s * (w(t) + 0.1f) * side + 0.1f * ahead;
                const glm::vec3 cc = p[i] + 0.6f * s * w(t) * side + 0.12f * ahead;
                meshgen::add_triangle(m, a, b, cc, c);
                meshgen::add_triangle(m, a, cc, b, times(c, 0.65f));
            }
        }
    }
    return m;
}

std::array<eng::Handle<eng::Mesh>, 4> fern_meshes(eng::Assets<eng::Mesh>& meshes) {
    return variants<4>(meshes, 60, build_fern_mesh);
}

meshgen::MeshBuilder build_leaf_pile_mesh(std::uint64_t seed) {
    const std::array<glm::vec4, 4> palette{srgb(0.75f, 0.35f, 0.06f), srgb(0.55f, 0.22f, 0.05f),
                                           srgb(0.8f, 0.55f, 0.1f), srgb(0.5f, 0.12f, 0.06f)};
    meshgen::MeshBuilder m;
    meshgen::add_ellipsoid(m, {0.0f, 0.05f, 0.0f}, {1.2f, 0.5f, 1.0f}, 4, 8, palette[0], palette[1], 0.3f,
                           static_cast<std::uint32_t>(seed));
    SplitMix64 rng = cut_stream(seed, 0x9E3779B97F4A62BAull);
    for (std::size_t k = 0; k < 14; ++k) {
        const float a = kTau * unit(rng);
        const float r = 1.1f * unit(rng);
        const float yaw = kTau * unit(rng);
        const float tilt = unit(rng) - 0.5f;
        meshgen::add_box(m, {1.1f * r * std::cos(a), 0.25f + 0.3f * (1.0f - r), 0.9f * r * std::sin(a)},
                         {0.14f, 0.01f, 0.09f}, about_y(yaw) * about_x(tilt), palette[k % 4], 1.0f);
    }
    return m;
}

std::array<eng::Handle<eng::Mesh>, 3> leaf_pile_meshes(eng::Assets<eng::Mesh>& meshes) {
    return variants<3>(meshes, 80, build_leaf_pile_mesh);
}

meshgen::MeshBuilder build_boulder_mesh(std::uint32_t variant, float ry, float rz) {
    const std::array<glm::vec4, 3> greys{srgb(0.56f, 0.55f, 0.53f), srgb(0.48f, 0.47f, 0.46f),
                                         srgb(0.62f, 0.6f, 0.57f)};
    const glm::vec4 c = greys[variant % 3];
    meshgen::MeshBuilder m;
    meshgen::add_ellipsoid(m, glm::vec3{0.0f}, {1.0f, ry, rz}, 6, 9, c, times(c, 0.62f), 0.32f, variant + 960);
    return m;
}

std::array<BoulderVariant, 5> boulder_meshes(eng::Assets<eng::Mesh>& meshes, SplitMix64& rng) {
    const glm::vec4 moss{0.2f, 0.36f, 0.1f, 1.0f};  // linear as it stands
    std::array<BoulderVariant, 5> out;
    for (std::uint32_t v = 0; v < 5; ++v) {
        const float ry = 0.5f + 0.3f * unit(rng);
        const float rz = 0.7f + 0.3f * unit(rng);
        meshgen::MeshBuilder m = build_boulder_mesh(v, ry, rz);
        out[v].points = m.positions;
        for (std::size_t i = 0; i < m.colours.size(); ++i) {
            const float k = std::clamp((m.positions[i].y - 0.45f) / 0.35f, 0.0f, 1.0f);
            glm::vec4& col = m.colours[i];
            col = glm::vec4{glm::mix(glm::vec3{col}, glm::vec3{moss}, k), 0.0f};
        }
        out[v].mesh = meshes.add(meshgen::finish_mesh(m));
    }
    return out;
}

}  // namespace woods
