// The culture's mesh builders and the banks that make their seeded and coloured variants.
#include <cmath>

#include "culture/culture.h"
#include "culture/paint.h"
#include "landmarks/landmarks.h"

namespace culture {
namespace {

void box(meshgen::MeshBuilder& b, glm::vec3 c, glm::vec3 half, glm::vec4 colour, glm::quat turn = kNoTurn) {
    meshgen::add_box(b, c, half, turn, colour, 1.0f);
}

void ball(meshgen::MeshBuilder& b, glm::vec3 c, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
          glm::vec4 top, glm::vec4 bottom) {
    meshgen::add_ellipsoid(b, c, radii, rings, segments, top, bottom, 0.0f, 0);
}

}  // namespace

meshgen::MeshBuilder build_fruit_stand_mesh(glm::vec4 parasol_a, glm::vec4 parasol_b) {
    meshgen::MeshBuilder b;
    const glm::vec4 wood = srgb(0.55f, 0.38f, 0.22f);
    const std::array<glm::vec4, 4> fruit{srgb(1.0f, 0.55f, 0.1f), srgb(0.95f, 0.85f, 0.2f), srgb(0.4f, 0.75f, 0.2f),
                                         srgb(0.85f, 0.15f, 0.2f)};
    const glm::vec4 grey = srgb(0.9f, 0.9f, 0.9f);
    box(b, {0.0f, 0.85f, 0.0f}, {1.2f, 0.05f, 0.6f}, wood);
    box(b, {0.0f, 0.45f, 0.0f}, {1.15f, 0.4f, 0.55f}, times(wood, 0.8f));
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 at{0.26f * static_cast<float>(i) - 0.9f, 0.97f, 0.2f * static_cast<float>(i % 2) - 0.1f};
        ball(b, at, glm::vec3(0.1f), 3, 5, fruit[static_cast<std::size_t>(i % 4)], fruit[static_cast<std::size_t>(i % 4)]);
    }
    meshgen::add_cylinder(b, {0.0f, 1.5f, 0.0f}, kNoTurn, 0.04f, 0.04f, 1.5f, 6, grey, grey, false);
    // The same panel seen from both sides: its second triangle is the first wound back.
    for (int k = 0; k < 12; ++k) {
        const float a0 = kTau * static_cast<float>(k) / 12.0f;
        const float a1 = kTau * static_cast<float>(k + 1) / 12.0f;
        const glm::vec3 apex{0.0f, 3.3f, 0.0f};
        const glm::vec3 p0{1.9f * std::cos(a0), 2.75f, 1.9f * std::sin(a0)};
        const glm::vec3 p1{1.9f * std::cos(a1), 2.75f, 1.9f * std::sin(a1)};
        const glm::vec4 c = k % 2 == 0 ? parasol_a : parasol_b;
        meshgen::add_triangle(b, apex, p1, p0, c);
        meshgen::add_triangle(b, apex, p0, p1, c);
    }
    return b;
}

meshgen::MeshBuilder build_cactus_mesh(std::uint64_t seed) {
    meshgen::MeshBuilder b;
    SplitMix64 rng = seeded(seed);
    const glm::vec4 body = srgb(0.22f, 0.45f, 0.2f);
    const glm::vec4 rib = srgb(0.16f, 0.35f, 0.15f);
    const float h = 2.6f + 1.4f * rng.next_unit();
    meshgen::add_cylinder(b, {0.0f, h / 2.0f, 0.0f}, kNoTurn, 0.3f, 0.3f, h / 2.0f, 10, body, body, false);
    ball(b, {0.0f, h, 0.0f}, glm::vec3(0.3f), 4, 10, body, body);
    for (int k = 0; k < 5; ++k) {
        const float a = kTau * static_cast<float>(k) / 5.0f;
        box(b, {0.29f * std::cos(a), h / 2.0f, 0.29f * std::sin(a)}, {0.03f, 0.48f * h, 0.03f}, rib, about_y(-a));
    }
    const int arms = 1 + static_cast<int>(rng.next_u64() & 1u);
    for (int arm = 0; arm < arms; ++arm) {
        const float s = arm == 0 ? 1.0f : -1.0f;
        const float w = h * (0.35f + 0.25f * rng.next_unit());
        const float t = 0.5f + 0.25f * rng.next_unit();
        const float up = 0.6f + 0.6f * rng.next_unit();
        meshgen::add_cylinder(b, {s * t / 2.0f, w, 0.0f}, about_z(kPi / 2.0f), 0.19f, 0.19f, t / 2.0f, 8, body, body,
                              false);
        meshgen::add_cylinder(b, {s * t, w + up / 2.0f, 0.0f}, kNoTurn, 0.19f, 0.19f, up / 2.0f + 0.1f, 8, body, body,
                              false);
        ball(b, {s * t, w + up + 0.1f, 0.0f}, glm::vec3(0.19f), 3, 8, body, body);
    }
    return b;
}

meshgen::MeshBuilder build_market_stall_mesh(std::string_view name, glm::vec4 awning) {
    meshgen::MeshBuilder b;
    const glm::vec4 wood = srgb(0.55f, 0.38f, 0.24f);
    const glm::vec4 off_white = srgb(0.96f, 0.95f, 0.92f);
    box(b, {0.0f, 0.55f, 0.15f}, {1.15f, 0.55f, 0.65f}, awning);
    box(b, {0.0f, 1.12f, -0.35f}, {1.2f, 0.04f, 0.3f}, wood);
    for (const float x : {-1.09f, 1.09f}) box(b, {x, 1.5f, 0.5f}, {0.05f, 0.9f, 0.05f}, wood);
    for (int j = 0; j < 8; ++j)
        box(b, {0.3f * static_cast<float>(j) - 1.05f, 2.3f, -0.1f}, {0.15f, 0.03f, 0.75f},
            j % 2 == 0 ? awning : off_white, about_x(-0.25f));
    box(b, {0.0f, 2.72f, 0.5f}, {1.19f, 0.26f, 0.05f}, off_white);
    const std::vector<landmarks::SignLine> lines = landmarks::layout_sign_lines({std::string(name)}, 2.2f, 0.4f, 0.06f);
    landmarks::add_block_text(b, lines, {0.0f, 2.72f, 0.44f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.02f,
                              {srgb(0.1f, 0.1f, 0.12f)});
    return b;
}

meshgen::MeshBuilder build_snowman_mesh(std::uint64_t seed) {
    meshgen::MeshBuilder b;
    SplitMix64 rng = seeded(seed);
    const glm::vec4 snow_top = srgb(0.92f, 0.94f, 0.98f), snow_bottom = srgb(0.72f, 0.77f, 0.86f);
    const glm::vec4 coal = srgb(0.06f, 0.06f, 0.07f);
    const glm::vec4 carrot = srgb(1.0f, 0.45f, 0.08f), carrot_tip = srgb(1.0f, 0.5f, 0.1f);
    const glm::vec4 twig = srgb(0.35f, 0.22f, 0.12f);
    const std::array<glm::vec4, 4> scarves{srgb(0.85f, 0.12f, 0.1f), srgb(0.1f, 0.35f, 0.8f),
                                           srgb(0.95f, 0.75f, 0.1f), srgb(0.15f, 0.55f, 0.3f)};
    const std::array<float, 3> r{0.55f, 0.42f, 0.3f};
    std::array<float, 3> y{};
    y[0] = 0.85f * r[0];
    for (std::size_t i = 1; i < 3; ++i) y[i] = y[i - 1] + 0.8f * r[i] + 0.75f * r[i - 1];
    for (std::size_t i = 0; i < 3; ++i)
        ball(b, {0.0f, y[i], 0.0f}, {r[i], 0.95f * r[i], r[i]}, 5, 8, snow_top, snow_bottom);
    for (const float x : {-0.1f, 0.1f}) box(b, {x, y[2] + 0.07f, -0.26f}, glm::vec3(0.035f), coal);
    meshgen::add_cone(b, {0.0f, y[2], -0.26f}, about_x(-kPi / 2.0f), 0.05f, 0.3f, 6, carrot, carrot_tip);
    for (int j = 0; j < 3; ++j)
        box(b, {0.0f, y[1] + 0.18f - 0.16f * static_cast<float>(j), -0.41f + 0.02f * static_cast<float>(std::abs(j - 1))},
            glm::vec3(0.035f), coal);
    for (const float s : {-1.0f, 1.0f}) {
        const glm::vec3 d = glm::normalize(glm::vec3(s, 0.45f, 0.0f));
        const glm::vec3 at = glm::vec3(0.36f * s, y[1] + 0.05f, 0.0f) + 0.35f * d;
        meshgen::add_cylinder(b, at, turn_onto({0, 1, 0}, d, {0, 0, 1}), 0.025f, 0.025f, 0.4f, 5, twig, twig, false);
    }
    const glm::vec4 scarf = scarves[rng.next_u64() & 3u];
    const glm::vec3 ring{0.0f, (y[1] + y[2]) / 2.0f + 0.04f, 0.0f};
    meshgen::add_cylinder(b, ring, kNoTurn, 0.31f, 0.31f, 0.06f, 10, scarf, scarf, true);
    box(b, ring + glm::vec3(0.18f, -0.2f, -0.24f), {0.06f, 0.2f, 0.02f}, scarf, about_x(0.2f));
    if (rng.next_unit() < 0.5f) {
        meshgen::add_cylinder(b, {0.0f, y[2] + 0.27f, 0.0f}, kNoTurn, 0.28f, 0.28f, 0.02f, 10, coal, coal, true);
        meshgen::add_cylinder(b, {0.0f, y[2] + 0.42f, 0.0f}, kNoTurn, 0.18f, 0.18f, 0.15f, 10, coal, coal, true);
    }
    return b;
}

meshgen::MeshBuilder build_vending_machine_mesh(glm::vec4 body, meshgen::Detail detail) {
    meshgen::MeshBuilder b = meshgen::builder_of(detail);
    box(b, {0.0f, 0.95f, 0.0f}, {0.48f, 0.95f, 0.38f}, body);
    // A plate on the machine's face (toward −z), or its front face alone when far.
    const auto plate = [&](glm::vec3 c, glm::vec2 half, glm::vec4 colour) {
        if (detail == meshgen::Detail::Near) {
            box(b, c, {half.x, half.y, 0.01f}, colour);
            return;
        }
        const float z = c.z - 0.01f;
        meshgen::add_quad(b, {c.x + half.x, c.y - half.y, z}, {c.x - half.x, c.y - half.y, z},
                          {c.x - half.x, c.y + half.y, z}, {c.x + half.x, c.y + half.y, z}, colour);
    };
    const std::array<glm::vec4, 5> goods{srgb(0.9f, 0.1f, 0.1f), srgb(0.1f, 0.4f, 0.9f), srgb(0.95f, 0.8f, 0.1f),
                                         srgb(0.1f, 0.7f, 0.3f), srgb(0.95f, 0.95f, 0.95f)};
    for (int e = 0; e < 3; ++e)
        for (int i = 0; i < 5; ++i)
            plate({0.16f * static_cast<float>(i) - 0.32f, 1.25f + 0.22f * static_cast<float>(e), -0.39f},
                  {0.05f, 0.08f}, goods[static_cast<std::size_t>((e + i) % 5)]);
    plate({0.0f, 0.35f, -0.39f}, {0.3f, 0.1f}, srgb(0.08f, 0.08f, 0.1f));
    return b;
}

meshgen::MeshBuilder build_cafe_table_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 wood = srgb(0.62f, 0.43f, 0.24f), frame = srgb(0.26f, 0.26f, 0.28f);
    const glm::vec4 pole = srgb(0.86f, 0.86f, 0.86f);
    const glm::vec4 blue = srgb(0.12f, 0.38f, 0.8f), white = srgb(0.95f, 0.95f, 0.95f);
    box(b, {0.0f, 0.76f, 0.0f}, {1.1f, 0.025f, 0.26f}, wood);
    for (const float s : {-1.0f, 1.0f}) {
        box(b, {0.9f * s, 0.37f, 0.0f}, {0.025f, 0.37f, 0.2f}, frame);
        box(b, {0.0f, 0.46f, 0.58f * s}, {1.1f, 0.02f, 0.13f}, wood);
        for (const float x : {-0.9f, 0.9f}) box(b, {x, 0.22f, 0.58f * s}, {0.025f, 0.22f, 0.1f}, frame);
    }
    meshgen::add_cylinder(b, {0.0f, 1.35f, 0.0f}, kNoTurn, 0.025f, 0.025f, 1.3f, 6, pole, pole, false);
    for (int k = 0; k < 12; ++k) {
        const float a0 = kTau * static_cast<float>(k) / 12.0f;
        const float a1 = kTau * static_cast<float>(k + 1) / 12.0f;
        const glm::vec3 p0{1.4f * std::cos(a0), 2.18f, 1.4f * std::sin(a0)};
        const glm::vec3 p1{1.4f * std::cos(a1), 2.18f, 1.4f * std::sin(a1)};
        const glm::vec4 c = k % 2 == 1 ? blue : white;
        meshgen::add_triangle(b, {0.0f, 2.6f, 0.0f}, p1, p0, c);
        meshgen::add_triangle(b, {0.0f, 2.58f, 0.0f}, p0, p1, times(c, 0.7f));
    }
    return b;
}

meshgen::MeshBuilder build_flower_tub_mesh(std::uint32_t seed) {
    meshgen::MeshBuilder b;
    SplitMix64 rng = seeded(seed, 0x9E3779B97F4A7305ull);
    meshgen::add_cylinder(b, {0.0f, 0.25f, 0.0f}, kNoTurn, 0.36f, 0.44f, 0.25f, 10, srgb(0.4f, 0.26f, 0.14f),
                          srgb(0.5f, 0.33f, 0.18f), true);
    meshgen::add_ellipsoid(b, {0.0f, 0.62f, 0.0f}, {0.46f, 0.26f, 0.46f}, 4, 7, srgb(0.18f, 0.4f, 0.12f),
                           srgb(0.1f, 0.25f, 0.08f), 0.2f, seed);
    const glm::vec4 pink = srgb(1.0f, 0.45f, 0.62f), red = srgb(0.93f, 0.1f, 0.2f);
    for (int i = 0; i < 9; ++i) {
        const float jitter = 0.6f * rng.next_unit() - 0.3f;
        const float r = 0.1f + 0.28f * rng.next_unit();
        const glm::vec4 c = rng.next_unit() < 0.3f ? pink : red;
        const float h = 0.72f + 0.14f * rng.next_unit();
        const float a = kTau * static_cast<float>(i) / 9.0f + jitter;
        ball(b, {r * std::cos(a), h, r * std::sin(a)}, glm::vec3(0.09f), 3, 5, c, times(c, 0.7f));
    }
    return b;
}

meshgen::MeshBuilder build_tumbleweed_mesh(std::uint64_t seed) {
    meshgen::MeshBuilder b;
    SplitMix64 rng = seeded(seed);
    const glm::vec4 dark = srgb(0.55f, 0.45f, 0.28f), light = srgb(0.72f, 0.62f, 0.42f);
    for (int twig = 0; twig < 34; ++twig) {
        glm::vec3 v;
        float l2 = 0.0f;
        do {
            v.x = 2.0f * rng.next_unit() - 1.0f;
            v.y = 2.0f * rng.next_unit() - 1.0f;
            v.z = 2.0f * rng.next_unit() - 1.0f;
            l2 = glm::dot(v, v);
        } while (!(l2 > 0.0001f && l2 <= 1.0f));
        const glm::vec3 d = v / std::sqrt(l2);
        const float length = 0.35f + 0.2f * rng.next_unit();
        const glm::vec4 c = rng.next_unit() < 0.5f ? dark : light;
        box(b, d * (length / 2.0f), {0.018f, 0.018f, length / 2.0f}, c, turn_onto({0, 0, 1}, d, {0, 1, 0}));
    }
    return b;
}

meshgen::MeshBuilder build_dala_horse_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 red = srgb(0.72f, 0.06f, 0.05f), white = srgb(0.95f, 0.94f, 0.90f);
    const glm::vec4 yellow = srgb(0.98f, 0.78f, 0.12f), green = srgb(0.12f, 0.50f, 0.25f);
    const glm::vec4 blue = srgb(0.12f, 0.30f, 0.75f), brown = srgb(0.30f, 0.20f, 0.12f);
    struct Part {
        glm::vec3 centre, size;
        float tilt;
        glm::vec4 colour;
    };
    const Part body[] = {
        {{0.0f, 0.05f, 0.0f}, {0.28f, 0.10f, 0.84f}, 0.0f, brown},
        {{0.0f, 0.30f, -0.26f}, {0.18f, 0.40f, 0.22f}, 0.12f, red},
        {{0.0f, 0.30f, 0.26f}, {0.18f, 0.40f, 0.22f}, -0.12f, red},
        {{0.0f, 0.60f, 0.0f}, {0.20f, 0.32f, 0.80f}, 0.0f, red},
        {{0.0f, 0.84f, -0.30f}, {0.18f, 0.40f, 0.20f}, -0.45f, red},
        {{0.0f, 0.98f, -0.44f}, {0.17f, 0.16f, 0.28f}, 0.20f, red},
        {{0.0f, 1.07f, -0.34f}, {0.10f, 0.10f, 0.06f}, 0.0f, red},
        {{0.0f, 0.60f, 0.43f}, {0.10f, 0.28f, 0.10f}, 0.50f, red},
    };
    for (const Part& p : body) box(b, p.centre, p.size / 2.0f, p.colour, about_x(p.tilt));
    // Painted patches, each 2 mm proud of the one beneath.
    const Part patches[] = {
        {{0.102f, 0.66f, -0.02f}, {0.006f, 0.20f, 0.40f}, 0.0f, white},
        {{0.104f, 0.66f, -0.02f}, {0.006f, 0.14f, 0.32f}, 0.0f, green},
        {{0.106f, 0.66f, -0.02f}, {0.006f, 0.07f, 0.20f}, 0.0f, yellow},
        {{0.108f, 0.66f, -0.02f}, {0.006f, 0.04f, 0.08f}, 0.0f, blue},
        {{0.092f, 0.86f, -0.30f}, {0.006f, 0.06f, 0.16f}, -0.45f, white},
        {{0.088f, 1.00f, -0.47f}, {0.006f, 0.04f, 0.04f}, 0.0f, white},
    };
    for (const float s : {-1.0f, 1.0f})
        for (const Part& p : patches)
            box(b, {p.centre.x * s, p.centre.y, p.centre.z}, p.size / 2.0f, p.colour, about_x(p.tilt));
    box(b, {0.0f, 0.765f, -0.02f}, glm::vec3(0.21f, 0.02f, 0.24f) / 2.0f, blue);
    return b;
}

void vending_machine_meshes(eng::Assets<eng::Mesh>& meshes, std::span<const glm::vec4> colours, MeshHandles& out) {
    for (const glm::vec4 c : colours) out.push_back(meshes.add(meshgen::finish_mesh(build_vending_machine_mesh(c))));
}

void fruit_stand_meshes(eng::Assets<eng::Mesh>& meshes, std::span<const std::pair<glm::vec4, glm::vec4>> pairs,
                        MeshHandles& out) {
    for (const auto& [a, b] : pairs) out.push_back(meshes.add(meshgen::finish_mesh(build_fruit_stand_mesh(a, b))));
}

void cactus_meshes(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed, std::uint64_t first, std::uint64_t last,
                   MeshHandles& out) {
    for (std::uint64_t i = first; i < last; ++i)
        out.push_back(meshes.add(meshgen::finish_mesh(build_cactus_mesh((i + 51911u) ^ world_seed))));
}

void snowman_meshes(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed, std::uint64_t first, std::uint64_t last,
                    MeshHandles& out) {
    for (std::uint64_t i = first; i < last; ++i)
        out.push_back(meshes.add(meshgen::finish_mesh(build_snowman_mesh((i + 1440u) ^ world_seed))));
}

}  // namespace culture
