// The five designs as low-poly boxes: the finished house with the boxes its collider is
// made of, and the scaffolding that stands round it while it goes up.
#include <cmath>

#include "building/building.h"

namespace building {
namespace {

constexpr glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
constexpr float kWall = 0.36f;
constexpr float kHalfDoor = 0.75f;
constexpr float kDoorHeight = 2.25f;
// A front column nearer the middle than this would cut into the door.
constexpr float kDoorZone = 1.35f;

struct HousePalette {
    glm::vec4 wall, trim, roof, floor;
};

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

HousePalette palette_of(std::size_t design) {
    switch (design) {
        case 0: return {srgb(0.52f, 0.34f, 0.18f), srgb(0.36f, 0.22f, 0.12f), srgb(0.25f, 0.25f, 0.28f), srgb(0.5f, 0.38f, 0.26f)};
        case 1: return {srgb(0.95f, 0.68f, 0.22f), srgb(0.1f, 0.62f, 0.62f), srgb(0.78f, 0.25f, 0.14f), srgb(0.8f, 0.72f, 0.6f)};
        case 2: return {srgb(0.55f, 0.22f, 0.14f), srgb(0.97f, 0.97f, 0.95f), srgb(0.2f, 0.2f, 0.22f), srgb(0.55f, 0.42f, 0.3f)};
        case 3: return {srgb(0.9f, 0.84f, 0.72f), srgb(0.97f, 0.97f, 0.97f), srgb(0.42f, 0.44f, 0.48f), srgb(0.65f, 0.55f, 0.42f)};
        default: return {srgb(0.97f, 0.97f, 0.95f), srgb(0.55f, 0.5f, 0.45f), srgb(0.9f, 0.9f, 0.9f), srgb(0.85f, 0.82f, 0.78f)};
    }
}

glm::quat about_x(float a) { return glm::angleAxis(a, glm::vec3{1.0f, 0.0f, 0.0f}); }

struct Builder {
    HouseMesh& out;
    void box(glm::vec3 c, glm::vec3 h, glm::vec4 colour, glm::quat r = kNoTurn) {
        meshgen::add_box(out.mesh, c, h, r, colour, 1.0f);
    }
    void wall(glm::vec3 c, glm::vec3 h, glm::vec4 colour) {
        box(c, h, colour);
        out.colliders.push_back({c, h});
    }
};

void add_windows(Builder& b, std::size_t design, float W, float D, glm::vec4 glass, glm::vec4 trim) {
    const WindowLayout w = window_layout(design);
    for (const float y : w.rows) {
        for (const float x : w.front) {
            if (y == w.rows.front() && std::abs(x) < kDoorZone) continue;
            b.box({x, y, -0.01f - D}, {0.5f, 0.55f, 0.03f}, glass);
            b.box({x, y - 0.62f, -0.04f - D}, {0.6f, 0.06f, 0.06f}, trim);
        }
        for (const float z : w.side)
            for (const float s : {-1.0f, 1.0f}) b.box({s * (W + 0.01f), y, z}, {0.03f, 0.55f, 0.5f}, glass);
    }
}

void add_top(Builder& b, std::size_t design, float W, float D, float H, const HousePalette& p) {
    if (design == 2) {
        for (int k = 0; k < 4; ++k) {
            const float fk = static_cast<float>(k);
            const float half = (1.0f - 0.25f * fk) * W;
            b.box({0.0f, H + 0.4f + 0.8f * fk, 0.18f - D}, {half, 0.4f, 0.18f}, p.wall);
            b.box({0.0f, H + 0.82f + 0.8f * fk, 0.18f - D}, {half + 0.05f, 0.03f, 0.21f}, p.trim);
        }
        b.box({0.0f, H + 0.05f, 0.0f}, {W + 0.05f, 0.08f, D}, p.roof);
        b.box({0.0f, H + 3.4f, -0.3f - D}, {0.08f, 0.08f, 0.5f}, srgb(0.35f, 0.25f, 0.15f));
        return;
    }
    if (design == 4) {
        b.box({0.0f, H + 0.1f, 0.0f}, {W + 0.2f, 0.12f, D + 0.2f}, p.roof);
        b.box({0.0f, H + 0.4f, D + 0.1f}, {W + 0.2f, 0.25f, 0.1f}, p.trim);
        b.box({0.0f, H + 0.4f, -0.1f - D}, {W + 0.2f, 0.25f, 0.1f}, p.trim);
        b.box({0.0f, 0.05f, -3.5f - D}, {0.7f * W, 0.06f, 2.4f}, srgb(0.85f, 0.85f, 0.82f));
        b.box({0.0f, 0.1f, -3.5f - D}, {0.62f * W, 0.03f, 2.0f}, srgb(0.2f, 0.62f, 0.85f));
        return;
    }
    const float r = 0.7f * D;
    const float R = D + 0.35f;
    const float a = std::atan2(r, R);
    const float L = 0.5f * std::sqrt(r * r + R * R);
    for (const float s : {-1.0f, 1.0f}) b.box({0.0f, H + r / 2.0f, s * R / 2.0f}, {W + 0.35f, 0.1f, L}, p.roof, about_x(s * a));
    const float gx = W - 0.18f;
    meshgen::add_triangle(b.out.mesh, {-gx, H, -D}, {-gx, H, D}, {-gx, H + r, 0.0f}, p.wall);
    meshgen::add_triangle(b.out.mesh, {gx, H, -D}, {gx, H + r, 0.0f}, {gx, H, D}, p.wall);
    if (design == 0) {
        b.box({0.5f * W, H + 0.8f * r, 0.3f * D}, {0.25f, 0.6f * r, 0.25f}, srgb(0.45f, 0.42f, 0.40f));
    } else if (design == 1) {
        for (const float s : {-1.0f, 1.0f}) b.box({s * 1.85f, 1.2f, -1.3f - D}, {0.08f, 1.2f, 0.08f}, p.trim);
        b.box({0.0f, 2.45f, -0.7f - D}, {2.15f, 0.07f, 0.8f}, p.roof, about_x(-0.2f));
        b.box({0.0f, 0.14f, -0.7f - D}, {2.15f, 0.12f, 0.8f}, srgb(0.75f, 0.65f, 0.5f));
    }
}

}  // namespace

WindowLayout window_layout(std::size_t design) {
    design = clamp_design(design);
    const HouseDesign& d = HOUSE_DESIGNS[design];
    const float W = d.half_width, D = d.half_depth;
    WindowLayout out;
    const int rows = (design == 2 || design == 4) ? static_cast<int>(std::floor(d.height / 2.9f)) : 1;
    for (int f = 0; f < rows; ++f) out.rows.push_back(1.55f + 2.9f * static_cast<float>(f));
    const int nx = std::max(static_cast<int>(std::floor((2.0f * W - 1.0f) / 2.2f)), 1);
    const int nz = std::max(static_cast<int>(std::floor((2.0f * D - 1.0f) / 2.4f)), 1);
    for (int i = 0; i < nx; ++i) out.front.push_back((static_cast<float>(i) + 0.5f) * 2.0f * W / static_cast<float>(nx) - W);
    for (int j = 0; j < nz; ++j) out.side.push_back((static_cast<float>(j) + 0.5f) * 2.0f * D / static_cast<float>(nz) - D);
    return out;
}

std::vector<float> front_panes_on_ground_floor(std::size_t design) {
    std::vector<float> out;
    for (const float x : window_layout(design).front)
        if (std::abs(x) >= kDoorZone) out.push_back(x);
    return out;
}

std::vector<float> scaffold_levels(std::size_t design) {
    const HouseDesign& d = HOUSE_DESIGNS[clamp_design(design)];
    const float Hs = d.height + 1.2f;
    std::vector<float> out;
    for (int level = 0;; ++level) {
        const float y = 1.9f + 2.0f * static_cast<float>(level);
        if (!(y < Hs)) break;
        out.push_back(y);
    }
    return out;
}

std::size_t clamp_design(std::uint64_t design) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(design, HOUSE_DESIGNS.size() - 1));
}

HouseMesh house_mesh(std::size_t design) {
    design = clamp_design(design);
    const HouseDesign& d = HOUSE_DESIGNS[design];
    const float W = d.half_width, D = d.half_depth, H = d.height;
    const HousePalette p = palette_of(design);
    HouseMesh out;
    Builder b{out};

    b.box({0.0f, 0.1f, 0.0f}, {W - 0.01f, 0.1f, D - 0.01f}, p.floor);

    // The bed stands in the back corner; the bed entity sits just above it.
    const float bx = W - 1.3f, bz = D - 1.45f;
    b.box({bx, 0.35f, bz}, {0.95f, 0.15f, 1.1f}, srgb(0.45f, 0.30f, 0.18f));
    b.box({bx, 0.56f, bz}, {0.88f, 0.08f, 1.02f}, srgb(0.95f, 0.95f, 0.93f));
    b.box({bx, 0.67f, bz + 0.72f}, {0.7f, 0.07f, 0.22f}, srgb(0.99f, 0.99f, 0.99f));
    b.box({bx, 0.65f, bz - 0.25f}, {0.91f, 0.05f, 0.76f}, p.trim);

    const float half_wall = kWall / 2.0f;
    b.wall({0.0f, H / 2.0f, D - half_wall}, {W, H / 2.0f, half_wall}, p.wall);
    for (const float s : {-1.0f, 1.0f}) b.wall({s * (W - half_wall), H / 2.0f, 0.0f}, {half_wall, H / 2.0f, D}, p.wall);
    const float w = (W - kHalfDoor) / 2.0f;
    for (const float s : {-1.0f, 1.0f})
        b.wall({s * (kHalfDoor + w), H / 2.0f, half_wall - D}, {w, H / 2.0f, half_wall}, p.wall);
    b.wall({0.0f, (H + kDoorHeight) / 2.0f, half_wall - D}, {kHalfDoor, (H - kDoorHeight) / 2.0f, half_wall}, p.wall);

    for (const float s : {-1.0f, 1.0f}) b.box({s * 0.815f, 1.125f, 0.02f - D}, {0.06f, 1.125f, 0.04f}, p.trim);
    b.box({0.0f, 2.315f, 0.02f - D}, {0.87f, 0.06f, 0.04f}, p.trim);

    add_windows(b, design, W, D, srgb(0.4f, 0.62f, 0.8f), p.trim);
    add_top(b, design, W, D, H, p);

    // A lid over the walls, so nothing drops in from above; it has no mesh of its own.
    out.colliders.push_back({{0.0f, H + 0.05f, 0.0f}, {W, 0.08f, D}});
    return out;
}

meshgen::MeshBuilder scaffold_mesh(std::size_t design) {
    const HouseDesign& d = HOUSE_DESIGNS[clamp_design(design)];
    const float Ws = d.half_width + 0.9f, Ds = d.half_depth + 0.9f, Hs = d.height + 1.2f;
    const glm::vec4 pole = srgb(0.7f, 0.72f, 0.75f), plank = srgb(0.75f, 0.55f, 0.30f);
    meshgen::MeshBuilder m;
    const glm::vec3 pole_half{0.05f, Hs / 2.0f, 0.05f};

    const int nx = std::max(static_cast<int>(std::ceil(2.0f * Ws / 2.5f)), 1);
    for (int i = 0;; ++i) {
        const float x = -Ws + static_cast<float>(i) * 2.0f * Ws / static_cast<float>(nx);
        if (!(x <= Ws + 0.01f)) break;
        for (const float z : {-Ds, Ds}) meshgen::add_box(m, {x, Hs / 2.0f, z}, pole_half, kNoTurn, pole, 1.0f);
    }
    const int nz = std::max(static_cast<int>(std::ceil(2.0f * Ds / 2.5f)), 1);
    for (int j = 0;; ++j) {
        const float z = -Ds + static_cast<float>(j) * 2.0f * Ds / static_cast<float>(nz);
        if (!(z <= Ds + 0.01f)) break;
        for (const float x : {-Ws, Ws}) meshgen::add_box(m, {x, Hs / 2.0f, z}, pole_half, kNoTurn, pole, 1.0f);
    }
    for (const float y : scaffold_levels(design)) {
        for (const float z : {-Ds, Ds}) meshgen::add_box(m, {0.0f, y, z}, {Ws, 0.04f, 0.35f}, kNoTurn, plank, 1.0f);
        for (const float x : {-Ws, Ws}) meshgen::add_box(m, {x, y, 0.0f}, {0.35f, 0.04f, Ds}, kNoTurn, plank, 1.0f);
    }
    return m;
}

}  // namespace building
