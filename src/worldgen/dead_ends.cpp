// Dead-end streets: turning circles where there is room, the spots of the
// dead-end signs just past the last crossing before an open end, and the test
// of a site beyond a road's end.
#include "engine/log.h"
#include "worldgen/generator.h"
#include "worldgen/helpers.h"
#include "worldgen/passes.h"
#include "worldgen/queries.h"
#include "worldgen/road_crossings.h"
#include "worldgen/sweep.h"

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace worldgen {
namespace {

glm::vec3 ahead(glm::vec3 e, glm::vec2 d, float by) { return {e.x + d.x * by, e.y, e.z + d.y * by}; }

bool is_open_street(const Road& road) { return road.has_pavement == 1 && road.points.size() >= 2; }

// End point and outward unit direction of a street end (at_end 1: the last).
struct EndFrame {
    glm::vec3 point;
    std::optional<glm::vec2> direction;
};

EndFrame end_frame(const Road& road, bool last) {
    const std::size_t n = road.points.size();
    const glm::vec3 e = last ? road.points[n - 1] : road.points[0];
    const glm::vec3 nb = last ? road.points[n - 2] : road.points[1];
    return {e, unit_of(plan(e) - plan(nb))};
}

float lot_rect_distance(const Lot& lot, glm::vec2 p) {
    const float c = std::cos(lot.angle);
    const float s = std::sin(lot.angle);
    const glm::vec2 w = p - lot.centre;
    const float u = std::max(std::fabs(w.x * c + w.y * s) - lot.size.x / 2.0f, 0.0f);
    const float v = std::max(std::fabs(w.y * c - w.x * s) - lot.size.y / 2.0f, 0.0f);
    return std::sqrt(u * u + v * v);
}

// The height at p when p lies inside the map's margin and above the sea.
std::optional<float> land_height(const IslandLayout& layout, glm::vec2 p) {
    const float max_x = 2.0f * static_cast<float>(layout.grid_width - 1) - 1028.0f;
    const float max_z = 2.0f * static_cast<float>(layout.grid_rows - 1) - 1028.0f;
    if (!(p.x > -1020.0f && p.x < max_x && p.y > -1020.0f && p.y < max_z)) return std::nullopt;
    const float h = height_at(layout, p.x, p.y);
    if (!(h > 0.8f)) return std::nullopt;
    return h;
}

// The centre, the far edge and both side edges of a site of half-size s facing d.
std::array<glm::vec2, 4> site_probes(glm::vec2 c, glm::vec2 d, float s) {
    return {c, c + s * d, c + s * glm::vec2{d.y, -d.x}, c + s * glm::vec2{-d.y, d.x}};
}

// Every other road clear of the site (by `site_reach` plus its clearance) and of the
// extension's middle and end.
bool roads_clear(const IslandLayout& layout, const StreetEnd& end, glm::vec3 c, glm::vec3 m, glm::vec3 t,
                 float site_reach) {
    const float h = end.half_width;
    for (std::size_t q = 0; q < layout.roads.size(); ++q) {
        if (q == end.road) continue;
        const Road& road = layout.roads[q];
        const float margin = road.half_width + (road.has_pavement ? 3.2f : 1.5f) + 0.5f;
        if (!(road_nearest(road, c.x, c.z).d > site_reach + margin)) return false;
        if (!(road_nearest(road, m.x, m.z).d > h + 3.2f + margin)) return false;
        if (!(road_nearest(road, t.x, t.z).d > h + 3.2f + margin)) return false;
    }
    return true;
}

bool lots_clear(const IslandLayout& layout, glm::vec2 c, float clearance) {
    for (const Lot& lot : layout.lots)
        if (!(lot_rect_distance(lot, c) > clearance)) return false;
    return true;
}

// `reach(half width)` is how far from a tunnel's axis the site must stay; tunnels the
// site lies well before or past are skipped.
template <typename Reach>
bool tunnels_clear(const IslandLayout& layout, glm::vec2 c, Reach reach) {
    for (const Tunnel& tunnel : layout.tunnels) {
        const glm::vec2 s = plan(tunnel.start);
        const glm::vec2 e = plan(tunnel.end) - s;
        const glm::vec2 rel = c - s;
        const float tt = (rel.x * e.x + rel.y * e.y) / std::max(e.x * e.x + e.y * e.y, 0.0001f);
        if (tt >= -0.1f && tt <= 1.1f && !(glm::length(c - (s + std::clamp(tt, 0.0f, 1.0f) * e)) > reach(tunnel.half_width)))
            return false;
    }
    return true;
}

struct Stamp {
    float target = 0.0f;
    float weight = 0.0f;
    std::uint8_t paint = 2;  // 0 carriageway, 1 pavement, 2 none
};

void stamp_circle(const IslandLayout& layout, const RoundPlace& circle,
                  std::unordered_map<std::size_t, Stamp>& stamps) {
    const Road& street = layout.roads[circle.road];
    const float h = street.half_width;
    const float r = circle.radius;
    const glm::vec2 d{circle.direction.x, circle.direction.z};
    const glm::vec3 end = circle.at_end ? street.points.back() : street.points.front();
    const glm::vec2 a = plan(end) - 3.0f * d;  // 3 m back inside the street
    const glm::vec2 c = plan(circle.centre);
    const float grow = r + 14.2f;
    const CellBox box = cell_box(grid_size(layout), {std::min(a.x, c.x) - grow, std::min(a.y, c.y) - grow},
                                 {std::max(a.x, c.x) + grow, std::max(a.y, c.y) + grow});
    for_each_cell(box, [&](std::size_t col, std::size_t row) {
        const glm::vec2 p{cell_centre(col), cell_centre(row)};
        const float ds = segment_fit(a, c, p).distance;
        const float dc = glm::length(p - c);
        const float dd = std::min(ds - (h + 4.7f), dc - (r + 4.7f));
        if (!(dd <= 7.5f)) return;
        const float weight = dd <= 0.0f ? 1.0f : smooth((dd - 7.5f) / -7.5f);
        const std::uint8_t paint = (ds < h || dc < r + 0.5f) ? 0 : (ds < h + 3.2f || dc < r + 3.2f) ? 1 : 2;
        Stamp& s = stamps[row * layout.grid_width + col];
        if (weight > s.weight) {
            s.weight = weight;
            s.target = circle.centre.y - 0.06f;
        }
        s.paint = std::min(s.paint, paint);
    });
}

}  // namespace

bool street_end_joined(const IslandLayout& layout, std::size_t street, glm::vec3 e) {
    return street_end_joined(layout, {}, street, e);  // no boxes: every road takes the full test
}

std::vector<JoinBox> join_boxes(const IslandLayout& layout) {
    std::vector<JoinBox> boxes;
    boxes.reserve(layout.roads.size());
    for (const Road& road : layout.roads) {
        JoinBox b{glm::vec2{std::numeric_limits<float>::max()}, glm::vec2{std::numeric_limits<float>::lowest()}};
        for (const glm::vec3& p : road.points) {
            b.min = glm::min(b.min, plan(p));
            b.max = glm::max(b.max, plan(p));
        }
        const float reach = road.half_width + 1.5f;
        b.min -= reach;
        b.max += reach;
        boxes.push_back(b);
    }
    return boxes;
}

bool street_end_joined(const IslandLayout& layout, const std::vector<JoinBox>& boxes, std::size_t street,
                       glm::vec3 e) {
    for (std::size_t k = 0; k < layout.roads.size(); ++k) {
        if (k == street) continue;
        // Written so that a NaN end, or a road with a NaN extent, still takes the full test.
        if (k < boxes.size()) {
            const JoinBox& b = boxes[k];
            if (e.x < b.min.x || e.x > b.max.x || e.z < b.min.y || e.z > b.max.y) continue;
        }
        const Road& road = layout.roads[k];
        if (road.points.size() < 2) continue;  // a single point never joins
        const RoadDistance near = road_nearest(road, e.x, e.z);
        if (!(near.d < road.half_width + 1.5f)) continue;
        if (std::fabs(road_point_at(road, near.s).point.y - e.y) < 2.5f) return true;
    }
    return false;
}

std::optional<std::pair<float, float>> turning_circle_fits(const IslandLayout& layout, const StreetEnd& end,
                                                           const std::vector<RoundPlace>& made, float r,
                                                           float shift) {
    const glm::vec2 d = end.direction;
    const float h = end.half_width;
    const glm::vec3 c = ahead(end.point, d, r - h + shift);
    const glm::vec3 m = ahead(end.point, d, shift / 2.0f);
    const glm::vec3 t = ahead(end.point, d, shift);

    if (!roads_clear(layout, end, c, m, t, r + 3.2f)) return std::nullopt;
    if (!lots_clear(layout, plan(c), r + 4.2f)) return std::nullopt;
    for (const RoundPlace& other : made)
        if (!(glm::length(c - other.centre) > other.radius + 3.2f + r + 3.2f + 1.0f)) return std::nullopt;
    if (in_keep_clear_area(layout, c.x, c.z, r + 9.2f)) return std::nullopt;
    for (const Place& place : layout.places)
        if (!(glm::length(plan(c) - place.position) > r + 28.2f)) return std::nullopt;
    for (const Islet& islet : layout.islets)
        if (!(glm::length(plan(c) - islet.centre) > islet.radius + r + 13.2f)) return std::nullopt;
    if (!tunnels_clear(layout, plan(c), [&](float hw) { return hw + r + 13.2f; })) return std::nullopt;
    for (const glm::vec2 probe : site_probes(plan(c), d, r)) {
        const std::optional<float> g = land_height(layout, probe);
        if (!g || !(std::fabs(*g - end.point.y) <= 6.0f)) return std::nullopt;
    }
    return std::pair{r, shift};
}

std::optional<std::pair<float, float>> road_end_site_fits(const IslandLayout& layout, const StreetEnd& end,
                                                          const std::vector<RoundObstacle>& obstacles, float s,
                                                          float extension) {
    const glm::vec2 b = end.direction;
    const glm::vec3 c = ahead(end.point, b, s - end.half_width + extension);
    const float r = s + 3.2f;
    const glm::vec3 m1 = ahead(end.point, b, extension / 2.0f);
    const glm::vec3 m2 = ahead(end.point, b, extension);
    const glm::vec2 cc = plan(c);

    if (!roads_clear(layout, end, c, m1, m2, r)) return std::nullopt;
    if (!lots_clear(layout, cc, r + 1.0f)) return std::nullopt;
    for (const RoundObstacle& o : obstacles)
        if (!(glm::length(c - o.centre) > o.radius + r + 4.2f)) return std::nullopt;
    if (in_any_footprint(layout, c.x, c.z, r + 6.0f)) return std::nullopt;
    // The approach area in front of each footprint, 420 m by 180 m, widened by the site.
    for (const Footprint& f : layout.footprints) {
        const glm::vec2 n{-f.axis.y, f.axis.x};
        const glm::vec2 e = cc - (f.centre + n * (f.width / 2.0f + 105.0f));
        if (std::fabs(glm::dot(e, f.axis)) < r + 216.0f && std::fabs(glm::dot(e, n)) < r + 96.0f) return std::nullopt;
    }
    for (const Place& place : layout.places)
        if (!(glm::length(cc - place.position) > r + 25.0f)) return std::nullopt;
    for (const Islet& islet : layout.islets)
        if (!(glm::length(cc - islet.centre) > islet.radius + r + 10.0f)) return std::nullopt;
    if (!tunnels_clear(layout, cc, [&](float hw) { return hw + r + 10.0f; })) return std::nullopt;
    for (const glm::vec2 probe : site_probes(cc, b, s)) {
        const std::optional<float> g = land_height(layout, probe);
        if (!g || !(std::fabs(*g - end.point.y) < 6.0f)) return std::nullopt;
    }
    return std::pair{s, extension};
}

void add_turning_circles(IslandLayout& layout) {
    static constexpr std::pair<float, float> tries[] = {{9.0f, 0.0f},  {9.0f, 4.0f},  {9.0f, 8.0f},
                                                        {9.0f, 12.0f}, {6.5f, 0.0f},  {6.5f, 4.0f},
                                                        {6.5f, 8.0f},  {6.5f, 12.0f}};
    std::vector<RoundPlace> made;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        if (!is_open_street(layout.roads[i])) continue;
        for (const bool last : {false, true}) {
            Road& street = layout.roads[i];
            const EndFrame frame = end_frame(street, last);
            if (!frame.direction || street_end_joined(layout, i, frame.point)) continue;
            const StreetEnd end{frame.point, *frame.direction, i, street.half_width};
            std::optional<std::pair<float, float>> fit;
            for (const auto& [r, shift] : tries)
                if ((fit = turning_circle_fits(layout, end, made, r, shift))) break;
            if (!fit) continue;
            const auto [radius, shift] = *fit;
            const int steps = eng::round_to<int>(shift / 4.0f);
            std::vector<glm::vec3> extra;
            for (int k = 1; k <= steps; ++k) {
                const glm::vec2 step = end.direction * shift * static_cast<float>(k) / static_cast<float>(steps);
                extra.push_back({end.point.x + step.x, end.point.y, end.point.z + step.y});
            }
            if (last) {
                street.points.insert(street.points.end(), extra.begin(), extra.end());
            } else {
                street.points.insert(street.points.begin(), extra.rbegin(), extra.rend());
            }
            street.lengths = running_lengths(street.points);
            const glm::vec3 new_end = last ? street.points.back() : street.points.front();
            RoundPlace circle;
            circle.road = i;
            circle.at_end = last ? 1 : 0;
            circle.centre = ahead(new_end, end.direction, radius - street.half_width);
            circle.direction = {end.direction.x, 0.0f, end.direction.y};
            circle.radius = radius;
            made.push_back(circle);
        }
    }

    std::unordered_map<std::size_t, Stamp> stamps;
    for (const RoundPlace& circle : made) stamp_circle(layout, circle, stamps);
    for (const auto& [index, s] : stamps) {
        if (index >= layout.heights.size()) continue;
        layout.heights[index] = layout.heights[index] + (s.target - layout.heights[index]) * s.weight;
        if (index < layout.ground_kinds.size() && s.paint < 2)
            layout.ground_kinds[index] = s.paint == 0 ? GroundKind::Road : GroundKind::TownPaint;
    }
    eng::log_info("Turning circles at {} street ends", made.size());
    layout.round_places.insert(layout.round_places.end(), made.begin(), made.end());
}

std::vector<SignSpot> dead_end_sign_spots(const IslandLayout& layout) {
    return dead_end_sign_spots(layout, street_crossings(layout));
}

std::vector<SignSpot> dead_end_sign_spots(const IslandLayout& layout, const StreetCrossings& streets) {
    std::vector<SignSpot> spots;
    const std::vector<JoinBox> boxes = join_boxes(layout);
    for (std::size_t i = 0; i < layout.roads.size() && i < streets.size(); ++i) {
        const Road& street = layout.roads[i];
        if (!is_open_street(street)) continue;
        const float length = total_length(street);
        const std::vector<CrossingStretch>& stretches = streets[i];
        for (const bool last : {false, true}) {
            const glm::vec3 e = last ? street.points.back() : street.points.front();
            if (street_end_joined(layout, boxes, i, e)) continue;
            std::optional<float> s;
            for (const auto& [start, stop] : stretches) {
                if (last && stop < length - 14.0f) s = std::max(s.value_or(stop), stop);
                if (!last && start > 14.0f) s = std::min(s.value_or(start), start);
            }
            if (!s) continue;
            const float sigma = last ? 1.0f : -1.0f;
            const float at = last ? *s + 6.5f : *s - 6.5f;
            const RoadPoint p = road_point_at(street, at);
            const glm::vec2 f = unit_or(sigma * glm::vec2{p.direction.x, p.direction.z}, glm::vec2{0.0f});
            spots.push_back({p.point + (street.half_width + 0.7f) * glm::vec3{-f.y, 0.0f, f.x},
                             glm::vec3{f.x, 0.0f, f.y}, street.from});
        }
    }
    return spots;
}

}  // namespace worldgen
