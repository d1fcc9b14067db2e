// The ten tree species, the star layers of the snowy firs, the sway weights and the light
// far-view oaks. Every draw is taken in a fixed order, so a species and seed always give
// the same tree.
#include <algorithm>
#include <cmath>

#include "noise/noise.h"
#include "props/helpers.h"
#include "props/pieces.h"
#include "props/props.h"

namespace props {
namespace {

// The shared barks.
glm::vec4 bark_a() { return srgb(0.36f, 0.25f, 0.16f); }
glm::vec4 bark_b() { return srgb(0.25f, 0.17f, 0.10f); }

// Scales a crown colour by one overall and one per-channel factor: four draws.
glm::vec4 jitter(glm::vec4 c, float amount, SplitMix64& rng) {
    const float f = 1.0f + amount * (rng.next_unit() - 0.5f);
    for (int i = 0; i < 3; ++i) {
        const float k = f * (1.0f + 0.3f * amount * (rng.next_unit() - 0.5f));
        c[i] = std::max(0.0f, c[i] * k);
    }
    return c;
}

std::uint32_t seed_plus(std::uint32_t seed, std::uint32_t k) { return seed + k; }

void conifer(TreeMesh& t, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const float h = 7.0f + 4.0f * rng.next_unit();
    meshgen::add_cylinder(m, {0.0f, 0.25f * h, 0.0f}, kNoTurn, 0.32f, 0.18f, 0.25f * h, 7, bark_b(), bark_a(), true);
    for (int i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i) / 4.0f;
        const glm::vec4 leaf = srgb(0.12f + 0.05f * f, 0.30f + 0.08f * f, 0.13f);
        const float u1 = rng.next_unit();
        const float u2 = rng.next_unit();
        meshgen::add_cone(m, {0.0f, 0.22f * h + 0.62f * h * f, 0.0f}, about_y(kTau * u2),
                          (0.9f + 0.2f * u1) * (2.6f - 1.7f * f), 0.36f * h, 9, scaled(leaf, 0.7f), leaf);
    }
    t.trunk_radius = 0.3f;
    t.trunk_height = 0.5f * h;
}

void broadleaf(TreeMesh& t, std::uint32_t seed, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const float h = 4.0f + 2.0f * rng.next_unit();
    meshgen::add_cylinder(m, {0.0f, 0.5f * h, 0.0f}, kNoTurn, 0.38f, 0.26f, 0.5f * h, 8, bark_b(), bark_a(), false);
    const std::uint32_t n = 4 + static_cast<std::uint32_t>(rng.next_u64() % 3);
    const glm::vec4 leaf = srgb(0.22f, 0.46f, 0.14f);
    for (std::uint32_t b = 0; b < n; ++b) {
        const float a = static_cast<float>(b) / static_cast<float>(n) * kTau + 0.6f * rng.next_unit() - 0.3f;
        const float r = 1.6f + 0.8f * rng.next_unit();
        const float x = std::cos(a) * (0.8f + 0.8f * rng.next_unit());
        const float y = h - 0.4f + 1.8f * rng.next_unit();
        const float z = std::sin(a) * (0.8f + 0.8f * rng.next_unit());
        const glm::vec4 top = jitter(leaf, 0.3f, rng);
        meshgen::add_ellipsoid(m, {x, y, z}, glm::vec3(r), 6, 8, top, scaled(top, 0.55f), 0.22f, seed_plus(seed, b));
    }
    const glm::vec4 top = jitter(leaf, 0.2f, rng);
    meshgen::add_ellipsoid(m, {0.0f, h + 1.6f, 0.0f}, glm::vec3(2.2f), 6, 8, top, scaled(leaf, 0.6f), 0.2f,
                           seed_plus(seed, 99));
    t.trunk_radius = 0.38f;
    t.trunk_height = h;
}

void birch(TreeMesh& t, std::uint32_t seed, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const glm::vec4 white = srgb(0.9f, 0.9f, 0.86f);
    const float h = 6.0f + 3.0f * rng.next_unit();
    meshgen::add_cylinder(m, {0.0f, 0.45f * h, 0.0f}, kNoTurn, 0.2f, 0.12f, 0.45f * h, 7, white, white, false);
    const glm::vec4 band = srgb(0.15f, 0.15f, 0.15f);
    for (int i = 0; i < 5; ++i)
        meshgen::add_cylinder(m, {0.0f, (0.15f + 0.15f * static_cast<float>(i)) * h, 0.0f}, kNoTurn, 0.205f, 0.205f,
                              0.05f, 7, band, band, false);
    const glm::vec4 leaf = srgb(0.45f, 0.62f, 0.2f);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const float x = 1.4f * rng.next_unit() - 0.7f;
        const float z = 1.4f * rng.next_unit() - 0.7f;
        meshgen::add_ellipsoid(m, {x, 0.75f * h + 0.7f * static_cast<float>(i), z}, {1.4f, 1.8f, 1.4f}, 6, 8, leaf,
                               scaled(leaf, 0.6f), 0.25f, seed_plus(seed, i));
    }
    t.trunk_radius = 0.2f;
    t.trunk_height = 0.9f * h;
}

void palm(TreeMesh& t, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const float h = 6.0f + 3.0f * rng.next_unit();
    const float c = 0.1f + 0.2f * rng.next_unit();
    // Far, the trunk bends through half as many pieces, each as long as two; every piece's
    // colour is still drawn, so the rest of the tree draws the same.
    const int span = m.detail == meshgen::Detail::Far ? 2 : 1;
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 colour = jitter(bark_a(), 0.2f, rng);
        if (i % span != 0) continue;
        const float f = (static_cast<float>(i) + 0.5f * static_cast<float>(span - 1)) / 8.0f;
        const float r = 0.24f - 0.08f * f;
        meshgen::add_cylinder(m, {c * f * f * h, f * h + 0.0625f * h, 0.0f}, about_z(-1.5f * c * f), r, r,
                              (0.06875f + 0.0625f * static_cast<float>(span - 1)) * h, 7, colour, colour, false);
    }
    const glm::vec3 top{c * h, h, 0.0f};
    const glm::vec4 frond = srgb(0.2f, 0.5f, 0.15f);
    for (int i = 0; i < 7; ++i) {
        const float a = static_cast<float>(i) / 7.0f * kTau;
        const glm::vec3 d = glm::normalize(glm::vec3(std::cos(a), -0.25f, std::sin(a)));
        meshgen::add_box(m, {c * h + 1.4f * std::cos(a), h - 0.35f, 1.4f * std::sin(a)}, {1.5f, 0.04f, 0.35f},
                         shortest_arc({1.0f, 0.0f, 0.0f}, d), frond, 1.0f);
    }
    meshgen::add_ellipsoid(m, top, glm::vec3(0.35f), 4, 6, srgb(0.4f, 0.3f, 0.15f), srgb(0.3f, 0.2f, 0.1f), 0.0f, 0);
    t.trunk_radius = 0.24f;
    t.trunk_height = 0.5f * h;
}

void dead_tree(TreeMesh& t, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const glm::vec4 wood = srgb(0.35f, 0.32f, 0.30f);
    const float h = 4.0f + 3.0f * rng.next_unit();
    meshgen::add_cylinder(m, {0.0f, 0.5f * h, 0.0f}, kNoTurn, 0.25f, 0.08f, 0.5f * h, 6, wood, wood, false);
    for (int i = 0; i < 4; ++i) {
        const float a = kTau * rng.next_unit();
        const float y = (0.4f + 0.45f * rng.next_unit()) * h;
        const float e = 0.4f + 0.5f * rng.next_unit();
        const glm::vec3 d = glm::normalize(glm::vec3(std::cos(a), e, std::sin(a)));
        meshgen::add_cylinder(m, glm::vec3(0.0f, y, 0.0f) + 0.8f * d, shortest_arc({0.0f, 1.0f, 0.0f}, d), 0.06f,
                              0.06f, 0.8f, 5, wood, wood, false);
    }
    t.trunk_radius = 0.25f;
    t.trunk_height = 0.5f * h;
}

void blossom(TreeMesh& t, std::uint32_t seed, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const float h = 3.6f + 1.2f * rng.next_unit();
    meshgen::add_cylinder(m, {0.0f, 0.45f * h, 0.0f}, kNoTurn, 0.28f, 0.16f, 0.45f * h, 7, srgb(0.2f, 0.12f, 0.1f),
                          srgb(0.28f, 0.17f, 0.13f), false);
    const glm::vec4 limb = srgb(0.24f, 0.15f, 0.12f);
    for (int i = 0; i < 3; ++i) {
        const float a = static_cast<float>(i) / 3.0f * kTau + 0.6f * rng.next_unit() - 0.3f;
        const glm::vec3 d = glm::normalize(glm::vec3(std::cos(a), 1.1f, std::sin(a)));
        meshgen::add_cylinder(m, glm::vec3(0.0f, 0.7f * h, 0.0f) + 0.7f * d, shortest_arc({0.0f, 1.0f, 0.0f}, d),
                              0.09f, 0.09f, 0.8f, 5, limb, limb, false);
    }
    const std::uint32_t c = 5 + static_cast<std::uint32_t>(rng.next_u64() % 3);
    for (std::uint32_t i = 0; i < c; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(c) * kTau + 0.6f * rng.next_unit() - 0.3f;
        const float x = std::cos(a) * (1.0f + 0.9f * rng.next_unit());
        const float y = h - 0.3f + 1.3f * rng.next_unit();
        const float z = std::sin(a) * (1.0f + 0.9f * rng.next_unit());
        const glm::vec4 base = rng.next_unit() < 0.3f ? srgb(1.0f, 0.86f, 0.9f) : srgb(0.98f, 0.62f, 0.74f);
        const glm::vec4 top = jitter(base, 0.12f, rng);
        const float r = 1.3f + 0.6f * rng.next_unit();
        meshgen::add_ellipsoid(m, {x, y, z}, glm::vec3(r), 6, 8, top, scaled(top, 0.72f), 0.2f, seed_plus(seed, 3 * i));
    }
    meshgen::add_ellipsoid(m, {0.0f, h + 1.2f, 0.0f}, glm::vec3(1.9f), 6, 8, srgb(1.0f, 0.72f, 0.82f),
                           srgb(0.8f, 0.5f, 0.6f), 0.2f, seed_plus(seed, 77));
    t.trunk_radius = 0.28f;
    t.trunk_height = h;
}

void olive(TreeMesh& t, std::uint32_t seed, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const glm::vec4 wood = srgb(0.4f, 0.37f, 0.32f);
    const float h = 2.6f + 0.8f * rng.next_unit();
    for (int i = 0; i < 3; ++i) {
        const float e = static_cast<float>(i) / 3.0f;
        const float r = 0.26f - 0.06f * e;
        meshgen::add_cylinder(m, {0.25f * std::sin(5.0f * e), h * (0.18f + 0.3f * e), 0.15f * std::cos(3.0f * e)},
                              about_z(0.3f * std::sin(4.0f * e)), r, r, 0.18f * h, 7, wood, wood, false);
    }
    for (std::uint32_t i = 0; i < 6; ++i) {
        const float a = static_cast<float>(i) / 6.0f * kTau + 0.6f * rng.next_unit() - 0.3f;
        const float x = std::cos(a) * (0.7f + 0.8f * rng.next_unit());
        const float y = h - 0.2f + rng.next_unit();
        const float z = std::sin(a) * (0.7f + 0.8f * rng.next_unit());
        const glm::vec4 top = jitter(srgb(0.45f, 0.55f, 0.38f), 0.14f, rng);
        meshgen::add_ellipsoid(m, {x, y, z}, {1.2f, 0.8f, 1.2f}, 5, 7, top, scaled(top, 0.65f), 0.3f,
                               seed_plus(seed, 5 * i));
    }
    t.trunk_radius = 0.26f;
    t.trunk_height = h;
}

void snowy_fir(TreeMesh& t, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const float h = 8.0f + 6.5f * rng.next_unit();
    const glm::vec4 trunk = srgb(0.2f, 0.13f, 0.09f);
    meshgen::add_cylinder(m, {0.0f, 0.12f * h, 0.0f}, kNoTurn, 0.3f, 0.2f, 0.12f * h, 6, trunk, trunk, false);
    const glm::vec4 g1 = srgb(0.05f, 0.17f, 0.11f), g2 = srgb(0.025f, 0.09f, 0.07f);
    const glm::vec4 s1 = srgb(0.93f, 0.95f, 0.99f), s2 = srgb(0.72f, 0.79f, 0.9f);
    for (int i = 0; i < 6; ++i) {
        const float f = static_cast<float>(i) / 6.0f;
        const float r = (0.92f + 0.16f * rng.next_unit()) * (3.1f - 2.35f * f);
        const float p = kTau * rng.next_unit();
        const float y = 0.14f * h + 0.68f * h * f;
        const float th = 0.27f * h * (1.0f - 0.35f * f);
        add_star_layer(m, {0.0f, y, 0.0f}, r, th, 7, 0.32f, p, g2, g1);
        add_star_layer(m, {0.0f, y + 0.2f * th, 0.0f}, 0.84f * r, 0.82f * th, 7, 0.3f, p + 0.1f, s2, s1);
    }
    add_star_layer(m, {0.0f, 0.9f * h, 0.0f}, 0.5f, 0.14f * h, 5, 0.2f, 0.0f, s2, s1);
    t.trunk_radius = 0.3f;
    t.trunk_height = 0.5f * h;
}

struct LeafPair {
    glm::vec3 top;
    glm::vec3 bottom;
};

constexpr LeafPair kAutumnLeaves[6] = {
    {{0.3f, 0.4f, 0.12f}, {0.16f, 0.23f, 0.07f}},  {{0.4f, 0.46f, 0.14f}, {0.22f, 0.27f, 0.08f}},
    {{0.27f, 0.44f, 0.15f}, {0.14f, 0.26f, 0.08f}}, {{0.8f, 0.62f, 0.14f}, {0.5f, 0.34f, 0.07f}},
    {{0.84f, 0.5f, 0.1f}, {0.52f, 0.27f, 0.05f}},   {{0.72f, 0.34f, 0.09f}, {0.42f, 0.17f, 0.05f}},
};

void autumn(TreeMesh& t, std::uint32_t seed, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    std::uint32_t row = seed % 10;
    if (row >= 6) row -= 6;
    const glm::vec4 leaf_top = srgb(kAutumnLeaves[row].top);
    const glm::vec4 leaf_bottom = srgb(kAutumnLeaves[row].bottom);
    const float tr = 2.6f + rng.next_unit();
    meshgen::add_cylinder(m, {0.0f, 0.5f * tr, 0.0f}, kNoTurn, 0.26f, 0.17f, 0.5f * tr, 6, bark_b(), bark_a(), false);
    const float f = 2.1f + 0.6f * rng.next_unit();
    const glm::vec4 crown = jitter(leaf_top, 0.12f, rng);
    meshgen::add_ellipsoid(m, {0.0f, tr + 0.75f * f, 0.0f}, {f, 0.9f * f, f}, 5, 7, crown, leaf_bottom, 0.22f, seed);
    const std::uint32_t n = 3 + static_cast<std::uint32_t>(rng.next_u64() % 3);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(n) * kTau + 0.8f * rng.next_unit() - 0.4f;
        const float r = (0.5f + 0.22f * rng.next_unit()) * f;
        const float y = (rng.next_unit() - 0.3f) * f;
        const glm::vec4 top = jitter(leaf_top, 0.14f, rng);
        meshgen::add_ellipsoid(m, {0.72f * f * std::cos(a), tr + 0.75f * f + y, 0.72f * f * std::sin(a)}, glm::vec3(r),
                               4, 6, top, leaf_bottom, 0.2f, seed_plus(seed, 17 + i));
    }
    t.trunk_radius = 0.26f;
    t.trunk_height = tr;
}

void old_giant(TreeMesh& t, std::uint32_t seed, SplitMix64& rng) {
    meshgen::MeshBuilder& m = t.builder;
    const glm::vec4 bark = srgb(0.24f, 0.17f, 0.11f), dark = srgb(0.13f, 0.09f, 0.06f);
    const glm::vec4 l1 = srgb(0.13f, 0.25f, 0.08f), l2 = srgb(0.06f, 0.12f, 0.04f);
    const glm::vec4 r1 = srgb(0.32f, 0.12f, 0.13f), r2 = srgb(0.16f, 0.05f, 0.06f);
    const glm::vec3 up{0.0f, 1.0f, 0.0f};

    const float h = 5.0f + 1.5f * rng.next_unit();
    const float w = rng.next_unit();
    meshgen::add_cylinder(m, {0.0f, 0.5f * h, 0.0f}, about_y(w), 1.25f, 0.8f, 0.5f * h, 9, dark, bark, false);
    meshgen::add_cylinder(m, {0.0f, 0.5f, 0.0f}, kNoTurn, 1.75f, 1.2f, 0.55f, 9, dark, dark, false);

    const std::uint32_t roots = 5 + static_cast<std::uint32_t>(rng.next_u64() % 3);
    for (std::uint32_t i = 0; i < roots; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(roots) * kTau + 0.5f * rng.next_unit() - 0.25f;
        const float l = 2.6f + 2.0f * rng.next_unit();
        const glm::vec3 d = glm::normalize(glm::vec3(std::cos(a), -0.2f, std::sin(a)));
        meshgen::add_cylinder(m, {std::cos(a) * (1.0f + 0.45f * l), 0.25f, std::sin(a) * (1.0f + 0.45f * l)},
                              shortest_arc(up, d), 0.5f, 0.12f, l / 2.0f, 6, dark, bark, false);
    }

    const std::uint32_t boughs = 4 + static_cast<std::uint32_t>(rng.next_u64() & 1);
    for (std::uint32_t b = 0; b < boughs; ++b) {
        const float a = static_cast<float>(b) / static_cast<float>(boughs) * kTau + 0.6f * rng.next_unit() - 0.3f;
        const float e = 0.35f + 0.45f * rng.next_unit();
        const float l = 4.5f + 2.0f * rng.next_unit();
        const float y0 = (0.78f + 0.17f * rng.next_unit()) * h;
        const glm::vec3 d = glm::normalize(glm::vec3(std::cos(a), e, std::sin(a)));
        const glm::vec3 base{0.0f, y0, 0.0f};
        meshgen::add_cylinder(m, base + (l / 2.0f) * d, shortest_arc(up, d), 0.55f, 0.22f, l / 2.0f, 6, bark, bark,
                              false);
        const glm::vec3 tip = base + l * d;
        const std::uint32_t clusters = 2 + static_cast<std::uint32_t>(rng.next_u64() & 1);
        for (std::uint32_t i = 0; i < clusters; ++i) {
            glm::vec4 top = r1, bottom = r2;
            if (!(rng.next_unit() < 0.18f)) {
                top = jitter(l1, 0.1f, rng);
                bottom = l2;
            }
            const float x = 3.2f * rng.next_unit() - 1.6f;
            const float y = 1.5f * rng.next_unit() - 0.3f;
            const float z = 3.2f * rng.next_unit() - 1.6f;
            const float r = 2.2f + 1.1f * rng.next_unit();
            meshgen::add_ellipsoid(m, tip + glm::vec3(x, y, z), {r, 0.72f * r, r}, 4, 6, top, bottom, 0.25f,
                                   seed_plus(seed, 7 * b + i));
        }
    }

    for (std::uint32_t i = 0; i < 3; ++i) {
        const float x = 5.0f * rng.next_unit() - 2.5f;
        const float y = h + 4.5f + 2.0f * rng.next_unit();
        const float z = 5.0f * rng.next_unit() - 2.5f;
        const float r = 3.0f + rng.next_unit();
        const glm::vec4 top = jitter(l1, 0.1f, rng);
        meshgen::add_ellipsoid(m, {x, y, z}, {r, 0.7f * r, r}, 4, 7, top, l2, 0.25f, seed_plus(seed, 90 + i));
    }
    t.trunk_radius = 1.25f;
    t.trunk_height = h;
}

}  // namespace

TreeMesh build_tree_mesh(std::uint8_t species, std::uint32_t seed, meshgen::Detail detail) {
    SplitMix64 rng = seeded(static_cast<std::uint64_t>(seed) * 7919u + 13u);
    TreeMesh t;
    t.builder.detail = detail;
    switch (species) {
        case 0: conifer(t, rng); break;
        case 1: broadleaf(t, seed, rng); break;
        case 2: birch(t, seed, rng); break;
        case 3: palm(t, rng); break;
        case 4: dead_tree(t, rng); break;
        case 5: blossom(t, seed, rng); break;
        case 6: olive(t, seed, rng); break;
        case 7: snowy_fir(t, rng); break;
        case 8: autumn(t, seed, rng); break;
        default: old_giant(t, seed, rng); break;
    }
    return t;
}

void star_rim_points(std::uint32_t n, float phase, float radius, float inner_fraction, float height,
                     glm::vec3 centre, std::vector<glm::vec3>& out) {
    const std::uint32_t count = 2 * n;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float angle = static_cast<float>(i) / static_cast<float>(count) * kTau + phase;
        const bool tip = i % 2 == 0;
        const float r = tip ? radius : radius * (1.0f - inner_fraction);
        const float dy = tip ? -0.08f * height : 0.0f;
        out.push_back(centre + glm::vec3(std::cos(angle) * r, dy, std::sin(angle) * r));
    }
}

void add_star_layer(meshgen::MeshBuilder& mesh, glm::vec3 centre, float radius, float height, std::uint32_t points,
                    float inner_fraction, float phase, glm::vec4 a, glm::vec4 b) {
    std::vector<glm::vec3> rim;
    rim.reserve(2 * points);
    star_rim_points(points, phase, radius, inner_fraction, height, centre, rim);
    const glm::vec3 apex = centre + glm::vec3(0.0f, height, 0.0f);
    const glm::vec3 under = centre - glm::vec3(0.0f, 0.05f, 0.0f);
    const glm::vec4 upper = a + 0.35f * (b - a);
    const glm::vec4 lower = scaled(a, 0.55f);
    const std::size_t count = rim.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = (i + 1) % count;
        meshgen::add_triangle(mesh, rim[i], apex, rim[j], upper);
        meshgen::add_triangle(mesh, rim[j], under, rim[i], lower);
    }
}

void set_sway_weights(meshgen::MeshBuilder& mesh, float rigid_below) {
    float top = rigid_below + 0.01f;
    for (const glm::vec3& p : mesh.positions) top = std::max(top, p.y);
    const float span = top - rigid_below;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const float t = std::clamp((mesh.positions[i].y - rigid_below) / span, 0.0f, 1.0f);
        mesh.colours[i].a = std::pow((3.0f - 2.0f * t) * t * t, 1.5f);
    }
}

meshgen::MeshBuilder build_big_tree_builder(std::uint32_t variant) {
    meshgen::MeshBuilder m;
    const glm::vec4 b1 = srgb(0.24f, 0.17f, 0.11f), b2 = srgb(0.13f, 0.09f, 0.06f);
    const glm::vec4 g1 = srgb(0.13f, 0.25f, 0.08f), g2 = srgb(0.06f, 0.12f, 0.04f);
    meshgen::add_cylinder(m, {0.0f, 2.8f, 0.0f}, kNoTurn, 1.2f, 0.8f, 2.8f, 5, b2, b1, false);
    meshgen::add_ellipsoid(m, {0.0f, 10.8f, 0.0f}, {4.6f, 3.2f, 4.6f}, 3, 6, g1, g2, 0.2f, variant + 40);
    SplitMix64 rng = seeded(static_cast<std::uint64_t>(variant) + 2639u);
    for (std::uint32_t j = 0; j < 4; ++j) {
        const float u1 = rng.next_unit();
        const float u2 = rng.next_unit();
        const float angle = static_cast<float>(j) * (kPi / 2.0f) + 0.8f * u1 - 0.4f;
        const bool red = variant == 2 && j == 1;
        meshgen::add_ellipsoid(m, {4.6f * std::cos(angle), 8.4f + 1.4f * u2, 4.6f * std::sin(angle)},
                               {3.4f, 2.4f, 3.4f}, 3, 6, red ? srgb(0.32f, 0.12f, 0.13f) : g1,
                               red ? srgb(0.16f, 0.05f, 0.06f) : g2, 0.2f, j + 7 * variant + 50);
    }
    for (glm::vec4& c : m.colours) c.a = 0.0f;
    return m;
}

void make_big_tree_meshes(std::uint32_t first, std::uint32_t end, eng::Assets<eng::Mesh>& meshes,
                          std::vector<eng::Handle<eng::Mesh>>& out) {
    for (std::uint32_t a = first; a < end; ++a)
        out.push_back(meshes.add(meshgen::finish_mesh(build_big_tree_builder(a))));
}

}  // namespace props
