#include "worldgen/layout.h"

#include "engine/numeric.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace worldgen {

std::size_t nearest_cell(float v, std::size_t count) {
    const float g = (v + 1024.0f) * 0.5f;
    const auto c = eng::round_to<std::uint64_t>(g);  // negative and NaN give 0
    const std::size_t last = count == 0 ? 0 : count - 1;
    return c > last ? last : static_cast<std::size_t>(c);
}

float cell_height(const IslandLayout& layout, std::size_t c, std::size_t r) {
    const std::size_t w = layout.grid_width;
    const std::size_t h = layout.grid_rows;
    if (w == 0 || h == 0 || layout.heights.size() < w * h) return 0.0f;
    if (c > w - 1) c = w - 1;
    if (r > h - 1) r = h - 1;
    return layout.heights[r * w + c];
}

float height_at(const IslandLayout& layout, float x, float z) {
    const std::size_t w = layout.grid_width;
    const std::size_t h = layout.grid_rows;
    // A layout without a full grid answers sea level rather than reading past it.
    if (w < 2 || h < 2 || layout.heights.size() < w * h) return 0.0f;
    const float mc = static_cast<float>(static_cast<std::int64_t>(w - 1)) - 0.0001f;
    const float mr = static_cast<float>(static_cast<std::int64_t>(h - 1)) - 0.0001f;
    // Written so that NaN lands on the edge: a comparison with NaN is false.
    float u = (x + 1024.0f) * 0.5f;
    float v = (z + 1024.0f) * 0.5f;
    u = u > 0.0f ? u : 0.0f;
    v = v > 0.0f ? v : 0.0f;
    u = u < mc ? u : mc;
    v = v < mr ? v : mr;
    // u and v are non-negative and small here, so truncation is floor.
    const auto c = static_cast<std::int32_t>(u);
    const auto r = static_cast<std::int32_t>(v);
    const float fx = u - static_cast<float>(c);
    const float fz = v - static_cast<float>(r);
    // On the 4097-wide grid the pulled-in edge rounds back to 4096 itself, so
    // the far corners are clamped like cell_height's.
    const std::size_t c0 = static_cast<std::size_t>(c);
    const std::size_t c1 = std::min(c0 + 1, w - 1);
    const std::size_t r0 = static_cast<std::size_t>(r) * w;
    const std::size_t r1 = std::min(static_cast<std::size_t>(r) + 1, h - 1) * w;
    const float* grid = layout.heights.data();
    const float h00 = grid[r0 + c0];
    const float h10 = grid[r0 + c1];
    const float h01 = grid[r1 + c0];
    const float h11 = grid[r1 + c1];
    // Both triangles, then a bitwise select: random points would mispredict a
    // branch half the time.
    const float lower = h00 + fx * (h10 - h00) + fz * (h01 - h00);
    const float upper = h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
    const std::uint32_t take_upper = 0u - static_cast<std::uint32_t>(fx + fz > 1.0f);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(lower) & ~take_upper) |
                                (std::bit_cast<std::uint32_t>(upper) & take_upper));
}

}  // namespace worldgen
