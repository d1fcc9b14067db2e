// The woods' roads: the gantry out of the tunnel, the rails over the drops and the wolf warnings
// where a road crosses into the Old Woods; and the clear spot for the gingerbread house.
#include <cmath>
#include <string>

#include "culture/paint.h"
#include "mainland/mainland.h"
#include "north/north.h"
#include "worldgen/queries.h"
#include "worldgen/roadside.h"
#include "woods/woods.h"

namespace woods {
namespace {

using culture::srgb;

constexpr float kGantryReach = 3.0f;
constexpr float kGantryAhead = 70.0f;
constexpr float kSignStart = 5.0f, kSignStep = 4.0f, kSignEndMargin = 5.0f;
constexpr float kCrossing = 0.35f;
constexpr float kSignOffset = 3.4f;

glm::vec2 level_unit(glm::vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    const float inv = 1.0f / len;
    if (!(len > 0.0f) || !std::isfinite(inv)) return {1.0f, 0.0f};
    return v * inv;
}

void add_gantry(Region& region, const worldgen::IslandLayout& layout, const std::vector<std::size_t>& roads) {
    if (layout.tunnels.size() < 2) return;
    const glm::vec3 mouth = layout.tunnels[1].end;
    for (std::size_t i : roads) {
        const worldgen::Road& road = layout.roads[i];
        const worldgen::RoadDistance near = worldgen::road_nearest(road, mouth.x, mouth.z);
        if (!(near.d < kGantryReach)) continue;
        const float s1 = near.s + kGantryAhead;
        const float s = mainland::find_roadside_spot(layout, road, s1, true).value_or(s1);
        const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
        mainland::add_sign_gantry(region.builder, region.solids, layout, at.point, at.direction, road.half_width,
                                  {"THE WOODS", "IT'S AUTUMN"}, srgb(0.1f, 0.38f, 0.2f), srgb(0.96f, 0.96f, 0.94f));
        return;
    }
}

void add_old_woods_signs(Region& region, const worldgen::IslandLayout& layout, std::size_t index) {
    const worldgen::WoodsArea& area = *layout.woods_area;
    const worldgen::Road& road = layout.roads[index];
    const float length = worldgen::total_length(road);
    const glm::vec4 board = srgb(0.36f, 0.22f, 0.1f);
    const glm::vec4 text = srgb(0.97f, 0.93f, 0.8f);
    const glm::vec3 first = worldgen::road_point_at(road, 0.0f).point;
    float w_prev = woods_weight(area, first.x, first.z);
    for (float s = kSignStart; s < length - kSignEndMargin; s += kSignStep) {
        const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
        const float w = woods_weight(area, at.point.x, at.point.z);
        const bool entering = w_prev < kCrossing && kCrossing <= w;
        const bool leaving = w_prev >= kCrossing && kCrossing > w;
        w_prev = w;
        if (!entering && !leaving) continue;
        const glm::vec3 travel = entering ? at.direction : -at.direction;
        const glm::vec2 n = level_unit({travel.x, travel.z});
        const float off = road.half_width + kSignOffset;
        const glm::vec2 right{at.point.x - n.y * off, at.point.z + n.x * off};
        const glm::vec2 left{at.point.x + n.y * off, at.point.z - n.x * off};
        std::optional<glm::vec2> spot;
        if (sign_spot_free(layout, index, right))
            spot = right;
        else if (sign_spot_free(layout, index, left))
            spot = left;
        if (!spot) continue;
        woods::add_post_sign(region.builder, region.solids,
                             {spot->x, worldgen::height_at(layout, spot->x, spot->y), spot->y}, {n.x, 0.0f, n.y},
                             {"THE OLD WOODS", "BEWARE OF THE WOLF", "(HE IS VERY POLITE)"}, 3.2f, 1.6f, board, text);
    }
}

}  // namespace

float woods_weight(const worldgen::WoodsArea& area, float x, float z) {
    const float ex = (x - area.centre.x) / area.radii.x;
    const float ez = (z - area.centre.y) / area.radii.y;
    const float e = std::sqrt(ex * ex + ez * ez);
    return smoothstep((1.06f - e) / 0.16f);
}

std::vector<std::size_t> woods_roads(const worldgen::IslandLayout& layout) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& r = layout.roads[i];
        if (r.has_pavement) continue;
        for (const glm::vec3& p : r.points)
            if (p.x > kWoodsLine) {
                out.push_back(i);
                break;
            }
    }
    return out;
}

bool sign_spot_free(const worldgen::IslandLayout& layout, std::size_t own, glm::vec2 at) {
    for (std::size_t j = 0; j < layout.roads.size(); ++j) {
        const worldgen::Road& r = layout.roads[j];
        const float margin = (j == own ? 3.0f : 12.0f) + r.half_width;
        if (!(worldgen::road_nearest(r, at.x, at.y).d > margin)) return false;
    }
    for (const worldgen::Town& t : layout.towns)
        if (!(glm::distance(at, t.centre) > t.radius + 15.0f)) return false;
    return true;
}

void dress_woods_roads(Region& region, const worldgen::IslandLayout& layout, const std::vector<std::size_t>& roads) {
    add_gantry(region, layout, roads);
    for (std::size_t i : roads) {
        north::add_roadside_rails(region.builder, region.solids, layout, layout.roads[i], 3);
        if (layout.woods_area) add_old_woods_signs(region, layout, i);
    }
}

}  // namespace woods
