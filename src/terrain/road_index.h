#pragma once
// Road segments hashed by 8 m cells, and the small routines every builder of
// road geometry shares.
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"
#include "worldgen/segment_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace terrain {

// The segment index belongs to worldgen, whose dead-end pass asks it the same questions;
// terrain's road builders name it as their own.
using worldgen::other_road_near;
using worldgen::other_segment_near;
using worldgen::road_segment_index;
using worldgen::RoadSegmentIndex;
using worldgen::segment_cell;
using worldgen::SegmentCell;
using worldgen::SegmentCellHash;
using worldgen::SegmentRef;
using worldgen::unit_or_zero;

struct RoadStripSample {
    std::uint64_t segment = 0;
    glm::vec3 position{0.0f};
    glm::vec3 side{-1.0f, 0.0f, 0.0f};  // unit, across the road, y = 0
    float t = 0.0f;
};

struct RoadEndCircle {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

// The centre line cut into pieces, finer where it turns and climbs at once.
// Fewer than two points give no samples.
std::vector<RoadStripSample> road_strip_samples(const std::vector<glm::vec3>& points, float half_width);
// Turns the triangles added since `first_vertex` face up.
void face_up(meshgen::MeshBuilder& builder, std::uint32_t first_vertex);
// The turning circle drawn at the airport road's end, or at the islet end of
// a bridge that reaches one of the outer islets.
std::optional<RoadEndCircle> road_end_circle(const worldgen::Road& road, const worldgen::IslandLayout& layout);

}  // namespace terrain
