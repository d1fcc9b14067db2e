// Whether a spot has room for a landmark, and the road grid that keeps asking cheap.
#include <algorithm>
#include <cmath>

#include "landmarks/landmarks.h"
#include "worldgen/geometry.h"
#include "worldgen/queries.h"

namespace landmarks {
namespace {

constexpr float kCell = 16.0f;

float sites_flat_distance(glm::vec2 a, float x, float z) { return std::hypot(a.x - x, a.y - z); }

}  // namespace

RoadGrid::RoadGrid(const worldgen::IslandLayout& layout, float max_margin) : layout_(&layout), max_margin_(max_margin) {
    float lo_x = 0.0f, lo_z = 0.0f, hi_x = 0.0f, hi_z = 0.0f;
    bool any = false;
    for (const worldgen::Road& road : layout.roads) {
        if (road.points.size() < 2) continue;
        const float reach = road.half_width + max_margin;
        for (const glm::vec3& p : road.points) {
            if (!any) {
                lo_x = hi_x = p.x;
                lo_z = hi_z = p.z;
                any = true;
            }
            lo_x = std::min(lo_x, p.x - reach);
            lo_z = std::min(lo_z, p.z - reach);
            hi_x = std::max(hi_x, p.x + reach);
            hi_z = std::max(hi_z, p.z + reach);
        }
    }
    if (!any) return;
    origin_x_ = lo_x;
    origin_z_ = lo_z;
    columns_ = static_cast<std::int64_t>(std::floor((hi_x - lo_x) / kCell)) + 1;
    rows_ = static_cast<std::int64_t>(std::floor((hi_z - lo_z) / kCell)) + 1;
    const auto cell_count = static_cast<std::size_t>(columns_ * rows_);

    // Every segment goes into each cell its box, widened by the road's reach, touches.
    auto each_cell = [&](auto&& visit) {
        for (std::size_t r = 0; r < layout.roads.size(); ++r) {
            const worldgen::Road& road = layout.roads[r];
            if (road.points.size() < 2) continue;
            const float reach = road.half_width + max_margin;
            for (std::size_t j = 0; j + 1 < road.points.size(); ++j) {
                const glm::vec3 a = road.points[j], b = road.points[j + 1];
                const auto c0 = static_cast<std::int64_t>(std::floor((std::min(a.x, b.x) - reach - lo_x) / kCell));
                const auto c1 = static_cast<std::int64_t>(std::floor((std::max(a.x, b.x) + reach - lo_x) / kCell));
                const auto r0 = static_cast<std::int64_t>(std::floor((std::min(a.z, b.z) - reach - lo_z) / kCell));
                const auto r1 = static_cast<std::int64_t>(std::floor((std::max(a.z, b.z) + reach - lo_z) / kCell));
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

bool RoadGrid::near_road_line(float x, float z, float margin) const {
    const worldgen::IslandLayout& layout = *layout_;
    if (!(margin <= max_margin_)) {
        for (const worldgen::Road& road : layout.roads)
            if (road.half_width + margin > worldgen::road_nearest(road, x, z).d) return true;
        return false;
    }
    if (columns_ == 0) return false;
    const float fc = std::floor((x - origin_x_) / kCell);
    const float fr = std::floor((z - origin_z_) / kCell);
    // Outside the grid (or not a number) no segment reaches.
    if (!(fc >= 0.0f && fr >= 0.0f && fc < static_cast<float>(columns_) && fr < static_cast<float>(rows_))) return false;
    const auto cell = static_cast<std::size_t>(static_cast<std::int64_t>(fr) * columns_ + static_cast<std::int64_t>(fc));
    for (std::uint32_t i = starts_[cell]; i < starts_[cell + 1]; ++i) {
        const worldgen::Road& road = layout.roads[segments_[i] >> 32];
        const auto j = static_cast<std::size_t>(segments_[i] & 0xFFFFFFFFu);
        if (road.half_width + margin > worldgen::segment_fit(road.points[j], road.points[j + 1], x, z).distance)
            return true;
    }
    return false;
}

bool RoadGrid::near_road(float x, float z, float margin) const {
    for (const worldgen::RoundPlace& rp : layout_->round_places)
        if (rp.radius + margin > std::hypot(rp.centre.x - x, rp.centre.z - z)) return true;
    return near_road_line(x, z, margin);
}

bool site_is_clear(const worldgen::IslandLayout& layout, const RoadGrid& roads, std::span<const glm::vec2> points,
                   std::span<const PlacedItem> placed, float x, float z, float r, float step, float margin) {
    const float x_max = 2.0f * static_cast<float>(layout.grid_width) - 2.0f - 1028.0f;
    const float z_max = 2.0f * static_cast<float>(layout.grid_rows) - 2.0f - 1028.0f;
    if (!(x > -1020.0f && z > -1020.0f && x < x_max && z < z_max)) return false;

    const float g = worldgen::height_at(layout, x, z);
    if (!(g > 1.0f)) return false;
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 0.78539816f;
        const float h = worldgen::height_at(layout, x + r * std::cos(a), z + r * std::sin(a));
        if (!(h > 0.8f && std::fabs(h - g) < step)) return false;
    }
    if (roads.near_road(x, z, margin)) return false;
    for (const worldgen::Town& town : layout.towns)
        if (!(sites_flat_distance(town.centre, x, z) > town.radius + r + 4.0f)) return false;
    for (const worldgen::Lot& lot : layout.lots)
        if (!(sites_flat_distance(lot.centre, x, z) > 0.5f * glm::length(lot.size) + r + 3.0f)) return false;
    if (!(sites_flat_distance(layout.runway.centre, x, z) > 0.55f * layout.runway.width + r)) return false;
    if (worldgen::in_keep_clear_area(layout, x, z, 30.0f + r)) return false;
    for (const worldgen::Place& place : layout.places)
        if (!(sites_flat_distance(place.position, x, z) > 40.0f + r)) return false;
    for (const PlacedItem& item : placed)
        if (!(sites_flat_distance(item.position, x, z) > item.radius + r + 6.0f)) return false;
    for (const glm::vec2 p : points)
        if (!(sites_flat_distance(p, x, z) > r + 2.0f)) return false;
    return true;
}

}  // namespace landmarks
