// The homes for sale as boxes and gables, their FOR SALE signs, and the furniture that fills
// the best one.
#include <cmath>

#include "homes/homes.h"

namespace homes {
namespace {

constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }
const glm::vec4 kWood = srgb(0.45f, 0.30f, 0.18f);

struct KindColours {
    glm::vec4 wall, trim, roof, floor;
};

KindColours colours_of(std::uint64_t kind) {
    switch (kind) {
        case 0: return {srgb(0.55f, 0.36f, 0.20f), srgb(0.40f, 0.25f, 0.14f), srgb(0.30f, 0.30f, 0.32f), srgb(0.50f, 0.38f, 0.26f)};
        case 1: return {srgb(0.95f, 0.80f, 0.70f), srgb(0.97f, 0.97f, 0.97f), srgb(0.55f, 0.20f, 0.15f), srgb(0.60f, 0.45f, 0.30f)};
        default: return {srgb(0.96f, 0.93f, 0.85f), srgb(0.97f, 0.97f, 0.97f), srgb(0.20f, 0.22f, 0.30f), srgb(0.75f, 0.70f, 0.62f)};
    }
}

void box(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 h, glm::vec4 colour, glm::quat r = kNoTurn) {
    meshgen::add_box(m, c, h, r, colour, 1.0f);
}

void rounded(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 h, float radius, glm::vec4 colour) {
    meshgen::add_rounded_box(m, c, h, kNoTurn, radius, 2, colour, 1.0f, glm::vec3{0.0f});
}

void cylinder(meshgen::MeshBuilder& m, glm::vec3 c, float radius, float height, std::uint32_t segments, glm::vec4 colour) {
    meshgen::add_cylinder(m, c, kNoTurn, radius, radius, height / 2.0f, segments, colour, colour, true);
}

}  // namespace

HouseMeshes build_house_meshes(std::uint64_t kind) {
    const HomeSpec& spec = HOME_KINDS[kind];
    const float hx = spec.half_extents.x, hz = spec.half_extents.y;
    const KindColours c = colours_of(kind);
    HouseMeshes out;
    const auto solid = [&](glm::vec3 centre, glm::vec3 half, glm::vec4 colour) {
        box(out.body, centre, half, colour);
        out.boxes.emplace_back(centre, half);
    };
    solid({0.0f, 0.1f, 0.0f}, {hx, 0.1f, hz}, c.floor);
    solid({0.0f, 1.7f, -hz}, {hx, 1.5f, 0.12f}, c.wall);
    for (const float s : {-1.0f, 1.0f}) solid({s * hx, 1.7f, 0.0f}, {0.12f, 1.5f, hz}, c.wall);
    const float w = (hx - 0.9f) / 2.0f;
    for (const float s : {-1.0f, 1.0f}) solid({s * (0.9f + w), 1.7f, hz}, {w, 1.5f, 0.12f}, c.wall);
    solid({0.0f, 2.8f, hz}, {0.9f, 0.4f, 0.12f}, c.wall);

    for (const float s : {1.0f, -1.0f}) box(out.body, {0.0f, 3.2f, s * hz}, {hx + 0.05f, 0.06f, 0.17f}, c.trim);
    for (const float s : {-1.0f, 1.0f}) box(out.body, {s * hx, 3.2f, 0.0f}, {0.17f, 0.06f, hz + 0.05f}, c.trim);
    for (const float s : {-1.0f, 1.0f}) box(out.body, {s * 0.9f, 1.4f, hz + 0.13f}, {0.06f, 1.2f, 0.02f}, c.trim);

    const glm::vec4 glass = srgb(0.45f, 0.70f, 0.95f);
    const int panes = std::max(1, static_cast<int>(hz / 2.2f));
    for (const float s : {-1.0f, 1.0f})
        for (int j = 0; j < panes; ++j)
            box(out.body, {s * (hx + 0.13f), 1.9f, 1.4f - hz + 2.2f * static_cast<float>(j)}, {0.02f, 0.5f, 0.55f}, glass);
    for (const float s : {-1.0f, 1.0f})
        box(out.body, {s * (0.9f + w), 1.9f, hz + 0.13f}, {std::min(w, 1.2f) * 0.6f, 0.5f, 0.02f}, glass);

    if (kind == 2) {
        for (const float s : {-1.0f, 1.0f}) cylinder(out.body, {s * 2.2f, 1.7f, hz + 0.9f}, 0.22f, 3.0f, 12, c.trim);
        box(out.body, {0.0f, 3.3f, hz + 0.9f}, {2.8f, 0.12f, 0.6f}, c.trim);
    }

    const float y = 0.55f * hz;
    const float p = std::atan2(y, hz);
    for (const float s : {-1.0f, 1.0f})
        box(out.roof, {0.0f, 3.2f + y / 2.0f, s * hz / 2.0f}, {hx + 0.35f, 0.08f, std::sqrt(y * y + hz * hz) / 2.0f + 0.35f},
            c.roof, glm::angleAxis(s * p, glm::vec3{1.0f, 0.0f, 0.0f}));
    for (const float x : {-hx, hx}) {
        // Both windings, so the gable shows from inside and out.
        meshgen::add_triangle(out.roof, {x, 3.2f, -hz}, {x, 3.2f + y, 0.0f}, {x, 3.2f, hz}, c.wall);
        meshgen::add_triangle(out.roof, {x, 3.2f, -hz}, {x, 3.2f, hz}, {x, 3.2f + y, 0.0f}, c.wall);
    }
    return out;
}

meshgen::MeshBuilder sign_mesh() {
    meshgen::MeshBuilder m;
    box(m, {0.0f, 0.6f, 0.0f}, {0.05f, 0.6f, 0.05f}, srgb(0.9f, 0.9f, 0.9f));
    box(m, {0.0f, 1.35f, 0.0f}, {0.55f, 0.32f, 0.04f}, srgb(0.85f, 0.15f, 0.15f));
    box(m, {0.0f, 1.35f, 0.045f}, {0.42f, 0.06f, 0.005f}, srgb(0.97f, 0.97f, 0.97f));
    return m;
}

meshgen::MeshBuilder bed_mesh() {
    meshgen::MeshBuilder m;
    box(m, {0.0f, 0.25f, 0.0f}, {0.75f, 0.25f, 1.05f}, kWood);
    rounded(m, {0.0f, 0.55f, 0.1f}, {0.7f, 0.1f, 0.95f}, 0.05f, srgb(0.35f, 0.45f, 0.8f));
    rounded(m, {0.0f, 0.7f, -0.8f}, {0.55f, 0.08f, 0.18f}, 0.05f, srgb(0.97f, 0.97f, 0.97f));
    box(m, {0.0f, 0.7f, -1.05f}, {0.75f, 0.45f, 0.05f}, kWood);
    return m;
}

meshgen::MeshBuilder catalogue_mesh() {
    meshgen::MeshBuilder m;
    box(m, {0.0f, 0.4f, 0.0f}, {0.35f, 0.4f, 0.3f}, kWood);
    box(m, {0.0f, 0.84f, 0.0f}, {0.2f, 0.04f, 0.14f}, srgb(0.85f, 0.2f, 0.3f));
    return m;
}

meshgen::MeshBuilder furniture_mesh(std::size_t item, std::uint32_t count) {
    meshgen::MeshBuilder m;
    switch (item) {
        case 0: {
            const glm::vec4 teal = srgb(0.2f, 0.55f, 0.6f);
            rounded(m, {0.0f, 0.3f, 0.0f}, {1.0f, 0.22f, 0.42f}, 0.08f, teal);
            rounded(m, {0.0f, 0.7f, -0.32f}, {1.0f, 0.3f, 0.12f}, 0.08f, teal);
            for (const float s : {-1.0f, 1.0f}) rounded(m, {s * 1.0f, 0.5f, 0.0f}, {0.12f, 0.3f, 0.42f}, 0.06f, teal);
            break;
        }
        case 1:
            box(m, {0.0f, 0.3f, 0.0f}, {0.7f, 0.3f, 0.25f}, kWood);
            box(m, {0.0f, 1.05f, 0.0f}, {0.65f, 0.42f, 0.05f}, srgb(0.05f, 0.05f, 0.06f));
            box(m, {0.0f, 1.05f, 0.06f}, {0.58f, 0.36f, 0.01f}, srgb(0.35f, 0.6f, 1.0f));
            break;
        case 2:
            box(m, {0.0f, 0.01f, 0.0f}, {1.2f, 0.012f, 0.85f}, srgb(0.7f, 0.15f, 0.15f));
            box(m, {0.0f, 0.02f, 0.0f}, {0.9f, 0.012f, 0.6f}, srgb(0.95f, 0.8f, 0.35f));
            break;
        case 3:
            cylinder(m, {0.0f, 0.05f, 0.0f}, 0.22f, 0.1f, 10, kWood);
            cylinder(m, {0.0f, 0.8f, 0.0f}, 0.03f, 1.5f, 6, srgb(0.2f, 0.2f, 0.2f));
            meshgen::add_cone(m, {0.0f, 1.4f, 0.0f}, kNoTurn, 0.32f, 0.4f, 12, srgb(1.0f, 0.9f, 0.6f), srgb(1.0f, 0.95f, 0.8f));
            break;
        case 4:
            cylinder(m, {0.0f, 0.2f, 0.0f}, 0.2f, 0.4f, 10, srgb(0.75f, 0.4f, 0.25f));
            meshgen::add_ellipsoid(m, {0.0f, 0.7f, 0.0f}, {0.35f, 0.45f, 0.35f}, 6, 8, srgb(0.25f, 0.65f, 0.25f),
                                   srgb(0.15f, 0.45f, 0.15f), 0.0f, 0);
            break;
        case 5:
            meshgen::add_rounded_box(m, {0.0f, 0.9f, 0.0f}, {0.4f, 0.9f, 0.35f}, kNoTurn, 0.06f, 2,
                                     srgb(0.95f, 0.95f, 0.96f), 1.0f, glm::vec3{0.0f});
            box(m, {0.0f, 1.1f, 0.36f}, {0.38f, 0.01f, 0.01f}, srgb(0.6f, 0.6f, 0.62f));
            box(m, {0.3f, 1.4f, 0.37f}, {0.02f, 0.18f, 0.02f}, srgb(0.6f, 0.6f, 0.62f));
            break;
        case 6: {
            box(m, {0.0f, 1.0f, 0.0f}, {0.7f, 1.0f, 0.2f}, kWood);
            const std::array<glm::vec4, 5> spines{srgb(0.8f, 0.2f, 0.2f), srgb(0.2f, 0.4f, 0.8f), srgb(0.9f, 0.75f, 0.2f),
                                                  srgb(0.2f, 0.6f, 0.3f), srgb(0.6f, 0.3f, 0.6f)};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 9; ++c)
                    box(m, {-0.58f + 0.145f * static_cast<float>(c), 0.32f + 0.46f * static_cast<float>(r), 0.08f},
                        {0.05f, 0.16f, 0.12f}, spines[static_cast<std::size_t>((c + 2 * r) % 5)]);
            break;
        }
        case 7: {
            box(m, {0.0f, 0.1f, 0.0f}, {0.7f, 0.1f, 0.25f}, kWood);
            box(m, {0.0f, 1.9f, 0.0f}, {0.7f, 0.05f, 0.25f}, kWood);
            box(m, {0.0f, 1.0f, -0.22f}, {0.7f, 0.9f, 0.03f}, srgb(0.3f, 0.1f, 0.1f));
            for (int k = 0; k < 3; ++k)
                box(m, {0.0f, 0.35f + 0.55f * static_cast<float>(k), 0.0f}, {0.68f, 0.02f, 0.22f}, srgb(0.85f, 0.9f, 0.95f));
            const glm::vec4 gold = srgb(1.0f, 0.8f, 0.25f);
            for (std::uint32_t k = 0; k < std::min(count, 15u); ++k) {
                const glm::vec3 at{static_cast<float>(k % 5) * 0.26f - 0.52f, static_cast<float>(k / 5) * 0.55f + 0.37f, 0.0f};
                cylinder(m, at + glm::vec3{0.0f, 0.01f, 0.0f}, 0.06f, 0.02f, 8, gold);
                cylinder(m, at + glm::vec3{0.0f, 0.05f, 0.0f}, 0.02f, 0.06f, 6, gold);
                meshgen::add_ellipsoid(m, at + glm::vec3{0.0f, 0.14f, 0.0f}, {0.09f, 0.08f, 0.09f}, 4, 8, gold, gold, 0.0f, 0);
            }
            break;
        }
        case 8: {
            for (const float y : {1.0f, 1.5f}) box(m, {0.0f, y, 0.0f}, {0.7f, 0.03f, 0.15f}, kWood);
            for (std::uint32_t k = 0; k < std::min(count, 14u); ++k) {
                const glm::vec3 at{static_cast<float>(k % 7) * 0.2f - 0.6f, static_cast<float>(k / 7) * 0.5f + 1.03f, 0.0f};
                cylinder(m, at + glm::vec3{0.0f, 0.05f, 0.0f}, 0.04f, 0.1f, 6, srgb(0.2f, 0.4f, 0.8f));
                // A face on top, a white beard below.
                meshgen::add_ellipsoid(m, at + glm::vec3{0.0f, 0.14f, 0.0f}, glm::vec3{0.045f}, 4, 6, srgb(1.0f, 0.8f, 0.65f),
                                       srgb(0.95f, 0.95f, 0.95f), 0.0f, 0);
                meshgen::add_cone(m, at + glm::vec3{0.0f, 0.17f, 0.0f}, kNoTurn, 0.045f, 0.14f, 6, srgb(0.85f, 0.1f, 0.1f),
                                  srgb(0.95f, 0.2f, 0.2f));
            }
            break;
        }
        case 9:
            box(m, {0.0f, 0.9f, 0.0f}, {0.35f, 0.9f, 0.35f}, srgb(0.15f, 0.1f, 0.35f));
            box(m, {0.0f, 1.3f, 0.36f}, {0.26f, 0.2f, 0.01f}, srgb(0.3f, 1.0f, 0.5f));
            box(m, {0.0f, 0.9f, 0.4f}, {0.3f, 0.04f, 0.08f}, srgb(0.9f, 0.2f, 0.3f));
            box(m, {0.0f, 1.72f, 0.36f}, {0.3f, 0.08f, 0.01f}, srgb(1.0f, 0.85f, 0.2f));
            break;
        case 10: {
            box(m, {0.0f, 0.4f, 0.0f}, {0.6f, 0.4f, 0.25f}, kWood);
            box(m, {0.0f, 1.1f, 0.0f}, {0.58f, 0.3f, 0.22f}, srgb(0.35f, 0.65f, 0.95f));
            const std::array<glm::vec4, 5> fins{srgb(1.0f, 0.5f, 0.1f), srgb(1.0f, 0.85f, 0.2f), srgb(0.9f, 0.3f, 0.5f),
                                                srgb(0.4f, 0.9f, 0.6f), srgb(0.95f, 0.95f, 0.95f)};
            for (std::uint32_t k = 0; k < std::min(count, 10u); ++k)
                box(m, {static_cast<float>(k % 5) * 0.2f - 0.4f, static_cast<float>(k / 5) * 0.2f + 0.95f, 0.23f},
                    {0.06f, 0.035f, 0.01f}, fins[k % 5]);
            break;
        }
        default: {
            box(m, {0.0f, 1.8f, 0.0f}, {0.55f, 0.45f, 0.03f}, srgb(0.8f, 0.6f, 0.2f));
            box(m, {0.0f, 1.8f, 0.035f}, {0.46f, 0.36f, 0.01f}, srgb(0.95f, 0.95f, 0.92f));
            const glm::vec4 patch = srgb(0.08f, 0.08f, 0.08f);
            for (const glm::vec3 p : {glm::vec3{-0.2f, 1.9f, 0.12f}, glm::vec3{0.15f, 1.7f, 0.15f}, glm::vec3{0.25f, 1.95f, 0.08f}})
                box(m, {p.x, p.y, 0.05f}, {p.z, 0.8f * p.z, 0.01f}, patch);
            break;
        }
    }
    return m;
}

}  // namespace homes
