#include "worldgen/roadside.h"

#include "worldgen/bridges.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace worldgen {
namespace {

// Clear of the road ends by this much, so that a spot never sits on a junction.
constexpr float end_clearance = 40.0f;

bool near_bridge(const IslandLayout& layout, std::size_t index, float s, float length) {
    for (const float offset : {-15.0f, 0.0f, 15.0f})
        if (islets::is_on_bridge(layout, index, std::clamp(s + offset, 0.0f, length))) return true;
    return false;
}

bool verges_level(const IslandLayout& layout, const Road& road, float s) {
    const RoadPoint at = road_point_at(road, s);
    const float len = std::sqrt(at.direction.x * at.direction.x + at.direction.z * at.direction.z);
    const glm::vec2 q = len > 0.0f ? glm::vec2{-at.direction.z, at.direction.x} / len : glm::vec2{0.0f};
    const float off = road.half_width + 1.8f;
    for (const float side : {-off, off}) {
        const float g = height_at(layout, at.point.x + q.x * side, at.point.z + q.y * side);
        if (!(std::fabs(g - at.point.y) < 2.5f)) return false;
    }
    return true;
}

}  // namespace

bool roadside_spot_ok(const IslandLayout& layout, const Road& road, std::optional<std::size_t> index, float s) {
    const float length = total_length(road);
    if (s < end_clearance || s > length - end_clearance) return false;
    if (tunnel_near_road_distance(layout, road, s)) return false;
    if (index && near_bridge(layout, *index, s, length)) return false;
    return verges_level(layout, road, s);
}

}  // namespace worldgen

namespace mainland {

std::optional<float> find_roadside_spot(const worldgen::IslandLayout& layout, const worldgen::Road& road, float d0,
                                        bool forward) {
    std::optional<std::size_t> index;
    const worldgen::Road* first = layout.roads.data();
    if (!layout.roads.empty() && !std::less<const worldgen::Road*>{}(&road, first) &&
        std::less<const worldgen::Road*>{}(&road, first + layout.roads.size()))
        index = static_cast<std::size_t>(&road - first);
    const float step = forward ? 10.0f : -10.0f;
    for (int i = 0; i < 60; ++i) {
        const float k = static_cast<float>(i) * step;
        for (const float d : {d0 + k, d0 - k})
            if (worldgen::roadside_spot_ok(layout, road, index, d)) return d;
    }
    return std::nullopt;
}

}  // namespace mainland
