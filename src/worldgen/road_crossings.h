#pragma once
// Where other roads cross a road's carriageway, sampled every 0.25 m along it.
#include "worldgen/segment_index.h"

#include <utility>
#include <vector>

namespace worldgen {

// A kerb-side place 5 m before a town street's crossing, on the right of the traffic
// approaching it; `facing` is that traffic's direction.
struct CrossingSpot {
    glm::vec3 position{0.0f};
    glm::vec3 facing{0.0f};
    std::uint64_t town = 0;
};

// (start, end) distances along the road of one run of crossed samples.
using CrossingStretch = std::pair<float, float>;

// Another road's carriageway under the point, meeting the direction at more
// than about 18 degrees.
bool road_crosses_at(const RoadSegmentIndex& index, const std::vector<Road>& roads, std::size_t excluded,
                     glm::vec3 point, glm::vec3 direction);
// One byte per sample k * 0.25 m, k = 0 .. last.
std::vector<std::uint8_t> crossing_flags(const Road& road, std::size_t road_index,
                                         const std::vector<Road>& roads, const RoadSegmentIndex& index,
                                         std::size_t last);
std::vector<CrossingStretch> road_crossings(const Road& road, std::size_t road_index,
                                            const std::vector<Road>& roads, const RoadSegmentIndex& index);

// The crossing stretches of every town street, by road index; the other roads have none.
// Worked out once, they serve both the crossing spots and the dead-end sign spots.
using StreetCrossings = std::vector<std::vector<CrossingStretch>>;
StreetCrossings street_crossings(const IslandLayout& layout);

// One spot on each approach of every crossing of every town street, in road order.
std::vector<CrossingSpot> crossing_spots(const IslandLayout& layout);
std::vector<CrossingSpot> crossing_spots(const IslandLayout& layout, const StreetCrossings& streets);

}  // namespace worldgen
