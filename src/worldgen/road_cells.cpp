#include "worldgen/road_cells.h"

#include <algorithm>
#include <cmath>

#include "worldgen/geometry.h"
#include "worldgen/queries.h"

namespace worldgen {
namespace {

constexpr float kCell = 16.0f;
// Files every segment a metre wider than asked, so rounding never leaves one out.
constexpr float kSlack = 1.0f;

}  // namespace

RoadCells::RoadCells(const std::vector<Road>& roads, float reach) : reach_(reach) {
    float lo_x = 0.0f, lo_z = 0.0f, hi_x = 0.0f, hi_z = 0.0f;
    bool any = false;
    for (const Road& road : roads) {
        if (road.points.size() < 2) continue;
        const float widen = road.half_width + reach + kSlack;
        for (const glm::vec3& p : road.points) {
            if (!any) {
                lo_x = hi_x = p.x;
                lo_z = hi_z = p.z;
                any = true;
            }
            lo_x = std::min(lo_x, p.x - widen);
            lo_z = std::min(lo_z, p.z - widen);
            hi_x = std::max(hi_x, p.x + widen);
            hi_z = std::max(hi_z, p.z + widen);
        }
    }
    if (!any) return;
    origin_x_ = lo_x;
    origin_z_ = lo_z;
    columns_ = static_cast<std::int64_t>(std::floor((hi_x - lo_x) / kCell)) + 1;
    rows_ = static_cast<std::int64_t>(std::floor((hi_z - lo_z) / kCell)) + 1;
    const auto cell_count = static_cast<std::size_t>(columns_ * rows_);

    auto each_cell = [&](auto&& visit) {
        for (std::size_t r = 0; r < roads.size(); ++r) {
            const Road& road = roads[r];
            if (road.points.size() < 2) continue;
            const float widen = road.half_width + reach + kSlack;
            for (std::size_t j = 0; j + 1 < road.points.size(); ++j) {
                const glm::vec3 a = road.points[j], b = road.points[j + 1];
                const auto c0 = static_cast<std::int64_t>(std::floor((std::min(a.x, b.x) - widen - lo_x) / kCell));
                const auto c1 = static_cast<std::int64_t>(std::floor((std::max(a.x, b.x) + widen - lo_x) / kCell));
                const auto r0 = static_cast<std::int64_t>(std::floor((std::min(a.z, b.z) - widen - lo_z) / kCell));
                const auto r1 = static_cast<std::int64_t>(std::floor((std::max(a.z, b.z) + widen - lo_z) / kCell));
                for (std::int64_t row = std::max<std::int64_t>(r0, 0); row <= std::min(r1, rows_ - 1); ++row)
                    for (std::int64_t col = std::max<std::int64_t>(c0, 0); col <= std::min(c1, columns_ - 1); ++col)
                        visit(static_cast<std::size_t>(row * columns_ + col), (std::uint64_t{r} << 32) | j);
            }
        }
    };
    starts_.assign(cell_count + 1, 0);
    each_cell([&](std::size_t cell, std::uint64_t) { ++starts_[cell + 1]; });
    for (std::size_t i = 0; i < cell_count; ++i) starts_[i + 1] += starts_[i];
    segments_.resize(starts_.back());
    std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
    each_cell([&](std::size_t cell, std::uint64_t segment) { segments_[fill[cell]++] = segment; });
}

std::int64_t RoadCells::cell_of(float x, float z) const {
    if (columns_ == 0) return -1;
    const float fc = std::floor((x - origin_x_) / kCell);
    const float fr = std::floor((z - origin_z_) / kCell);
    // Off the grid (or not a number) no segment reaches.
    if (!(fc >= 0.0f && fr >= 0.0f && fc < static_cast<float>(columns_) && fr < static_cast<float>(rows_))) return -1;
    return static_cast<std::int64_t>(fr) * columns_ + static_cast<std::int64_t>(fc);
}

float segment_distance(const Road& road, std::size_t segment, float x, float z) {
    return segment_fit(road.points[segment], road.points[segment + 1], x, z).distance;
}

bool near_road(const IslandLayout& layout, const RoadCells& cells, float x, float z, float margin) {
    if (!(margin <= cells.reach())) return near_road(layout, x, z, margin);
    for (const RoundPlace& rp : layout.round_places)
        if (rp.radius + margin > horizontal_distance(rp.centre, x, z)) return true;
    // The nearest point of a road is nearer than half width + margin just when one of its
    // segments is.
    return cells.any_segment(x, z, [&](std::size_t r, std::size_t j) {
        const Road& road = layout.roads[r];
        return road.half_width + margin > segment_distance(road, j, x, z);
    });
}

}  // namespace worldgen
