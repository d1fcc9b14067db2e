#pragma once
// Road segments hashed by 8 m cells, and the small routines every builder of
// road geometry shares.
#include "meshgen.h"
#include "worldgen/layout.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace terrain {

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

// The 8 m cell of a world position, saturating (NaN as 0).
SegmentCell segment_cell(float x, float z);

RoadSegmentIndex road_segment_index(const std::vector<worldgen::Road>& roads);
// A road other than `excluded` within its half width minus `margin` of the
// point, at nearly the same height.
bool other_road_near(const RoadSegmentIndex& index, const std::vector<worldgen::Road>& roads, std::size_t excluded,
                     glm::vec3 point, float margin);
// The centre line cut into pieces, finer where it turns and climbs at once.
// Fewer than two points give no samples.
std::vector<RoadStripSample> road_strip_samples(const std::vector<glm::vec3>& points, float half_width);
// Turns the triangles added since `first_vertex` face up.
void face_up(meshgen::MeshBuilder& builder, std::uint32_t first_vertex);
// The turning circle drawn at the airport road's end, or at the islet end of
// a bridge that reaches one of the outer islets.
std::optional<RoadEndCircle> road_end_circle(const worldgen::Road& road, const worldgen::IslandLayout& layout);

}  // namespace terrain
