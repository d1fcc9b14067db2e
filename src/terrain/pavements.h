#pragma once
// Raised pavements along the town streets, the rounded block corners where two
// streets of a town cross, and the asphalt discs ringed by pavement at the
// round places that close off street ends.
#include "engine/physics.h"
#include "meshgen/meshgen.h"
#include "terrain/road_index.h"
#include "worldgen/layout.h"

#include <cstdint>
#include <vector>

namespace terrain {

inline constexpr float pavement_width = 3.2f;
// Pavement top above its base; the base is 0.04 above the centre line.
inline constexpr float pavement_rise = 0.15f;

struct PavementOutput {
    meshgen::MeshBuilder pavement;
    // One per paved road that got a strip (road order), then the street
    // corners, the round-place discs and the round-place rings.
    std::vector<eng::Collider> colliders;
};

// Both ends of a pavement cross-section and its base height.
struct PavementEdge {
    glm::vec3 inner{0.0f};
    glm::vec3 outer{0.0f};
    float base = 0.0f;
};

// A rounded block corner where two streets meet, all points at the crossing's
// road height: C where both outer pavement edges meet, P1 and P2 on the kerb
// lines of street_a and street_b, K where the kerb lines meet.
struct StreetCorner {
    std::size_t street_a = 0;
    std::size_t street_b = 0;
    glm::vec3 c{0.0f};
    glm::vec3 p1{0.0f};
    glm::vec3 p2{0.0f};
    glm::vec3 k{0.0f};
};

struct PavementRun {
    std::size_t segment = 0;
    float t0 = 0.0f;
    float t1 = 1.0f;
};

// What the pavement tests of one road need.
struct PavementContext {
    const worldgen::IslandLayout& layout;
    const RoadSegmentIndex& index;
    std::size_t road = 0;
    std::vector<const worldgen::RoundPlace*> round_places;  // those of this road
    const std::vector<StreetCorner>& corners;
    // The corners this road is one of the streets of: all the road test needs.
    std::vector<StreetCorner> own_corners;
};

// Where a symbol is painted on a pavement: its centre, across and along axes.
struct PavementFrame {
    const worldgen::Road& road;
    std::size_t segment = 0;
    float t_mid = 0.0f;
    float side = 1.0f;
    glm::vec3 centre{0.0f};
    glm::vec3 across{0.0f};
    glm::vec3 along{0.0f};
    float segment_length = 1.0f;
    glm::vec4 colour{1.0f};
};

PavementOutput build_pavements(const worldgen::IslandLayout& layout, const RoadSegmentIndex& segment_index,
                               meshgen::MeshBuilder& road_builder);

// The pavement's cross-section on `side` (+1 right, -1 left) at parameter t of
// segment a; neighbouring segments share it at their common point.
PavementEdge pavement_edge(const worldgen::Road& road, std::size_t segment, float t, float side);
// Whether the pavement may be laid at t = k / 8 of the segment.
bool pavement_sample_clear(const worldgen::Road& road, std::size_t segment, std::uint32_t k, float side,
                           const PavementContext& context);
// The blocked/clear boundary between t_a < t_b, always on the clear side.
float refine_pavement_boundary(const PavementContext& context, const worldgen::Road& road, std::size_t segment,
                               float side, float t_a, float t_b, bool searching_end);
// Another road (or its pavement) claims the point.
bool blocked_by_road(const worldgen::IslandLayout& layout, const RoadSegmentIndex& index, glm::vec3 point,
                     std::size_t own_road, const std::vector<StreetCorner>& corners);
// The street corners of paved streets of one town that cross, in pair order.
std::vector<StreetCorner> find_street_corners(const worldgen::IslandLayout& layout, const RoadSegmentIndex& index);
// One straight stroke of a symbol in the frame's local (across, along) metres.
void paint_pavement_stroke(meshgen::MeshBuilder& builder, const PavementFrame& frame, float x0, float z0, float x1,
                           float z1, float half_width);

}  // namespace terrain
