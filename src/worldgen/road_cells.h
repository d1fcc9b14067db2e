#pragma once
// Road segments filed in square cells once, for the passes that ask at thousands of points how
// near a road comes: each question looks at a handful of segments instead of every point of
// every road, and answers exactly what the full scan does.
#include <cstdint>
#include <vector>

#include "worldgen/layout.h"

namespace worldgen {

class RoadCells {
public:
    // Every segment of a road with two points or more goes into each cell that its box, widened
    // by the road's half width + `reach`, touches.
    RoadCells(const std::vector<Road>& roads, float reach);

    float reach() const { return reach_; }
    // Calls visit(road, segment) for the segments filed in the cell of (x, z), by road and then
    // segment: among them every segment closer than its road's half width + reach. Stops at the
    // first that answers true, and answers it.
    template <typename Visit>
    bool any_segment(float x, float z, Visit&& visit) const {
        const std::int64_t cell = cell_of(x, z);
        if (cell < 0) return false;
        const auto c = static_cast<std::size_t>(cell);
        for (std::uint32_t i = starts_[c]; i < starts_[c + 1]; ++i)
            if (visit(static_cast<std::size_t>(segments_[i] >> 32),
                      static_cast<std::size_t>(segments_[i] & 0xFFFFFFFFu)))
                return true;
        return false;
    }

private:
    std::int64_t cell_of(float x, float z) const;  // -1 off the grid
    float reach_;
    float origin_x_ = 0.0f, origin_z_ = 0.0f;
    std::int64_t columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> starts_;    // per cell, into `segments_`, plus one
    std::vector<std::uint64_t> segments_;  // road << 32 | first point of the segment
};

// The horizontal distance from (x, z) to the segment from point `segment` of `road`, as
// road_nearest measures it.
float segment_distance(const Road& road, std::size_t segment, float x, float z);
// near_road's answer, from the cells for margins up to their reach.
bool near_road(const IslandLayout& layout, const RoadCells& cells, float x, float z, float margin);

}  // namespace worldgen
