#include "worldgen/bridges.h"


#include <algorithm>
#include <cmath>

namespace islets {
namespace {

using worldgen::height_at;

constexpr float water_below = 0.8f;
constexpr float clearance = 2.2f;

// Water under the point, or its height well above the ground there or at either edge.
bool end_over_gap(const worldgen::IslandLayout& layout, glm::vec3 p, glm::vec2 across, float reach) {
    const float g = height_at(layout, p.x, p.z);
    if (g < water_below) return true;
    if (p.y - g > clearance) return true;
    if (p.y - height_at(layout, p.x + across.x * reach, p.z + across.y * reach) > clearance) return true;
    return p.y - height_at(layout, p.x - across.x * reach, p.z - across.y * reach) > clearance;
}

bool takes_part(const worldgen::IslandLayout& layout, std::uint64_t index) {
    for (const worldgen::Islet& islet : layout.islets)
        if (islet.bridge_road == index) return true;
    return index >= layout.island_road_count && layout.roads[index].has_pavement == 0;
}

}  // namespace

bool segment_is_bridge(const worldgen::IslandLayout& layout, const worldgen::Road& road, std::size_t i) {
    const glm::vec3 a = road.points[i];
    const glm::vec3 b = road.points[i + 1];
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float inv = 1.0f / std::sqrt(dx * dx + dz * dz);
    const glm::vec2 across = std::isfinite(inv) && inv > 0.0f ? glm::vec2{-dz * inv, dx * inv} : glm::vec2{-1.0f, 0.0f};
    const float reach = road.half_width + 0.3f;
    return end_over_gap(layout, a, across, reach) || end_over_gap(layout, b, across, reach);
}

bool is_on_bridge(const worldgen::IslandLayout& layout, std::uint64_t road, float s) {
    if (road >= layout.roads.size() || !takes_part(layout, road)) return false;
    const worldgen::Road& r = layout.roads[road];
    const std::size_t n = r.points.size();
    if (n < 2) return false;
    // The segment that starts at or before s: an s before the start is the first.
    const auto past = std::upper_bound(r.lengths.begin(), r.lengths.end(), s);
    const auto at_or_before = static_cast<std::size_t>(past - r.lengths.begin());
    const std::size_t i = std::min(at_or_before == 0 ? 0 : at_or_before - 1, n - 2);
    return segment_is_bridge(layout, r, i);
}

void bridge_segment_flags(const worldgen::IslandLayout& layout, const worldgen::Road& road, std::size_t first,
                          std::size_t last, std::vector<bool>& out) {
    for (std::size_t k = first; k < last; ++k)
        out.push_back(segment_is_bridge(layout, road, k) &&
                      glm::distance(road.points[k], road.points[k + 1]) >= 0.1f);
}

}  // namespace islets
