// The regions' road router: a coarse grid of 16 m cells over the widened world
// and an A* search that prefers gentle slopes and keeps off water, high ground
// and the circles it is given.
#include "engine/numeric.h"
#include "worldgen/geometry.h"
#include "worldgen/mainland.h"
#include "worldgen/open_heap.h"

#include <array>
#include <cmath>
#include <limits>

namespace mainland {
namespace {

constexpr std::uint64_t no_cell = std::numeric_limits<std::uint64_t>::max();

glm::vec2 cell_centre(const CoarseGrid& grid, std::uint64_t i) {
    return {(static_cast<float>(i % grid.cols) + 0.5f) * grid.cell - 1024.0f,
            (static_cast<float>(i / grid.cols) + 0.5f) * grid.cell - 1024.0f};
}

CoarseGrid sampled(const worldgen::IslandLayout& layout, std::uint64_t cols, std::uint64_t rows) {
    CoarseGrid grid;
    grid.cols = cols;
    grid.rows = rows;
    if (cols > 0) grid.heights = sample_coarse_heights(cols, coarse_cell, layout, 0, cols * rows);
    return grid;
}

std::uint64_t coarse_rows(const worldgen::IslandLayout& layout) {
    const auto h = static_cast<float>(static_cast<std::int64_t>(layout.grid_rows) - 1);
    return eng::saturating_cast<std::uint64_t>(h * 2.0f / coarse_cell);
}

// Index of cell (v + 1024) / cell along an axis of `count` cells.
std::uint64_t axis_cell(float v, float cell, std::uint64_t count) {
    const float f = std::floor((v + 1024.0f) / cell);
    const float top = static_cast<float>(count - 1);
    return eng::saturating_cast<std::uint64_t>(std::clamp(f, 0.0f, top));
}

}  // namespace

std::vector<float> sample_coarse_heights(std::uint64_t cols, float cell, const worldgen::IslandLayout& layout,
                                         std::uint64_t first, std::uint64_t end) {
    std::vector<float> out;
    if (end <= first) return out;
    out.reserve(end - first);
    for (std::uint64_t i = first; i < end; ++i)
        out.push_back(worldgen::height_at(layout, (static_cast<float>(i % cols) + 0.5f) * cell - 1024.0f,
                                          (static_cast<float>(i / cols) + 0.5f) * cell - 1024.0f));
    return out;
}

CoarseGrid coarse_height_grid(const worldgen::IslandLayout& layout) {
    const auto w = static_cast<float>(static_cast<std::int64_t>(layout.grid_width) - 1);
    return sampled(layout, eng::saturating_cast<std::uint64_t>(w * 2.0f / coarse_cell), coarse_rows(layout));
}

CoarseGrid coarse_height_grid_to(const worldgen::IslandLayout& layout, float east_x) {
    return sampled(layout, eng::saturating_cast<std::uint64_t>((east_x + 1024.0f) / coarse_cell),
                   coarse_rows(layout));
}

std::uint64_t coarse_cell_index(const CoarseGrid& grid, glm::vec2 p) {
    return axis_cell(p.y, grid.cell, grid.rows) * grid.cols + axis_cell(p.x, grid.cell, grid.cols);
}

namespace {

// Which cells' centres lie inside any of the circles, tested exactly as the
// search would, but only over each circle's own square of cells.
std::vector<std::uint8_t> cells_in_circles(const CoarseGrid& grid, const std::vector<AvoidCircle>& circles) {
    std::vector<std::uint8_t> out(grid.cols * grid.rows, 0);
    const auto span = [&grid](float centre, float radius, std::uint64_t count, std::uint64_t& lo, std::uint64_t& hi) {
        // A cell a whole cell past the rim on either side cannot be inside.
        const float first = std::floor((centre - radius - grid.cell + 1024.0f) / grid.cell);
        const float last = std::ceil((centre + radius + grid.cell + 1024.0f) / grid.cell);
        const float top = static_cast<float>(count - 1);
        if (!(last >= 0.0f) || !(first <= top)) return false;
        lo = eng::saturating_cast<std::uint64_t>(std::max(first, 0.0f));
        hi = eng::saturating_cast<std::uint64_t>(std::min(last, top));
        return true;
    };
    for (const AvoidCircle& circle : circles) {
        std::uint64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        if (!(circle.radius > 0.0f) || !span(circle.x, circle.radius, grid.cols, c0, c1) ||
            !span(circle.z, circle.radius, grid.rows, r0, r1))
            continue;
        for (std::uint64_t r = r0; r <= r1; ++r)
            for (std::uint64_t c = c0; c <= c1; ++c) {
                const std::uint64_t i = r * grid.cols + c;
                if (circle.radius > glm::length(cell_centre(grid, i) - glm::vec2{circle.x, circle.z})) out[i] = 1;
            }
    }
    return out;
}

}  // namespace

Route find_road_path(const CoarseGrid& grid, glm::vec2 start, glm::vec2 end, float water_penalty,
                     const std::vector<AvoidCircle>& circles) {
    const std::uint64_t n = grid.cols * grid.rows;
    // The open list holds 32-bit cells.
    if (n == 0 || grid.heights.size() < n || n > std::numeric_limits<std::uint32_t>::max()) return {start, end};
    const std::uint64_t s = coarse_cell_index(grid, start);
    const std::uint64_t g = coarse_cell_index(grid, end);
    if (s == g) return {start, end};

    std::vector<float> best(n, std::numeric_limits<float>::max());
    // The cost a cell was last expanded at: popped again at that cost, it
    // would offer every neighbour what it offered before, so it is passed over.
    std::vector<float> expanded(n, std::numeric_limits<float>::quiet_NaN());
    std::vector<std::uint64_t> previous(n, no_cell);
    const std::vector<std::uint8_t> avoided = cells_in_circles(grid, circles);
    worldgen::OpenHeap open;
    best[s] = 0.0f;
    open.push({static_cast<std::uint32_t>(s), 0.0f});
    const glm::vec2 goal_centre = cell_centre(grid, g);
    const auto cols = static_cast<std::int64_t>(grid.cols);
    const auto rows = static_cast<std::int64_t>(grid.rows);
    const float* heights = grid.heights.data();

    struct Step {
        std::int64_t dc, dr;
        float len;
    };
    const float straight = grid.cell * 1.0f;
    const float diagonal = grid.cell * 1.414f;
    const std::array<Step, 8> steps{{{1, 0, straight},
                                     {-1, 0, straight},
                                     {0, 1, straight},
                                     {0, -1, straight},
                                     {1, 1, diagonal},
                                     {1, -1, diagonal},
                                     {-1, 1, diagonal},
                                     {-1, -1, diagonal}}};
    while (!open.empty()) {
        const std::uint64_t at = open.pop().cell;
        if (at == g) break;
        const float cost = best[at];
        if (expanded[at] == cost) continue;
        expanded[at] = cost;
        const auto col = static_cast<std::int64_t>(at % grid.cols);
        const auto row = static_cast<std::int64_t>(at / grid.cols);
        const float here = heights[at];
        for (const Step& step : steps) {
            const std::int64_t nc = col + step.dc;
            const std::int64_t nr = row + step.dr;
            // The outermost ring of cells is never entered.
            if (nr < 1 || nr > rows - 2 || nc < 1 || nc > cols - 2) continue;
            const auto next = static_cast<std::uint64_t>(nr * cols + nc);
            const float len = step.len;
            const float h = heights[next];
            const float slope = std::fabs(h - here) / len;
            float c = len * (1.0f + 260.0f * slope * slope);
            if (h < 1.5f) c += water_penalty;
            if (h > 60.0f) c += (h - 60.0f) * 14.0f;
            if (avoided[next]) c += 400.0f;
            const float t = cost + c;
            if (t < best[next]) {
                best[next] = t;
                previous[next] = at;
                const glm::vec2 p{(static_cast<float>(nc) + 0.5f) * grid.cell - 1024.0f,
                                  (static_cast<float>(nr) + 0.5f) * grid.cell - 1024.0f};
                open.push({static_cast<std::uint32_t>(next), t + glm::length(p - goal_centre)});
            }
        }
    }

    Route out{end};
    for (std::uint64_t v = previous[g]; v != no_cell && v != s; v = previous[v]) out.push_back(cell_centre(grid, v));
    out.push_back(start);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<AvoidCircle> circles_between(const std::vector<AvoidCircle>& circles, glm::vec2 a, glm::vec2 b) {
    std::vector<AvoidCircle> out;
    for (const AvoidCircle& c : circles) {
        const glm::vec2 centre{c.x, c.z};
        if (glm::length(centre - a) > 1.0f && glm::length(centre - b) > 1.0f) out.push_back(c);
    }
    return out;
}

worldgen::Router route_avoiding(const CoarseGrid& grid, const std::vector<AvoidCircle>& circles) {
    return [&grid, &circles](glm::vec2 from, glm::vec2 to) {
        return find_road_path(grid, from, to, 90.0f, circles_between(circles, from, to));
    };
}

worldgen::Router region_router(const CoarseGrid& grid, const std::vector<AvoidCircle>& circles) {
    return [&grid, &circles](glm::vec2 from, glm::vec2 to) {
        std::vector<AvoidCircle> kept;
        for (const AvoidCircle& c : circles) {
            const glm::vec2 centre{c.x, c.z};
            if (c.radius < glm::length(centre - from) && c.radius < glm::length(centre - to)) kept.push_back(c);
        }
        return find_road_path(grid, from, to, 400.0f, kept);
    };
}

}  // namespace mainland
