// The placement pieces: variant meshes, the empty-builder skip, and the nearest-road scans with
// the bounds that let them pass over far roads.
#include <algorithm>
#include <compare>
#include <limits>

#include "culture/culture.h"
#include "desert/desert.h"
#include "desert/shared.h"
#include "worldgen/geometry.h"
#include "worldgen/queries.h"

namespace desert {
namespace {

template <typename Build>
void shape_variants(eng::Assets<eng::Mesh>& meshes, std::uint32_t first, std::uint32_t last, std::uint32_t base,
                    Build build, std::vector<ShapeVariant>& out) {
    for (std::uint32_t i = first; i < last; ++i) {
        ShapeMesh shape = build(i + base);
        out.push_back({meshes.add(meshgen::finish_mesh(shape.builder)), std::move(shape.hull_points)});
    }
}

bool box_reaches(const RoadBox& box, glm::vec3 p, float reach) {
    return p.x >= box.lo.x - reach && p.x <= box.hi.x + reach && p.z >= box.lo.y - reach && p.z <= box.hi.y + reach;
}

// The road's hit when it lies within its half width + `margin` of the point.
std::optional<RoadHit> hit_within(std::span<const worldgen::Road> roads, std::size_t i, glm::vec3 p, float margin,
                                  const RoadBoxes* boxes) {
    const worldgen::Road& road = roads[i];
    const float reach = road.half_width + margin;
    if (boxes && i < boxes->size() && !box_reaches((*boxes)[i], p, reach)) return std::nullopt;
    const worldgen::RoadDistance near = worldgen::road_nearest(road, p.x, p.z);
    if (!(near.d < reach)) return std::nullopt;
    return RoadHit{i, near.s, near.d};
}

bool strictly_nearer(float a, float b) { return std::strong_order(a, b) < 0; }

constexpr float kMainlandMargin = 2.0f;
constexpr float kListedMargin = 1.0f;

std::optional<RoadHit> mainland_hit(std::span<const worldgen::Road> roads, std::size_t i, glm::vec3 p,
                                    const RoadBoxes* boxes) {
    if (roads[i].has_pavement) return std::nullopt;
    return hit_within(roads, i, p, kMainlandMargin, boxes);
}

}  // namespace

void shape_variants_a(eng::Assets<eng::Mesh>& meshes, std::uint32_t first, std::uint32_t last,
                      std::vector<ShapeVariant>& out) {
    shape_variants(meshes, first, last, 900, build_boulder_mesh, out);
}

void shape_variants_b(eng::Assets<eng::Mesh>& meshes, std::uint32_t first, std::uint32_t last,
                      std::vector<ShapeVariant>& out) {
    shape_variants(meshes, first, last, 920, build_ledge_mesh, out);
}

void saguaro_variants(eng::Assets<eng::Mesh>& meshes, std::uint32_t first, std::uint32_t last,
                      std::vector<eng::Handle<eng::Mesh>>& out) {
    for (std::uint32_t i = first; i < last; ++i) out.push_back(meshes.add(meshgen::finish_mesh(build_saguaro_mesh(i + 940))));
}

std::optional<meshgen::MeshBuilder> skip_empty_builders(std::vector<meshgen::MeshBuilder>& builders,
                                                        std::size_t& next) {
    while (next < builders.size()) {
        meshgen::MeshBuilder& b = builders[next++];
        if (!b.positions.empty()) return std::move(b);
        b = {};
    }
    return std::nullopt;
}

RoadBoxes road_boxes(std::span<const worldgen::Road> roads) {
    RoadBoxes boxes;
    boxes.reserve(roads.size());
    for (const worldgen::Road& road : roads) {
        // A road without points has an empty box that nothing reaches.
        RoadBox box{glm::vec2{std::numeric_limits<float>::max()}, glm::vec2{std::numeric_limits<float>::lowest()}};
        for (const glm::vec3& p : road.points) {
            box.lo = glm::min(box.lo, glm::vec2{p.x, p.z});
            box.hi = glm::max(box.hi, glm::vec2{p.x, p.z});
        }
        boxes.push_back(box);
    }
    return boxes;
}

std::optional<RoadHit> first_mainland_road(std::span<const worldgen::Road> roads, std::size_t first_region_road,
                                           glm::vec3 point, const RoadBoxes* boxes) {
    if (!in_band(point.x)) return std::nullopt;
    for (std::size_t i = first_region_road; i < roads.size(); ++i)
        if (std::optional<RoadHit> hit = mainland_hit(roads, i, point, boxes)) return hit;
    return std::nullopt;
}

std::optional<RoadHit> nearest_mainland_road_rest(std::span<const worldgen::Road> roads, RoadHit best,
                                                  glm::vec3 point, const RoadBoxes* boxes) {
    if (!in_band(point.x)) return best;
    for (std::size_t i = best.road + 1; i < roads.size(); ++i)
        if (std::optional<RoadHit> hit = mainland_hit(roads, i, point, boxes))
            if (strictly_nearer(hit->distance, best.distance)) best = *hit;
    return best;
}

std::optional<RoadHit> nearest_listed_road(std::span<const std::uint64_t> indices,
                                           std::span<const worldgen::Road> roads, glm::vec3 point,
                                           std::optional<RoadHit> best, const RoadBoxes* boxes) {
    for (const std::uint64_t index : indices) {
        if (index >= roads.size()) continue;
        if (std::optional<RoadHit> hit = hit_within(roads, static_cast<std::size_t>(index), point, kListedMargin, boxes))
            if (!best || strictly_nearer(hit->distance, best->distance)) best = *hit;
    }
    return best;
}

std::optional<RoadHit> road_under(const worldgen::IslandLayout& layout, glm::vec3 point, const RoadBoxes* boxes) {
    const std::optional<RoadHit> first = first_mainland_road(layout.roads, layout.island_road_count, point, boxes);
    if (!first) return std::nullopt;
    return nearest_mainland_road_rest(layout.roads, *first, point, boxes);
}

bool desert_ground(const worldgen::IslandLayout& layout, float x, float z) {
    const worldgen::GroundKind k = worldgen::ground_kind_at(layout, x, z);
    return k == worldgen::GroundKind::Sand || k == worldgen::GroundKind::Dirt;
}

// ---- RoadReach ---------------------------------------------------------------------------

namespace {
constexpr std::uint32_t kSpanSegments = 16;
}

RoadReach::RoadReach(const worldgen::IslandLayout& layout) : layout_(layout) {
    roads_.reserve(layout.roads.size());
    for (const worldgen::Road& road : layout.roads) {
        Reach r{glm::vec2{std::numeric_limits<float>::max()}, glm::vec2{std::numeric_limits<float>::lowest()},
                static_cast<std::uint32_t>(spans_.size()), 0};
        const auto segments = static_cast<std::uint32_t>(road.points.size() > 1 ? road.points.size() - 1 : 0);
        for (std::uint32_t first = 0; first < segments; first += kSpanSegments) {
            Span s{glm::vec2{std::numeric_limits<float>::max()}, glm::vec2{std::numeric_limits<float>::lowest()}, first,
                   std::min(first + kSpanSegments, segments)};
            for (std::uint32_t j = s.first; j <= s.last; ++j) {
                const glm::vec3& p = road.points[j];
                s.lo = glm::min(s.lo, glm::vec2{p.x, p.z});
                s.hi = glm::max(s.hi, glm::vec2{p.x, p.z});
            }
            spans_.push_back(s);
            r.lo = glm::min(r.lo, s.lo);
            r.hi = glm::max(r.hi, s.hi);
            ++r.spans;
        }
        roads_.push_back(r);
    }
}

bool RoadReach::road_near(std::size_t road, float x, float z, float reach) const {
    const Reach& r = roads_[road];
    if (x < r.lo.x - reach || x > r.hi.x + reach || z < r.lo.y - reach || z > r.hi.y + reach) return false;
    const std::vector<glm::vec3>& points = layout_.roads[road].points;
    for (std::uint32_t k = r.first_span; k < r.first_span + r.spans; ++k) {
        const Span& s = spans_[k];
        if (x < s.lo.x - reach || x > s.hi.x + reach || z < s.lo.y - reach || z > s.hi.y + reach) continue;
        for (std::uint32_t j = s.first; j < s.last; ++j)
            if (reach > worldgen::segment_fit(points[j], points[j + 1], x, z).distance) return true;
    }
    return false;
}

bool RoadReach::near_road(float x, float z, float margin) const {
    for (const worldgen::RoundPlace& rp : layout_.round_places)
        if (rp.radius + margin > std::hypot(rp.centre.x - x, rp.centre.z - z)) return true;
    for (std::size_t i = 0; i < layout_.roads.size(); ++i)
        if (road_near(i, x, z, layout_.roads[i].half_width + margin)) return true;
    return false;
}

bool RoadReach::road_within(float x, float z, float margin, float probe) const {
    for (std::size_t i = 0; i < layout_.roads.size(); ++i) {
        const std::vector<glm::vec3>& points = layout_.roads[i].points;
        const float reach = layout_.roads[i].half_width + margin;
        const Reach& r = roads_[i];
        // Too far for any segment to count: the probes could only pass it over too.
        if (x < r.lo.x - reach || x > r.hi.x + reach || z < r.lo.y - reach || z > r.hi.y + reach) continue;
        if (points.size() >= 9 && !(std::hypot(points[0].x - x, points[0].z - z) < probe)) {
            bool probed = false;
            for (std::size_t j = 8; j < points.size() && !probed; j += 8)
                probed = std::hypot(points[j].x - x, points[j].z - z) < probe;
            if (!probed) continue;
        }
        if (road_near(i, x, z, reach)) return true;
    }
    return false;
}

}  // namespace desert

namespace mainland {

void cactus_variants(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed, std::uint64_t first,
                     std::uint64_t last, std::vector<eng::Handle<eng::Mesh>>& out) {
    for (std::uint64_t i = first; i < last; ++i)
        out.push_back(meshes.add(meshgen::finish_mesh(culture::build_cactus_mesh((i + 3381) ^ world_seed))));
}

}  // namespace mainland
