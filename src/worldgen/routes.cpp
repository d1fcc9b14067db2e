// The coarse route finder and the samplers and tests handed to the road builders.
#include "worldgen/generator.h"
#include "worldgen/geometry.h"
#include "worldgen/open_heap.h"
#include "worldgen/queries.h"

#include <cmath>
#include <limits>

namespace worldgen {
namespace {

constexpr std::size_t no_cell = std::numeric_limits<std::size_t>::max();

std::size_t coarse_cell(float v) {
    const auto c = eng::saturating_cast<std::int64_t>((v + 1024.0f) / coarse_cell_size);
    return static_cast<std::size_t>(std::clamp<std::int64_t>(c, 0, coarse_cells - 1));
}

glm::vec2 coarse_centre(std::size_t c, std::size_t r) {
    return {(static_cast<float>(c) + 0.5f) * coarse_cell_size - 1024.0f,
            (static_cast<float>(r) + 0.5f) * coarse_cell_size - 1024.0f};
}

bool inside_any(const std::vector<TownCircle>& circles, float x, float z) {
    for (const TownCircle& c : circles)
        if (c.radius > glm::length(c.centre - glm::vec2{x, z})) return true;
    return false;
}

}  // namespace

CoarseHeights sample_coarse_heights(const std::vector<float>& island_heights) {
    CoarseHeights out;
    for (std::size_t r = 0; r < coarse_cells; ++r)
        for (std::size_t c = 0; c < coarse_cells; ++c) {
            const std::size_t i = (8 * r + 4) * island_cells + (8 * c + 4);
            out.heights[r * coarse_cells + c] = i < island_heights.size() ? island_heights[i] : 0.0f;
        }
    return out;
}

std::vector<glm::vec2> find_coarse_path(glm::vec2 start, glm::vec2 goal, const CoarseHeights& coarse,
                                        std::uint32_t gen, const std::vector<TownCircle>& circles) {
    constexpr float k = coarse_cell_size;
    const std::size_t s = coarse_cell(start.y) * coarse_cells + coarse_cell(start.x);
    const std::size_t g = coarse_cell(goal.y) * coarse_cells + coarse_cell(goal.x);
    if (s == g || coarse.heights.size() < coarse_cells * coarse_cells) return {start, goal};
    const glm::vec2 goal_centre = coarse_centre(g % coarse_cells, g / coarse_cells);

    std::vector<float> cost(coarse_cells * coarse_cells, std::numeric_limits<float>::max());
    std::vector<std::size_t> previous(coarse_cells * coarse_cells, no_cell);
    OpenHeap open;
    cost[s] = 0.0f;
    open.push({static_cast<std::uint32_t>(s), 0.0f});

    constexpr std::array<std::array<int, 2>, 8> steps{
        {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
    while (!open.empty()) {
        const std::size_t w = open.pop().cell;
        if (w == g) break;
        const auto wc = static_cast<int>(w % coarse_cells);
        const auto wr = static_cast<int>(w / coarse_cells);
        const float hw = coarse.heights[w];
        for (std::size_t si = 0; si < steps.size(); ++si) {
            const int nc = wc + steps[si][0];
            const int nr = wr + steps[si][1];
            if (nc < 1 || nc > 126 || nr < 1 || nr > 126) continue;  // the outer ring is never entered
            const auto n = static_cast<std::size_t>(nr) * coarse_cells + static_cast<std::size_t>(nc);
            const float len = si >= 4 ? k * 1.414f : k;
            const float hn = coarse.heights[n];
            const float slope = std::fabs(hn - hw) / len;
            float c = (slope * slope * 260.0f + 1.0f) * len;
            if (hn < 1.5f) c = c + 900.0f;
            if (hn > 70.0f) c = c + (hn - 70.0f) * 12.0f;
            const glm::vec2 centre = coarse_centre(static_cast<std::size_t>(nc), static_cast<std::size_t>(nr));
            if (gen >= 2)
                for (const TownCircle& circle : circles)
                    if (circle.radius > glm::length(centre - circle.centre)) c = c + k * 60.0f;
            if (cost[n] > cost[w] + c) {
                cost[n] = cost[w] + c;
                previous[n] = w;
                open.push({static_cast<std::uint32_t>(n), cost[n] + glm::length(centre - goal_centre)});
            }
        }
    }
    if (previous[g] == no_cell) return {start, goal};

    std::vector<glm::vec2> middle;
    for (std::size_t at = previous[g]; at != s && at != no_cell; at = previous[at])
        middle.push_back(coarse_centre(at % coarse_cells, at / coarse_cells));
    std::vector<glm::vec2> out;
    out.reserve(middle.size() + 2);
    out.push_back(start);
    out.insert(out.end(), middle.rbegin(), middle.rend());
    out.push_back(goal);
    return out;
}

float island_cell_height(const std::vector<float>& island_heights, float x, float z) {
    const std::size_t i = island_index(x, z);
    return i < island_heights.size() ? island_heights[i] : 0.0f;
}

bool is_water_cell(const std::vector<float>& island_heights, float x, float z) {
    return island_cell_height(island_heights, x, z) < 1.5f;
}

bool in_town_circle(std::uint32_t gen, const std::vector<TownCircle>& circles, float x, float z) {
    return gen >= 2 && inside_any(circles, x, z);
}

bool is_water_at(const IslandLayout& layout, float x, float z) { return height_at(layout, x, z) < 1.5f; }

bool in_circle_if(bool flag, const std::vector<TownCircle>& circles, float x, float z) {
    return flag && inside_any(circles, x, z);
}

void place_named(LayoutStream& stream, const std::vector<float>& island_heights, const std::vector<Town>& towns,
                 std::vector<Place>& places, const std::string& name, PlaceKind kind, float lowest,
                 float highest, float clearance) {
    for (int attempt = 0; attempt < 800; ++attempt) {
        const float theta = stream.next_unit() * 6.2831855f;
        const float r = std::sqrt(stream.next_unit()) * 768.0f;
        const glm::vec2 p{r * std::cos(theta), r * std::sin(theta)};
        const float h = island_cell_height(island_heights, p.x, p.y);
        if (!(h >= lowest && h <= highest)) continue;
        bool clear = true;
        for (const Town& t : towns)
            if (glm::length(t.centre - p) < t.radius + clearance) clear = false;
        for (const Place& other : places)
            if (glm::length(other.position - p) < 200.0f) clear = false;
        if (!clear) continue;
        places.push_back(Place{name, p, kind});
        return;
    }
}

bool open_level_spot(const IslandLayout& layout, const std::vector<SiteCircle>& sites, float x, float z,
                     float margin) {
    return road_sides_level(layout, sites, x, z, margin);
}

}  // namespace worldgen
