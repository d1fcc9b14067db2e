#include "worldgen/layout.h"

#include "engine/numeric.h"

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
    const float mc = static_cast<float>(w - 1) - 0.0001f;
    const float mr = static_cast<float>(h - 1) - 0.0001f;
    // fmax/fmin rather than clamp so that NaN lands on the edge.
    const float u = std::fmin(std::fmax((x + 1024.0f) * 0.5f, 0.0f), mc);
    const float v = std::fmin(std::fmax((z + 1024.0f) * 0.5f, 0.0f), mr);
    const float cf = std::floor(u);
    const float rf = std::floor(v);
    const auto c = static_cast<std::size_t>(cf);
    const auto r = static_cast<std::size_t>(rf);
    const float fx = u - cf;
    const float fz = v - rf;
    const float* row0 = layout.heights.data() + r * w;
    const float* row1 = row0 + w;
    const float h00 = row0[c];
    const float h10 = row0[c + 1];
    const float h01 = row1[c];
    const float h11 = row1[c + 1];
    if (fx + fz <= 1.0f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

}  // namespace worldgen
