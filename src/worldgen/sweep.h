#pragma once
// The segment sweep the ground passes share, and a per-road cell map that
// costs in proportion to the cells a road touches. Internal to worldgen.
#include "worldgen/geometry.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace worldgen {

struct SweptCell {
    std::size_t index;
    float x, z;
    float distance;
    float t;        // 0..1 along the segment
    float height;   // the road's height at the cell
    bool end_cap;   // beyond the road's first or last point
};

// Calls f(cell) for every candidate cell of segment p0 -> p1 and reach d,
// rows outer. Each pass decides itself whether a cell at its reach counts.
template <typename F>
void sweep_segment(const IslandLayout& layout, glm::vec3 p0, glm::vec3 p1, float reach, bool first_segment,
                   bool last_segment, F&& f) {
    const CellBox box =
        cell_box(grid_size(layout), {std::min(p0.x, p1.x) - reach - 2.0f, std::min(p0.z, p1.z) - reach - 2.0f},
                 {std::max(p0.x, p1.x) + reach + 2.0f, std::max(p0.z, p1.z) + reach + 2.0f});
    for_each_cell(box, [&](std::size_t c, std::size_t r) {
        const float x = cell_centre(c);
        const float z = cell_centre(r);
        const SegmentFit fit = segment_fit(p0, p1, x, z);
        const bool cap = (first_segment && fit.t <= 0.0f) || (last_segment && fit.t >= 1.0f);
        f(SweptCell{r * layout.grid_width + c, x, z, fit.distance, fit.t, p0.y + fit.t * (p1.y - p0.y), cap});
    });
}

// Every segment of a road, with its end caps marked.
template <typename F>
void sweep_road(const IslandLayout& layout, const Road& road, float reach, F&& f) {
    const std::size_t n = road.points.size();
    for (std::size_t s = 0; s + 1 < n; ++s)
        sweep_segment(layout, road.points[s], road.points[s + 1], reach, s == 0, s + 2 == n, f);
}

// A disc around a centre (round places): no end caps.
template <typename F>
void sweep_disc(const IslandLayout& layout, glm::vec3 centre, float reach, F&& f) {
    sweep_segment(layout, centre, centre, reach, false, false, f);
}

// A cell-index-to-entry map for the cells a road touches: one slot per grid
// cell (4 bytes) and the entries packed, so touching a road's cells never
// pages in a whole grid of entries.
template <typename T>
class CellMap {
public:
    explicit CellMap(std::size_t cells) : slot_(cells, 0) {}

    // The entry of a cell, starting as `fresh` the first time it is asked for.
    T& at(std::size_t index, const T& fresh) {
        std::uint32_t& s = slot_[index];
        if (s == 0) {
            values_.push_back(fresh);
            cells_.push_back(static_cast<std::uint32_t>(index));
            s = static_cast<std::uint32_t>(values_.size());
        }
        return values_[s - 1];
    }
    T* find(std::size_t index) {
        const std::uint32_t s = slot_[index];
        return s == 0 ? nullptr : &values_[s - 1];
    }
    std::size_t size() const { return values_.size(); }
    std::size_t cell(std::size_t k) const { return cells_[k]; }
    T& entry(std::size_t k) { return values_[k]; }
    void clear() {
        for (const std::uint32_t c : cells_) slot_[c] = 0;
        cells_.clear();
        values_.clear();
    }

private:
    std::vector<std::uint32_t> slot_;
    std::vector<std::uint32_t> cells_;
    std::vector<T> values_;
};

inline bool is_street(const Road& road) { return road.has_pavement == 1; }

}  // namespace worldgen
