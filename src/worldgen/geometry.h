#pragma once
// Small shared bits of the generator's arithmetic. All 32-bit floats,
// formed in the order the comments give, because the layout hash depends on it.
#include "engine/numeric.h"
#include "worldgen/layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace worldgen {

// t^2 (3 - 2t) after clamping t to 0..1.
inline float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Smoothstep between two edges, the edge difference formed first.
inline float smooth(float e0, float e1, float x) {
    const float span = e1 - e0;
    return smooth((x - e0) / span);
}

// std::pow of a base in [0, 1] to a positive power, answering 0 and 1 at once as pow
// does exactly: far from the valleys most cells sit at one end.
inline float pow_unit(float base, float power) {
    if (base == 0.0f) return 0.0f;
    if (base == 1.0f) return 1.0f;
    return std::pow(base, power);
}

// v scaled by its reciprocal length, when that is finite and positive.
inline std::optional<glm::vec2> unit_of(glm::vec2 v) {
    const float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    if (!(std::isfinite(inv) && inv > 0.0f)) return std::nullopt;
    return v * inv;
}

inline glm::vec2 unit_or(glm::vec2 v, glm::vec2 fallback) { return unit_of(v).value_or(fallback); }

// Floats in their total order (-NaN < -inf < ... < -0 < +0 < ... < +inf < NaN).
inline bool total_order_less(float a, float b) {
    auto key = [](float f) {
        auto i = std::bit_cast<std::int32_t>(f);
        i ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
        return i;
    };
    return key(a) < key(b);
}

inline float horizontal_distance(glm::vec3 p, float x, float z) {
    const float dx = x - p.x;
    const float dz = z - p.z;
    return std::sqrt(dx * dx + dz * dz);
}

struct SegmentFit {
    float distance;
    float t;
};

// Horizontal distance from (x, z) to segment a-b, which counts as its start
// point when shorter than a millimetre.
inline SegmentFit segment_fit(glm::vec2 a, glm::vec2 b, glm::vec2 p) {
    const float ex = b.x - a.x;
    const float ez = b.y - a.y;
    const float l2 = ex * ex + ez * ez;
    const float px = p.x - a.x;
    const float pz = p.y - a.y;
    if (l2 < 0.000001f) return {std::sqrt(px * px + pz * pz), 0.0f};
    const float t = std::clamp((px * ex + pz * ez) / l2, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * ex);
    const float dz = p.y - (a.y + t * ez);
    return {std::sqrt(dx * dx + dz * dz), t};
}

inline SegmentFit segment_fit(glm::vec3 a, glm::vec3 b, float x, float z) {
    return segment_fit(glm::vec2{a.x, a.z}, glm::vec2{b.x, b.z}, glm::vec2{x, z});
}

// Element of the nearest cell of a point.
inline std::size_t cell_index(const IslandLayout& layout, float x, float z) {
    return nearest_cell(z, layout.grid_rows) * layout.grid_width + nearest_cell(x, layout.grid_width);
}

// The island grid's own cell of a point (1025 x 1025).
inline std::size_t island_index(float x, float z) {
    return nearest_cell(z, island_cells) * island_cells + nearest_cell(x, island_cells);
}

// The columns x0..x1 and rows z0..z1 (inclusive) of a grid's cells that a box on the
// ground touches; empty when x0 > x1 or z0 > z1.
struct CellBox {
    std::size_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    bool empty() const { return x0 > x1 || z0 > z1; }
};

struct GridSize {
    std::size_t cols = 0;
    std::size_t rows = 0;
};
inline constexpr GridSize island_grid{island_cells, island_cells};
inline GridSize grid_size(const IslandLayout& layout) { return {layout.grid_width, layout.grid_rows}; }

// The cells of box [lo, hi] on the grid: from the floor of its low corner to the ceiling
// of its high one, in cells. A corner before the grid reads as its first cell; a box past
// its last column or row touches none.
inline CellBox cell_box(GridSize grid, glm::vec2 lo, glm::vec2 hi) {
    if (grid.cols == 0 || grid.rows == 0) return {1, 1, 0, 0};
    const auto first = [](float v) { return eng::saturating_cast<std::size_t>(std::floor((v + 1024.0f) * 0.5f)); };
    const auto last = [](float v, std::size_t count) {
        return std::min(eng::saturating_cast<std::size_t>(std::ceil((v + 1024.0f) * 0.5f)), count - 1);
    };
    return {first(lo.x), first(lo.y), last(hi.x, grid.cols), last(hi.y, grid.rows)};
}

// visit(col, row) for every cell of the box, rows outer, as the grids lie in memory.
template <typename F>
void for_each_cell(const CellBox& box, F&& visit) {
    if (box.empty()) return;
    for (std::size_t r = box.z0; r <= box.z1; ++r)
        for (std::size_t c = box.x0; c <= box.x1; ++c) visit(c, r);
}

// World coordinate of cell index c on either axis: x of a column, z of a row.
inline float cell_centre(std::size_t c) { return static_cast<float>(2 * static_cast<std::int64_t>(c) - 1024); }

}  // namespace worldgen
