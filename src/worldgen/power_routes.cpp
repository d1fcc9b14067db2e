#include "worldgen/power_routes.h"

#include "worldgen/bridges.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace roadside {
namespace {

constexpr float kFirstPole = 30.0f;
constexpr float kPoleStep = 38.0f;
constexpr float kShortestRoad = 150.0f;
constexpr float kWidestRoad = 6.0f;
constexpr float kVerge = 6.0f;
constexpr float kLineRegionEnd = 3072.0f;  // the north and the woods carry no lines
constexpr float kTownClearance = 30.0f;
constexpr float kDutchClearance = 800.0f;  // the villages keep their skyline
constexpr float kSplitBend = 0.43633232f;  // 25 degrees

bool closed_loop(const worldgen::Road& road) {
    return road.points.size() >= 3 && road.points.front() == road.points.back();
}

// The direction's ground part at unit length, or +z when it has none.
glm::vec2 ground_unit(glm::vec3 direction) {
    const float len = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float inv = 1.0f / len;
    if (!(inv > 0.0f) || !std::isfinite(inv)) return {0.0f, 1.0f};
    return {direction.x * inv, direction.z * inv};
}

bool clear_of_towns(const worldgen::IslandLayout& layout, glm::vec3 p) {
    for (const worldgen::Town& town : layout.towns) {
        const float margin = town.culture == 3 ? kDutchClearance : kTownClearance;
        if (!(glm::length(glm::vec2{p.x, p.z} - town.centre) >= town.radius + margin)) return false;
    }
    return true;
}

bool paved_cell(const worldgen::IslandLayout& layout, glm::vec2 s) {
    const std::size_t c = worldgen::nearest_cell(s.x, layout.grid_width);
    const std::size_t r = worldgen::nearest_cell(s.y, layout.grid_rows);
    const std::size_t i = r * layout.grid_width + c;
    if (i >= layout.ground_kinds.size()) return false;
    const worldgen::GroundKind k = layout.ground_kinds[i];
    return k == worldgen::GroundKind::Road || k == worldgen::GroundKind::TownPaint ||
           k == worldgen::GroundKind::Runway;
}

struct Candidate {
    glm::vec3 road_point{0.0f};
    glm::vec2 spot{0.0f};
    float height = 0.0f;
};

bool spot_ok(const worldgen::IslandLayout& layout, std::size_t index, float s, const Candidate& c,
             const PoleRoute& route, const std::function<bool(float, float)>& blocked) {
    const glm::vec3 p = c.road_point;
    const glm::vec2 sp = c.spot;
    if (!(p.x <= kLineRegionEnd)) return false;
    if (!clear_of_towns(layout, p)) return false;
    if (worldgen::tunnel_at(layout, p + glm::vec3{0.0f, 1.0f, 0.0f})) return false;
    if (worldgen::near_tunnel_portal(layout, sp.x, sp.y)) return false;
    if (islets::is_on_bridge(layout, index, s)) return false;
    if (worldgen::near_road(layout, sp.x, sp.y, 2.5f)) return false;
    if (paved_cell(layout, sp)) return false;
    if (worldgen::in_keep_clear_area(layout, sp.x, sp.y, 25.0f) || !(c.height > 0.5f)) return false;
    if (!(std::fabs(c.height - p.y) < 2.0f)) return false;
    if (near_any_lot(layout.lots, sp.x, sp.y)) return false;
    const bool joined = !route.empty();
    const glm::vec2 mid = joined ? (glm::vec2{route.back().x, route.back().z} + sp) * 0.5f : sp;
    if (joined && near_any_lot(layout.lots, mid.x, mid.y)) return false;
    if (blocked && blocked(sp.x, sp.y)) return false;
    if (joined && blocked && blocked(mid.x, mid.y)) return false;
    return true;
}

void close_route(PoleRoute& route, std::vector<PoleRoute>& out) {
    if (route.size() >= 3) out.push_back(std::move(route));
    route = PoleRoute{};
}

}  // namespace

bool near_any_lot(const std::vector<worldgen::Lot>& lots, float x, float z) {
    for (const worldgen::Lot& lot : lots) {
        const float reach = std::sqrt(lot.size.x * lot.size.x + lot.size.y * lot.size.y) * 0.5f + 4.0f;
        if (reach > glm::length(glm::vec2{x, z} - lot.centre)) return true;
    }
    return false;
}

std::vector<PoleRoute> roadside_spots(const worldgen::IslandLayout& layout,
                                      const std::function<bool(float x, float z)>& blocked) {
    std::vector<PoleRoute> out;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& road = layout.roads[i];
        if (road.has_pavement || closed_loop(road) || road.half_width > kWidestRoad || road.lengths.empty())
            continue;
        const float length = road.lengths.back();
        if (!(length >= kShortestRoad)) continue;
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        const float offset = road.half_width + kVerge;
        PoleRoute route;
        bool last_taken = false;
        glm::vec2 last_dir{0.0f};
        for (std::size_t k = 0;; ++k) {
            const float s = kFirstPole + kPoleStep * static_cast<float>(k);
            if (!(s < length - kFirstPole)) break;
            const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
            const glm::vec2 d = ground_unit(at.direction);
            Candidate c;
            c.road_point = at.point;
            c.spot = glm::vec2{at.point.x, at.point.z} + offset * side * glm::vec2{-d.y, d.x};
            c.height = worldgen::height_at(layout, c.spot.x, c.spot.y);
            if (!spot_ok(layout, i, s, c, route, blocked)) {
                close_route(route, out);
                last_taken = false;
                continue;
            }
            if (last_taken) {
                const float bend = std::acos(std::clamp(glm::dot(last_dir, d), -1.0f, 1.0f));
                if (bend > kSplitBend) close_route(route, out);
            }
            route.push_back({c.spot.x, c.height, c.spot.y});
            last_taken = true;
            last_dir = d;
        }
        close_route(route, out);
    }
    return out;
}

}  // namespace roadside
