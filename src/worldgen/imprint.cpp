// Pressing the roads into the island's heights, with round pads at the dead
// ends of the airport road and the outer islets' bridges.
#include "worldgen/geometry.h"
#include "worldgen/helpers.h"
#include "worldgen/island_state.h"

#include <cmath>
#include <limits>
#include <optional>

namespace worldgen {
namespace {

constexpr std::uint64_t no_owner = ~0ull;

struct ImprintGrids {
    std::vector<float> weight = std::vector<float>(island_cells * island_cells, 0.0f);
    std::vector<float> target = std::vector<float>(island_cells * island_cells, 0.0f);
    std::vector<float> distance =
        std::vector<float>(island_cells * island_cells, std::numeric_limits<float>::max());
    std::vector<std::uint64_t> owner = std::vector<std::uint64_t>(island_cells * island_cells, no_owner);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(island_cells * island_cells, 0);
};

void imprint_segment(const std::vector<float>& heights, ImprintGrids& g, const Road& road, std::uint64_t index,
                     glm::vec3 p0, glm::vec3 p1) {
    const float core = road.half_width + 2.5f;
    const float falloff = road.has_pavement == 1 ? 3.0f : 14.0f;
    const float outer = core + falloff;
    const float mask_reach = road.half_width + 0.5f;
    const CellBox box =
        cell_box(island_grid, {std::min(p0.x, p1.x) - core - falloff, std::min(p0.z, p1.z) - core - falloff},
                 {std::max(p0.x, p1.x) + core + falloff, std::max(p0.z, p1.z) + core + falloff});
    for_each_cell(box, [&](std::size_t c, std::size_t r) {
        const SegmentFit fit = segment_fit(p0, p1, cell_centre(c), cell_centre(r));
        const float d = fit.distance;
        // Also skips a NaN distance.
        if (!(d <= outer)) return;
        const std::size_t i = r * island_cells + c;
        float w = d <= core ? 1.0f : smooth(outer, core, d);
        // Bridges must not drag the sea floor up.
        w = w * smooth(-0.5f, 0.8f, heights[i]);
        if (!(w > 0.0f)) return;
        const float target = (fit.t * (p1.y - p0.y) + p0.y) - 0.06f;
        const bool take = g.owner[i] == index
                              ? d < g.distance[i]
                              : (w > g.weight[i] || (w >= 1.0f && target < g.target[i]));
        if (take) {
            g.weight[i] = w;
            g.target[i] = target;
            g.distance[i] = d;
            g.owner[i] = index;
        }
        if (d <= mask_reach) g.mask[i] = 1;
    });
}

struct Pad {
    glm::vec2 centre;
    float height;
};

std::optional<Pad> pad_for(const IslandBuild& b, const Road& road) {
    if (road.points.size() < 2) return std::nullopt;
    if (road.to == no_town && road.has_pavement == 0 && road.from != islet_end) {
        const glm::vec3 e = road.points.back();
        const glm::vec3 prev = road.points[road.points.size() - 2];
        if (glm::length(plan(e) - b.airport.centre) > 62.0f) return std::nullopt;
        return Pad{plan(e) + unit_or(plan(e) - plan(prev), glm::vec2{0.0f}) * 10.0f, e.y - 0.06f};
    }
    if (road.from == islet_end && !b.islets.empty()) {
        const glm::vec3 f = road.points.front();
        for (const Islet& islet : b.islets) {
            if (islet.kind == IsletKind::Speedway) continue;  // the speedway has its track
            if (!(glm::length(islet.bridge_start - plan(f)) <= 3.0f)) continue;
            return Pad{plan(f) + unit_or(plan(f) - plan(road.points[1]), glm::vec2{0.0f}) * 10.0f, f.y - 0.06f};
        }
    }
    return std::nullopt;
}

void stamp_pad(std::vector<float>& heights, ImprintGrids& g, const Road& road, const Pad& pad) {
    const glm::vec2 first = plan(road.points.front());
    const glm::vec2 last = plan(road.points.back());
    const glm::vec2 end = glm::length(last - pad.centre) <= glm::length(first - pad.centre) ? last : first;
    const glm::vec2 o = unit_or(pad.centre - end, glm::vec2{0.0f});
    for_each_cell(cell_box(island_grid, pad.centre - 16.0f, pad.centre + 16.0f), [&](std::size_t c, std::size_t r) {
        const glm::vec2 p{cell_centre(c), cell_centre(r)};
        const float q = glm::length(p - pad.centre);
        const std::size_t i = r * island_cells + c;
        const glm::vec2 rel = p - end;
        // Behind the end the road's own imprint keeps its say.
        const float g_behind = rel.x * o.x + rel.y * o.y < 0.0f ? 1.0f - g.weight[i] : 1.0f;
        const float w = smooth(16.0f, 11.0f, q) * g_behind;
        if (w > 0.0f) heights[i] = heights[i] + w * (pad.height - heights[i]);
        if (q < 10.5f) g.mask[i] = 1;
    });
}

}  // namespace

void imprint_roads(IslandBuild& b) {
    ImprintGrids g;
    for (std::size_t r = 0; r < b.roads.size(); ++r) {
        const Road& road = b.roads[r];
        for (std::size_t s = 0; s + 1 < road.points.size(); ++s)
            imprint_segment(b.heights, g, road, r, road.points[s], road.points[s + 1]);
    }
    for (std::size_t i = 0; i < b.heights.size(); ++i) {
        const float w = g.weight[i];
        if (w > 0.0f) b.heights[i] = b.heights[i] + w * (g.target[i] - b.heights[i]);
    }
    for (const Road& road : b.roads)
        if (const std::optional<Pad> pad = pad_for(b, road)) stamp_pad(b.heights, g, road, *pad);
    b.road_weight = std::move(g.weight);
    b.road_mask = std::move(g.mask);
}

}  // namespace worldgen
