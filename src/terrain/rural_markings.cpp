// Country road markings: edge lines or red cycle lanes, a centre line that is doubled
// where overtaking is unsafe, the wide roads' double yellow with hatching and lane
// lines, snow wheel tracks, and the wear of old asphalt (patches and tar seams).
#include "engine/render.h"
#include "terrain/road_marks.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace terrain {
namespace {

constexpr float kLineLift = 0.012f;
float plan_distance(glm::vec3 p, glm::vec2 c) { return glm::length(glm::vec2{p.x, p.z} - c); }

glm::vec2 plan_unit(glm::vec3 d) {
    const glm::vec2 h{d.x, d.z};
    const float len = glm::length(h);
    return len > 0.0f && std::isfinite(len) ? h / len : glm::vec2{0.0f};
}

const VisibilityRule kAlways = [](float, bool) { return true; };

constexpr DashPattern kSolid{0, 0.0f, 0.0f};

OffsetRule constant(float offset) {
    return [offset](float) { return offset; };
}

// Whether the line painted on the lanes should take white rather than yellow.
bool white_lines(const worldgen::Road& road, const std::vector<worldgen::Town>& towns) {
    if (const worldgen::Town* t = town_of(towns, road.from))
        if (t->culture != 0 && t->culture != 5 && t->culture != 6) return true;
    if (const worldgen::Town* t = town_of(towns, road.to))
        if (t->culture >= 1 && t->culture <= 8 && t->culture != 5 && t->culture != 6) return true;
    return false;
}

}  // namespace

bool in_cycle_lane_zone(const worldgen::Road& road, float hw, const std::vector<worldgen::Town>& towns, float s) {
    if (road.has_pavement || hw > 6.0f || closed_loop(road)) return false;
    const glm::vec3 p = worldgen::road_point_at(road, s).point;
    for (const std::int64_t index : {road.from, road.to}) {
        const worldgen::Town* t = town_of(towns, index);
        if (!t || t->culture != 3) continue;
        const float d = plan_distance(p, t->centre);
        if (t->radius - 2.0f < d && d < t->radius + 700.0f) return true;
    }
    return false;
}

bool no_overtaking_at(const worldgen::Road& road, float length, const std::vector<float>& junctions,
                      const std::vector<worldgen::Town>& towns, float s) {
    const auto at = [&](float x) { return worldgen::road_point_at(road, std::clamp(x, 0.0f, length)); };
    for (const float x : junctions)
        if (std::fabs(x - s) < 45.0f) return true;
    const worldgen::RoadPoint here = at(s);
    for (const worldgen::Town& t : towns)
        if (plan_distance(here.point, t.centre) < t.radius + 60.0f) return true;
    const float y1 = at(s - 60.0f).point.y;
    const float y2 = at(s + 60.0f).point.y;
    if (here.point.y - (y1 + y2) * 0.5f > 1.6f) return true;
    const glm::vec2 d1 = plan_unit(at(s - 40.0f).direction);
    const glm::vec2 d2 = plan_unit(at(s + 40.0f).direction);
    // A vertical stretch has no bend to judge.
    if (d1 == glm::vec2{0.0f} || d2 == glm::vec2{0.0f}) return false;
    const float angle = std::acos(std::clamp(glm::dot(d1, d2), -1.0f, 1.0f));
    return angle > 14.0f * std::numbers::pi_v<float> / 180.0f;
}

bool road_wear_allowed(const worldgen::Road& road, float length, const std::vector<worldgen::Town>& towns, float a,
                       float b) {
    for (const float s : {a, b}) {
        const glm::vec3 p = worldgen::road_point_at(road, std::clamp(s, 0.0f, length)).point;
        for (const worldgen::Town& t : towns)
            if (plan_distance(p, t.centre) < t.radius + 20.0f) return false;
        if (in_cycle_lane_zone(road, road.half_width, towns, s)) return false;
    }
    return true;
}

void add_edge_lines(meshgen::MeshBuilder& m, const RoadBuild& r) {
    const RoadPaintContext& ctx = r.paint;
    const auto& towns = r.layout.towns;
    const auto h = [&ctx](float s) { return local_half_width(ctx.profile, s); };
    const VisibilityRule outside = [&](float s, bool) {
        return !in_cycle_lane_zone(r.road, r.half_width, towns, s);
    };
    const VisibilityRule inside = [&](float s, bool) { return in_cycle_lane_zone(r.road, r.half_width, towns, s); };
    paint_road_line(ctx, m, [&](float s) { return h(s) - 0.45f; }, 0.12f, r.white, kSolid, false, outside,
                    kLineLift);
    paint_road_line(ctx, m, [&](float s) { return -(h(s) - 0.45f); }, 0.12f, r.white, kSolid, false, outside,
                    kLineLift);
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4{0.42f, 0.12f, 0.09f, 1.0f});
    for (const float side : {-1.0f, 1.0f}) {
        paint_road_line(ctx, m, [&](float s) { return side * (h(s) - 0.95f); }, 0.8f, red, kSolid, false, inside,
                        kLineLift);
        paint_road_line(ctx, m, [&](float s) { return side * (h(s) - 1.82f); }, 0.06f, r.white,
                        DashPattern{1, 1.0f, 1.0f}, false, inside, kLineLift);
    }
}

void add_wide_centre_markings(meshgen::MeshBuilder& m, const RoadBuild& r) {
    const RoadPaintContext& ctx = r.paint;
    const float hw = r.half_width;
    const auto h = [&ctx](float s) { return local_half_width(ctx.profile, s); };
    // The pair opens to 0.9 m on the full width and closes where the road tapers.
    const auto spread = [&](float s) {
        return 0.2f + 0.7f * std::clamp((h(s) - 4.0f) / std::max(hw - 4.0f, 0.1f), 0.0f, 1.0f);
    };
    paint_road_line(ctx, m, spread, 0.08f, r.yellow, kSolid, false, kAlways, kLineLift);
    paint_road_line(ctx, m, [&](float s) { return -spread(s); }, 0.08f, r.yellow, kSolid, false, kAlways,
                    kLineLift);

    const std::vector<worldgen::Road>& roads = r.layout.roads;
    for (float x = 4.0f; x < r.length - 4.0f; x += 9.0f) {
        if (!(h(x) >= hw - 0.3f && h(x + 1.4f) >= hw - 0.3f)) continue;
        const worldgen::RoadPoint p0 = worldgen::road_point_at(r.road, x);
        const worldgen::RoadPoint p1 = worldgen::road_point_at(r.road, x + 1.4f);
        const glm::vec3 a = p0.point - 0.72f * right_of(p0.direction);
        const glm::vec3 b = p1.point + 0.72f * right_of(p1.direction);
        const glm::vec3 mid = (a + b) * 0.5f;
        if (other_road_near(r.segments, roads, r.index, a, -0.6f) ||
            other_road_near(r.segments, roads, r.index, b, -0.6f) ||
            other_road_near(r.segments, roads, r.index, mid, -0.6f) || on_snowy_stretch(r.layout, a))
            continue;
        const glm::vec2 u = plan_unit(b - a);
        const glm::vec3 q = 0.11f * glm::vec3{u.y, 0.0f, -u.x};
        const glm::vec3 y{0.0f, r.lift + 0.0115f, 0.0f};
        const auto base = static_cast<std::uint32_t>(m.positions.size());
        meshgen::add_quad(m, a + q + y, a - q + y, b - q + y, b + q + y, r.yellow);
        face_up(m, base);
    }

    const VisibilityRule full = [&](float s, bool) { return h(s) > hw - 0.3f; };
    const DashPattern dashes{1, 3.0f, 9.0f};
    paint_road_line(ctx, m, constant(0.46f * hw), 0.1f, r.white, dashes, false, full, kLineLift);
    paint_road_line(ctx, m, constant(-0.46f * hw), 0.1f, r.white, dashes, false, full, kLineLift);
}

void add_country_centre_line(meshgen::MeshBuilder& m, const RoadBuild& r) {
    const RoadPaintContext& ctx = r.paint;
    const auto& towns = r.layout.towns;
    std::vector<float> junctions;
    for (std::uint32_t k = 0;; ++k) {
        const float x = 4.0f * static_cast<float>(k);
        if (!(x <= r.length)) break;
        if (other_road_near(r.segments, r.layout.roads, r.index, worldgen::road_point_at(r.road, x).point, 0.0f))
            junctions.push_back(x);
    }
    const bool white = white_lines(r.road, towns);
    const DashPattern dashes{1, 3.0f, 9.0f};
    for (const bool east : {false, true}) {
        const glm::vec4 colour = white || east ? r.white : r.yellow;
        const VisibilityRule passing = [&, east](float s, bool e) {
            return e == east && !in_cycle_lane_zone(r.road, r.half_width, towns, s) &&
                   !no_overtaking_at(r.road, r.length, junctions, towns, s);
        };
        const VisibilityRule held = [&, east](float s, bool e) {
            return e == east && !in_cycle_lane_zone(r.road, r.half_width, towns, s) &&
                   no_overtaking_at(r.road, r.length, junctions, towns, s);
        };
        paint_road_line(ctx, m, constant(0.0f), 0.11f, colour, dashes, false, passing, kLineLift);
        paint_road_line(ctx, m, constant(0.13f), 0.065f, colour, kSolid, false, held, kLineLift);
        paint_road_line(ctx, m, constant(-0.13f), 0.065f, colour, kSolid, false, held, kLineLift);
    }
}

void add_wheel_tracks(meshgen::MeshBuilder& m, const RoadBuild& r) {
    std::vector<float> lanes;
    if (r.half_width > 6.0f) {
        lanes = {-6.2f, -2.2f, 2.2f, 6.2f};
    } else if (r.town_street) {
        lanes = {-2.0f, 2.0f};
    } else {
        lanes = {-2.5f, 2.5f};
    }
    for (const float lane : lanes)
        for (const float w : {-0.82f, 0.82f})
            paint_road_line(r.paint, m, constant(lane + w), 0.2f, r.blue_grey, kSolid, true, kAlways, kLineLift);
}

void add_road_wear(meshgen::MeshBuilder& m, const RoadBuild& r) {
    const float hw = r.half_width;
    const float length = r.length;
    const auto& towns = r.layout.towns;
    const bool wide = hw > 6.0f;
    const std::vector<float> lanes = wide ? std::vector<float>{-6.2f, -2.2f, 2.2f, 6.2f}
                                          : std::vector<float>{-hw * 0.5f, hw * 0.5f};
    const float patch_half_width = wide ? 1.6f : hw * 0.5f - 0.35f;
    const float seam_spread = wide ? 0.0f : hw * 0.5f;
    const auto lanes_n = static_cast<float>(lanes.size());
    const auto lane_at = [&](float u) {
        return lanes[std::min(static_cast<std::size_t>(std::floor(lanes_n * u)), lanes.size() - 1)];
    };
    const glm::vec4 patch = eng::srgb_to_linear(glm::vec4{0.145f, 0.145f, 0.155f, 1.0f});
    const glm::vec4 tar = eng::srgb_to_linear(glm::vec4{0.075f, 0.075f, 0.08f, 1.0f});

    float v = 30.0f + 80.0f * road_start_hash(0xCDC55CFCu, r.index);
    for (std::uint32_t k = 0; v < length - 30.0f; ++k) {
        const float lane = lane_at(road_hash(k, 0xD743E05Eu, r.index));
        const float end = v + 2.5f + 5.0f * road_hash(k, 0xB75656EFu, r.index);
        if (road_wear_allowed(r.road, length, towns, v, end)) {
            const VisibilityRule over = [v, end](float s, bool) { return v < s && s < end; };
            paint_road_line(r.paint, m, constant(lane), patch_half_width, patch, kSolid, false, over, 0.007f);
        }
        v += 110.0f + 170.0f * road_hash(k, 0xEE3FEF79u, r.index);
    }

    // A road too narrow for the seam's wander gets none.
    if (hw < 0.5f) return;
    const std::vector<worldgen::Road>& roads = r.layout.roads;
    float x = 50.0f + 90.0f * road_start_hash(0x2DFA417Au, r.index);
    for (std::uint32_t k = 0; x < length - 40.0f; ++k) {
        const float span = 6.0f + 16.0f * road_hash(k, 0x7DCCF512u, r.index);
        const float lane =
            lane_at(road_hash(k, 0x5873623Du, r.index)) + (road_hash(k, 0x1C046ECBu, r.index) - 0.5f) * seam_spread;
        const float phase = 2.0f * std::numbers::pi_v<float> * road_hash(k, 0xBA3BE884u, r.index);
        if (road_wear_allowed(r.road, length, towns, x, x + span)) {
            bool connected = false;
            glm::vec3 prev{0.0f};
            glm::vec3 prev_side{0.0f};
            for (std::uint32_t step = 0;; ++step) {
                const float t = 0.6f * static_cast<float>(step);
                if (!(t <= span)) break;
                const float s = x + t;
                const worldgen::RoadPoint p = worldgen::road_point_at(r.road, s);
                const glm::vec3 side = right_of(p.direction);
                const float lateral =
                    std::clamp(lane + 0.35f * std::sin(0.8f * s + phase) + 0.12f * std::sin(2.9f * s + 2.0f * phase),
                               -(hw - 0.5f), hw - 0.5f);
                glm::vec3 q = p.point + lateral * side;
                q.y = p.point.y + r.lift + 0.001f + 0.008f;
                if (on_snowy_stretch(r.layout, q) || other_road_near(r.segments, roads, r.index, q, -0.6f)) {
                    connected = false;
                    continue;
                }
                if (connected) {
                    const auto base = static_cast<std::uint32_t>(m.positions.size());
                    meshgen::add_quad(m, prev - 0.035f * prev_side, prev + 0.035f * prev_side, q + 0.035f * side,
                                      q - 0.035f * side, tar);
                    face_up(m, base);
                }
                connected = true;
                prev = q;
                prev_side = side;
            }
        }
        x += 90.0f + 160.0f * road_hash(k, 0xF6AADBF6u, r.index);
    }
}

}  // namespace terrain
