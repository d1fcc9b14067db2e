// The woods' terrain: a valley winding from the tunnel mouth to a broad basin
// of forest floor, mountains on both sides and rim walls at the world's end.
#include "engine/jobs.h"
#include "noise.h"
#include "worldgen/geometry.h"
#include "worldgen/woods.h"

#include <cmath>
#include <limits>

namespace woods {
namespace {

using worldgen::smooth;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A sum of noise octaves at the listed frequencies and seed offsets, weights halving.
template <std::size_t N>
float octaves(std::uint32_t seed, float x, float z, float f0, const float (&scale)[N], const std::uint32_t (&offset)[N]) {
    float sum = 0.0f;
    float weight = 1.0f;
    for (std::size_t k = 0; k < N; ++k) {
        const float f = f0 * scale[k];
        sum += weight * noise2(x * f, z * f, seed + offset[k]);
        weight *= 0.5f;
    }
    return sum;
}

glm::vec2 catmull_rom(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

}  // namespace

north::SharedRecord<std::optional<Campsite>> CAMPSITE;

std::optional<WoodsTunnel> find_woods_tunnel(const worldgen::IslandLayout& layout) {
    const auto lagom = std::find_if(layout.towns.begin(), layout.towns.end(), [](const worldgen::Town& t) {
        return t.name == "Lagom" && t.centre.x > 3072.0f && t.centre.x <= 5120.0f;
    });
    if (lagom == layout.towns.end()) return std::nullopt;
    const float c = std::cos(lagom->angle);
    const float s = std::sin(lagom->angle);
    glm::vec2 dir{c, s};
    for (const glm::vec2 d : {glm::vec2{-c, -s}, glm::vec2{-s, c}, glm::vec2{s, -c}})
        if (d.x > dir.x) dir = d;
    for (float d = lagom->radius + 30.0f; d < 700.0f; d += 4.0f) {
        const glm::vec2 p = lagom->centre + d * dir;
        if (worldgen::height_at(layout, p.x, p.y) > lagom->base_height + 14.0f)
            return WoodsTunnel{{p.x, lagom->base_height + 1.5f, p.y}, {portal_x, lagom->base_height + 9.5f, p.y}};
    }
    return std::nullopt;
}

WoodsValley plan_woods_valley(std::uint64_t world_seed, std::optional<glm::vec3> woods_portal) {
    SplitMix64 stream{world_seed ^ 0x9E3779B97FEA0CE4ull};
    const float pz = woods_portal ? woods_portal->z : 0.0f;
    const float py = woods_portal ? woods_portal->y : 80.0f;
    const float u1 = stream.next_unit();
    const float zc = 120.0f * u1 - 60.0f + std::clamp(-0.35f * pz, -240.0f, 240.0f);
    const float u2 = stream.next_unit();
    const float u3 = stream.next_unit();
    const auto clamped = [](float x, float z) { return glm::vec2{x, std::clamp(z, -720.0f, 720.0f)}; };
    const glm::vec2 p[7] = {clamped(portal_x - 120.0f, pz),
                            clamped(portal_x, pz),
                            clamped(5680.0f, pz + 0.22f * (zc - pz) + 220.0f * u2 - 110.0f),
                            clamped(5980.0f, pz + 0.6f * (zc - pz) + 220.0f * u3 - 110.0f),
                            clamped(6250.0f, pz + 0.92f * (zc - pz)),
                            clamped(6590.0f, zc),
                            clamped(6890.0f, zc)};
    WoodsValley v;
    for (std::size_t i = 1; i <= 4; ++i) {
        const float span = glm::length(p[i + 1] - p[i]);
        const auto count = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(span / 10.0f)));
        for (std::int64_t k = 0; k < count; ++k)
            v.centreline.push_back(catmull_rom(p[i - 1], p[i], p[i + 1], p[i + 2],
                                               static_cast<float>(k) / static_cast<float>(count)));
    }
    v.centreline.push_back({6590.0f, zc});
    v.noise_seed = static_cast<std::uint32_t>(world_seed ^ 0xA070F1ull);
    v.floor_start = py - 0.06f;
    v.floor_end = py - 20.0f;
    v.ellipse = {{6590.0f, zc}, {440.0f, 520.0f}, v.floor_start};
    return v;
}

WoodsNoise woods_noise(std::uint32_t s, float x, float z) {
    WoodsNoise n;
    n.a = octaves(s, x, z, 0.011f, {1.0f, 2.0f}, {5u, 1018u});
    n.b = octaves(s, x, z, 0.006f, {1.0f, 2.0f}, {10u, 1023u});
    n.c = octaves(s, x, z, 0.0024f, {1.0f, 2.05f, 4.2025f, 8.615125f, 17.661005f}, {3u, 1016u, 2029u, 3042u, 4055u});
    n.d = 0.0f;
    float weight = 1.0f;
    const float scale[3] = {1.0f, 2.1f, 4.41f};
    const std::uint32_t offset[3] = {4u, 1017u, 2030u};
    for (std::size_t k = 0; k < 3; ++k) {
        n.d += weight * noise2((0.0062f * x + 7.0f) * scale[k], 0.0062f * z * scale[k], s + offset[k]);
        weight *= 0.5f;
    }
    n.e = octaves(s, x, z, 0.015f, {1.0f, 2.0f}, {7u, 1020u});
    n.f = octaves(s, x, z, 0.0045f, {1.0f, 2.0f, 4.0f}, {6u, 1019u, 2032u});
    n.g = octaves(s, x, z, 0.04f, {1.0f, 2.0f}, {9u, 1022u});
    n.h = octaves(s, x, z, 0.013f, {1.0f, 2.1f, 4.41f}, {8u, 1021u, 2034u});
    return n;
}

ValleyFit valley_fit(const WoodsValley& valley, glm::vec2 p, std::size_t& hint) {
    const std::vector<glm::vec2>& line = valley.centreline;
    const std::size_t segments = line.size() - 1;
    const auto fit = [&](std::size_t i) {
        const glm::vec2 a = line[i];
        const glm::vec2 ab = line[i + 1] - a;
        const float l2 = ab.x * ab.x + ab.y * ab.y;
        const float t = l2 < 1e-6f ? 0.0f : clamp01(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / l2);
        return std::pair{glm::length(p - (a + t * ab)), t};
    };
    // The nearest segment, the earliest of equals, as a plain scan in order finds it:
    // a segment whose box lies farther than the best so far cannot be nearer, and
    // starting from the last cell's winner makes that test bite at once.
    std::size_t best_i = std::min(hint, segments - 1);
    auto [best, best_t] = fit(best_i);
    for (std::size_t i = 0; i < segments; ++i) {
        if (i == best_i) continue;
        const glm::vec2 a = line[i];
        const glm::vec2 b = line[i + 1];
        const float bx = std::max({std::min(a.x, b.x) - p.x, p.x - std::max(a.x, b.x), 0.0f});
        const float bz = std::max({std::min(a.y, b.y) - p.y, p.y - std::max(a.y, b.y), 0.0f});
        const float slack = best + 1e-3f + best * 1e-5f;
        if (bx * bx + bz * bz > slack * slack) continue;
        const auto [d, t] = fit(i);
        if (d < best || (d == best && i < best_i)) {
            best = d;
            best_t = t;
            best_i = i;
        }
    }
    hint = best_i;
    float distance = best;
    const float along = (static_cast<float>(best_i) + best_t) / static_cast<float>(segments);
    // Behind the tunnel mouth the valley is measured from a point 60 m inside.
    const glm::vec2 dir = worldgen::unit_or(line[1] - line[0], {1.0f, 0.0f});
    const glm::vec2 q = line[0] + 60.0f * dir;
    if (dir.x * (q.x - p.x) + dir.y * (q.y - p.y) > 0.0f) distance = glm::length(p - q);
    return {distance, along};
}

ValleyFit valley_fit(const WoodsValley& valley, glm::vec2 p) {
    std::size_t hint = 0;
    return valley_fit(valley, p, hint);
}

namespace {

float height_with_fit(const WoodsValley& v, float x, float z, float seam, const ValleyFit& fit);

}  // namespace

float woods_height_at(const WoodsValley& v, float x, float z, float seam) {
    return height_with_fit(v, x, z, seam, valley_fit(v, {x, z}));
}

namespace {

float height_with_fit(const WoodsValley& v, float x, float z, float seam, const ValleyFit& fit) {
    const glm::vec2 p{x, z};
    const WoodsNoise n = woods_noise(v.noise_seed, x, z);
    const float r = fit.along;
    const float floor =
        v.floor_start + smooth(r) * (v.floor_end - v.floor_start) + smooth(r / 0.08f) * (n.a / 1.5f) * 1.6f;
    const float hill_a = v.floor_start + 60.0f + 40.0f * std::fabs(n.b / 1.5f);
    const float hill_b = v.floor_start + 70.0f +
                         190.0f * std::pow(std::max(0.0f, 1.0f - 2.2f * std::fabs(n.c / 1.9375f)), 1.4f) +
                         45.0f * std::max(0.0f, 1.0f - 2.0f * std::fabs(n.d / 1.75f));
    const float j = clamp01((520.0f - glm::length(p - v.centreline.front())) / 360.0f);
    const float mountains = hill_b + 0.85f * smooth(j) * (hill_a - hill_b);
    const float l = smooth((r - 0.05f) / 0.15f);
    const float rr = std::min(1.0f, std::max(0.0f, fit.distance - (50.0f + 25.0f * l)) / (190.0f + 60.0f * l));
    const float h1 = floor + (mountains - floor) * std::pow(rr, 1.45f + 0.55f * l);
    const float h2 = h1 + smooth((rr - 0.08f) / 0.42f) * (30.0f * n.h / 1.75f + 7.0f * n.g / 1.5f);
    const float ex = (x - v.ellipse.centre.x) / 440.0f;
    const float ez = (z - v.ellipse.centre.y) / 520.0f;
    const float e = std::sqrt(ex * ex + ez * ez);
    const float wb = std::min(1.0f, std::max(0.0f, e - 1.0f) * 440.0f / 240.0f);
    const float w = wb * wb;
    const float ground = v.floor_end + 9.0f * n.f / 1.75f + 2.5f * n.e / 1.5f;
    const float basin = ground + w * (mountains - ground);
    const float k = clamp01(0.5f + (basin - h2) / 60.0f);
    const float h3 = basin + k * (h2 - basin) - 30.0f * k * (1.0f - k);
    const float h4 = h3 + 85.0f * std::max(smooth((std::fabs(z) - 830.0f) / 185.0f), smooth((x - 7000.0f) / 160.0f));
    return seam + (h4 - seam) * smooth((x - 5120.0f) / 260.0f);
}

}  // namespace

void fill_woods_rows(std::span<float> grid, std::size_t first_row, std::size_t count, const WoodsFill& fill) {
    const std::size_t w = fill.row_width;
    for (std::size_t r = first_row; r < first_row + count; ++r) {
        if ((r + 1) * w > grid.size()) break;
        const float z = worldgen::cell_centre(r);
        const float seam = r < fill.seam.size() ? fill.seam[r] : 0.0f;
        std::size_t hint = 0;
        for (std::size_t c = first_column; c < w; ++c) {
            const float x = worldgen::cell_centre(c);
            grid[r * w + c] = height_with_fit(*fill.valley, x, z, seam, valley_fit(*fill.valley, {x, z}, hint));
        }
    }
}

void spawn_woods_height_threads(std::vector<float>& grid, std::size_t rows_per_chunk, const WoodsFill& fill) {
    if (fill.row_width == 0 || !fill.valley) return;
    const std::size_t rows = grid.size() / fill.row_width;
    eng::for_each_chunk("woods heights", rows, std::max<std::size_t>(rows_per_chunk, 1),
                        [&](std::size_t first, std::size_t count) { fill_woods_rows(grid, first, count, fill); });
}

worldgen::GroundKind woods_kind(const worldgen::IslandLayout& layout, const WoodsValley& valley, std::size_t c,
                                std::size_t r) {
    const std::size_t w = layout.grid_width;
    const std::size_t rows = layout.grid_rows;
    const auto h = [&](std::size_t col, std::size_t row) { return layout.heights[row * w + col]; };
    const float dx = h(std::min(c + 1, w - 1), r) - h(c == 0 ? 0 : c - 1, r);
    const float dz = h(c, std::min(r + 1, rows - 1)) - h(c, r == 0 ? 0 : r - 1);
    const float slope = std::sqrt(dx * dx + dz * dz) * 0.25f;
    const float x = worldgen::cell_centre(c);
    const float z = worldgen::cell_centre(r);
    const float n = noise2(0.03f * x, 0.03f * z, static_cast<std::uint32_t>(layout.seed) ^ 0xA070BCu);
    if (slope > 0.2f * n + 0.85f || (slope > 0.45f && h(c, r) > valley.floor_start + 200.0f + 30.0f * n))
        return worldgen::GroundKind::Rock;
    const float ex = (x - 6590.0f) / 440.0f;
    const float ez = (z - valley.ellipse.centre.y) / 520.0f;
    return smooth((1.06f - std::sqrt(ex * ex + ez * ez)) / 0.16f) > 0.5f ? worldgen::GroundKind::Dirt
                                                                          : worldgen::GroundKind::Grass;
}

void paint_woods_kinds(worldgen::IslandLayout& layout, const WoodsValley& valley) {
    for (std::size_t r = 0; r < layout.grid_rows; ++r)
        for (std::size_t c = first_column; c < layout.grid_width; ++c)
            layout.ground_kinds[r * layout.grid_width + c] = woods_kind(layout, valley, c, r);
}

void generate_woods_terrain(worldgen::IslandLayout& layout, const worldgen::GenOptions& options) {
    CAMPSITE.replace(std::nullopt);
    if (layout.grid_width < 3074) return;
    const std::optional<WoodsTunnel> tunnel = find_woods_tunnel(layout);
    const WoodsValley valley =
        plan_woods_valley(layout.seed, tunnel ? std::optional{tunnel->woods_portal} : std::nullopt);
    layout.woods_area = valley.ellipse;
    const std::vector<float> seam = north::copy_seam_heights(layout, 3072);
    const WoodsFill fill{&valley, seam, layout.grid_width};
    const std::size_t rows = options.rows_per_chunk != 0
                                 ? options.rows_per_chunk
                                 : eng::rows_per_chunk(layout.grid_rows, eng::machine_worker_count());
    spawn_woods_height_threads(layout.heights, rows, fill);
    paint_woods_kinds(layout, valley);
}

}  // namespace woods
