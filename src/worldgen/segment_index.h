#pragma once
// Road segments hashed by 8 m cells, and the other-road question asked of them.
#include "worldgen/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace worldgen {

struct SegmentCell {
    std::int32_t x = 0;
    std::int32_t z = 0;
    bool operator==(const SegmentCell&) const = default;
};

struct SegmentCellHash {
    std::size_t operator()(const SegmentCell& c) const {
        const auto x = static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.x));
        const auto z = static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.z));
        return std::hash<std::uint64_t>{}((x << 32) | z);
    }
};

// (road index, segment index); segment s joins points s and s + 1.
using SegmentRef = std::pair<std::uint64_t, std::uint64_t>;

struct RoadSegmentIndex {
    std::unordered_map<SegmentCell, std::vector<SegmentRef>, SegmentCellHash> cells;
};

// The index of the island in play's roads, made where the terrain lays them out, for what is
// placed by the roads later in play (the homes): that frame does not build it again.
struct RoadSegments {
    RoadSegmentIndex index;
    std::size_t roads = 0;  // how many roads it was made from
};

// The 8 m cell of a world position, saturating (NaN as 0).
SegmentCell segment_cell(float x, float z);

RoadSegmentIndex road_segment_index(const std::vector<Road>& roads);
// A segment of a road other than `excluded` within its half width minus
// `margin` of the point, at nearly the same height, for which `accept(a, b)`
// holds of its end points.
template <typename Accept>
bool other_segment_near(const RoadSegmentIndex& index, const std::vector<Road>& roads, std::size_t excluded,
                        glm::vec3 point, float margin, Accept&& accept) {
    const auto it = index.cells.find(segment_cell(point.x, point.z));
    if (it == index.cells.end()) return false;
    for (const auto& [road, segment] : it->second) {
        if (road == excluded || road >= roads.size()) continue;
        const Road& r = roads[road];
        if (segment + 1 >= r.points.size()) continue;
        const glm::vec3 a = r.points[segment];
        const glm::vec3 b = r.points[segment + 1];
        const glm::vec2 e{b.x - a.x, b.z - a.z};
        const glm::vec2 rel{point.x - a.x, point.z - a.z};
        const float t = std::clamp((rel.x * e.x + rel.y * e.y) / std::max(e.x * e.x + e.y * e.y, 1e-6f), 0.0f, 1.0f);
        const float d = glm::length(glm::vec2{point.x, point.z} - (glm::vec2{a.x, a.z} + e * t));
        const float y = a.y + (b.y - a.y) * t;
        if (r.half_width - margin > d && std::fabs(y - point.y) < 3.0f && accept(a, b)) return true;
    }
    return false;
}
// A road other than `excluded` within its half width minus `margin` of the
// point, at nearly the same height.
bool other_road_near(const RoadSegmentIndex& index, const std::vector<Road>& roads, std::size_t excluded,
                     glm::vec3 point, float margin);
// v at unit length, zero when it has no usable length.
glm::vec2 unit_or_zero(glm::vec2 v);

}  // namespace worldgen
