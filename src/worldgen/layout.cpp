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

}  // namespace worldgen
