#include "worldgen/road_crossings.h"

#include "engine/numeric.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <cmath>

namespace worldgen {

bool road_crosses_at(const RoadSegmentIndex& index, const std::vector<Road>& roads, std::size_t excluded,
                     glm::vec3 p, glm::vec3 direction) {
    const glm::vec2 u = unit_or_zero({direction.x, direction.z});
    return other_segment_near(index, roads, excluded, p, 0.0f, [u](glm::vec3 a, glm::vec3 b) {
        // A segment of no length meets at a right angle.
        const glm::vec2 e{b.x - a.x, b.z - a.z};
        const float el = std::sqrt(e.x * e.x + e.y * e.y);
        const float cosine = el > 0.0f ? (e.x / el) * u.x + (e.y / el) * u.y : 0.0f;
        return std::fabs(cosine) < 0.95f;
    });
}

std::vector<std::uint8_t> crossing_flags(const Road& road, std::size_t road_index,
                                         const std::vector<Road>& roads, const RoadSegmentIndex& index,
                                         std::size_t last) {
    std::vector<std::uint8_t> flags(last + 1, 0);
    for (std::size_t k = 0; k <= last; ++k) {
        const RoadPoint at = road_point_at(road, static_cast<float>(k) * 0.25f);
        flags[k] = road_crosses_at(index, roads, road_index, at.point, at.direction) ? 1 : 0;
    }
    return flags;
}

std::vector<CrossingStretch> road_crossings(const Road& road, std::size_t road_index,
                                            const std::vector<Road>& roads, const RoadSegmentIndex& index) {
    const float length = total_length(road);
    // A NaN or negative length samples the start alone; a wild one stays bounded.
    const auto last = static_cast<std::size_t>(
        std::clamp<std::int64_t>(eng::saturating_cast<std::int64_t>(std::floor(length * 4.0f)), 0, 1 << 24));
    const std::vector<std::uint8_t> flags = crossing_flags(road, road_index, roads, index, last);
    std::vector<CrossingStretch> out;
    for (std::size_t j = 0; j < flags.size();) {
        if (!flags[j]) {
            ++j;
            continue;
        }
        std::size_t m = j;
        while (m + 1 < flags.size() && flags[m + 1]) ++m;
        out.push_back({static_cast<float>(j) * 0.25f, static_cast<float>(m) * 0.25f});
        j = m + 1;
    }
    return out;
}

StreetCrossings street_crossings(const IslandLayout& layout) {
    const RoadSegmentIndex index = road_segment_index(layout.roads);
    StreetCrossings out(layout.roads.size());
    for (std::size_t i = 0; i < layout.roads.size(); ++i)
        if (layout.roads[i].has_pavement) out[i] = road_crossings(layout.roads[i], i, layout.roads, index);
    return out;
}

std::vector<CrossingSpot> crossing_spots(const IslandLayout& layout) {
    return crossing_spots(layout, street_crossings(layout));
}

std::vector<CrossingSpot> crossing_spots(const IslandLayout& layout, const StreetCrossings& streets) {
    std::vector<CrossingSpot> out;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const Road& road = layout.roads[i];
        if (!road.has_pavement) continue;
        const float length = total_length(road);
        const float c = road.half_width + 0.7f;
        // The town index of a street is never negative; a stray one reads as its bits.
        const auto town = static_cast<std::uint64_t>(road.from);
        const auto spot = [&](float s, float toward) {
            const RoadPoint at = road_point_at(road, s);
            const glm::vec2 u = unit_or_zero({at.direction.x, at.direction.z}) * toward;
            out.push_back({{at.point.x - c * u.y, at.point.y, at.point.z + c * u.x}, {u.x, 0.0f, u.y}, town});
        };
        if (i >= streets.size()) break;
        for (const auto& [g, h] : streets[i]) {
            if (1.0f <= g - 5.2f && g - 5.2f <= length - 1.0f) spot(g - 5.0f, 1.0f);
            if (1.0f <= h + 5.2f && h + 5.2f <= length - 1.0f) spot(h + 5.0f, -1.0f);
        }
    }
    return out;
}

}  // namespace worldgen
