#include "worldgen/queries.h"

#include "noise/noise.h"
#include "worldgen/geometry.h"
#include "worldgen/helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace worldgen {
namespace {

float length_at(const Road& road, std::size_t i) { return i < road.lengths.size() ? road.lengths[i] : 0.0f; }

// Largest index whose length is <= s (0 when none), then kept on a segment.
std::size_t segment_at(const Road& road, float s) {
    const auto it = std::upper_bound(road.lengths.begin(), road.lengths.end(), s);
    std::size_t i = it == road.lengths.begin() ? 0 : static_cast<std::size_t>(it - road.lengths.begin()) - 1;
    const std::size_t last = road.points.size() < 2 ? 0 : road.points.size() - 2;
    return std::min(i, last);
}

// Sampled points only (first, every fourth, last): cheap and good enough to skip far roads.
bool coarse_near(const Road& road, float x, float z, float radius) {
    const std::size_t n = road.points.size();
    const auto close = [&](std::size_t i) {
        return horizontal_distance(road.points[i], x, z) < radius;
    };
    for (std::size_t i = 0; i < n; i += 4)
        if (close(i)) return true;
    return n > 0 && close(n - 1);
}

struct QueriesAxisFit {
    float t;
    float distance;  // horizontal, to S + t D
};

QueriesAxisFit tunnel_axis(const Tunnel& tunnel, float x, float z, bool clamp_t) {
    const float dx = tunnel.end.x - tunnel.start.x;
    const float dz = tunnel.end.z - tunnel.start.z;
    const float px = x - tunnel.start.x;
    const float pz = z - tunnel.start.z;
    const float t = (px * dx + pz * dz) / std::max(dx * dx + dz * dz, 0.0001f);
    const float tc = clamp_t ? std::clamp(t, 0.0f, 1.0f) : t;
    const float ex = x - (tunnel.start.x + tc * dx);
    const float ez = z - (tunnel.start.z + tc * dz);
    return {t, std::sqrt(ex * ex + ez * ez)};
}

bool inside_tunnel(const Tunnel& tunnel, glm::vec3 p, float* t_out) {
    const QueriesAxisFit fit = tunnel_axis(tunnel, p.x, p.z, false);
    if (!(fit.t >= 0.0f && fit.t <= 1.0f)) return false;
    if (!(fit.distance < tunnel.half_width + 0.5f)) return false;
    const float floor = tunnel.start.y + fit.t * (tunnel.end.y - tunnel.start.y);
    if (!(floor - 2.5f < p.y && p.y < floor + tunnel.clear_height + 0.5f)) return false;
    if (t_out) *t_out = fit.t;
    return true;
}

// x of the frozen lake's centre for the north's noise seed.
float lake_spot_x(std::uint32_t north_seed) {
    return fbm2(0.875f, 1.3f, 3, 2.0f, 0.5f, north_seed + 1u) * 60.0f + 1275.79345f + 3072.0f;
}

bool on_footprint(const Footprint& f, float x, float z, float margin) {
    const float dx = x - f.centre.x;
    const float dz = z - f.centre.y;
    return std::fabs(dx * f.axis.x + dz * f.axis.y) < f.length / 2.0f + margin &&
           std::fabs(dz * f.axis.x - dx * f.axis.y) < f.width / 2.0f + margin;
}

}  // namespace

// --- ground ---------------------------------------------------------------

glm::vec3 ground_normal_at(const IslandLayout& layout, float x, float z) {
    const float dx = height_at(layout, x - 2.0f, z) - height_at(layout, x + 2.0f, z);
    const float dz = height_at(layout, x, z - 2.0f) - height_at(layout, x, z + 2.0f);
    const float len = std::sqrt(dx * dx + 16.0f + dz * dz);
    return {dx / len, 4.0f / len, dz / len};
}

GroundKind ground_kind_at(const IslandLayout& layout, float x, float z) {
    const std::size_t i = cell_index(layout, x, z);
    return i < layout.ground_kinds.size() ? layout.ground_kinds[i] : GroundKind::Grass;
}

std::uint8_t occupied_at(const IslandLayout& layout, float x, float z) {
    const std::size_t i = cell_index(layout, x, z);
    return i < layout.occupancy.size() ? layout.occupancy[i] : 0;
}

float forest_mask_at(std::uint32_t seed, float x, float z) {
    const float u = x * 0.0045f;
    const float v = z * 0.0045f;
    const float n = (noise2(u, v, seed + 400u) + 0.5f * noise2(2.0f * u, 2.0f * v, seed + 1413u) +
                     0.25f * noise2(4.0f * u, 4.0f * v, seed + 2426u)) /
                        1.75f +
                    0.05f;
    const float m = std::clamp(n / 0.4f, 0.0f, 1.0f);
    return m * m * (3.0f - 2.0f * m);
}

glm::vec2 frozen_lake_centre(std::uint64_t seed) {
    // Only the seed's low 32 bits take part, like every noise seed of the world.
    return {lake_spot_x(static_cast<std::uint32_t>(seed ^ 0x5A04F12u)), 250.0f};
}

float snow_cover_at(std::uint32_t seed, const IslandLayout& layout, float x, float z) {
    const GroundKind kind = ground_kind_at(layout, x, z);
    if (kind != GroundKind::Snow) return 0.0f;
    return SnowCover(seed).at(x, z, kind, height_at(layout, x, z));
}

SnowCover::SnowCover(std::uint32_t seed) : seed_(seed), lake_x_(lake_spot_x(seed)) {}

float SnowCover::at(float x, float z, GroundKind kind, float h) const {
    if (kind != GroundKind::Snow) return 0.0f;
    // The lake stays clear ice, with a rim a little wider than the lake itself.
    const float a = (z - 250.0f) / 170.0f;
    const float b = (x - lake_x_) / 62.0f;
    if (a * a + b * b < 1.3f) return 0.0f;
    // The snow line climbs toward the north.
    const float t = std::clamp((z + 950.0f) / 1930.0f, 0.0f, 1.0f);
    const float k = std::pow(t * t * (3.0f - 2.0f * t), 1.6f);
    const float line = (noise2(0.0045f * x, 0.0045f * z, seed_ + 21u) +
                        0.5f * noise2(0.009f * x, 0.009f * z, seed_ + 1034u) +
                        0.25f * noise2(0.018f * x, 0.018f * z, seed_ + 2047u)) /
                           1.75f * 60.0f +
                       95.0f * k + 58.0f + 150.0f;
    const float q = std::clamp((h - line) / ((line - 60.0f) - line), 0.0f, 1.0f);
    // At or above the line nothing lies, however patchy: the patches' noise is not needed.
    if (q == 0.0f) return 0.0f;
    const float spots = noise2(0.011f * x, 0.011f * z, seed_ + 22u) + 0.5f * noise2(0.022f * x, 0.022f * z, seed_ + 1035u);
    const float patches = std::clamp((spots / 1.5f + 0.35f) / 0.65f, 0.0f, 1.0f);
    return (0.6f * patches * patches * (3.0f - 2.0f * patches) + 0.05f) * (q * q * (3.0f - 2.0f * q));
}

bool in_frozen_lake(glm::vec2 centre, float x, float z) {
    const float a = (x - centre.x) / 62.0f;
    const float b = (z - centre.y) / 170.0f;
    return a * a + b * b < 1.2f;
}

float floor_height_at(const IslandLayout& layout, glm::vec3 p) {
    // The containment test has placed the point on the axis already (0 <= t <= 1).
    for (const Tunnel& t : layout.tunnels) {
        float k = 0.0f;
        if (inside_tunnel(t, p, &k)) return t.start.y + k * (t.end.y - t.start.y);
    }
    return height_at(layout, p.x, p.z);
}

bool in_any_footprint(const IslandLayout& layout, float x, float z, float margin) {
    if (on_footprint(layout.runway, x, z, margin)) return true;
    for (const Footprint& f : layout.footprints)
        if (on_footprint(f, x, z, margin)) return true;
    return false;
}

bool spot_is_open(const IslandLayout& layout, float x, float z, float r) {
    for (const Tunnel& t : layout.tunnels) {
        const float dx = t.end.x - t.start.x;
        const float dz = t.end.z - t.start.z;
        const float length_sq = dx * dx + dz * dz;
        const float length = std::sqrt(length_sq);
        const float px = x - t.start.x;
        const float pz = z - t.start.z;
        const float along = (px * dx + pz * dz) / std::max(length_sq, 0.0001f);
        const float c = std::clamp(along, 0.0f, 1.0f);
        if (!(std::hypot(px - c * dx, pz - c * dz) < t.half_width + 26.0f)) continue;
        const float s = along * length;  // negative before the start mouth
        if ((s >= -40.0f && s < 15.0f) || (s >= length - 15.0f && s < length + 40.0f)) return false;
    }
    const glm::vec2 samples[5] = {{x, z}, {x + r, z}, {x - r, z}, {x, z + r}, {x, z - r}};
    for (std::size_t i = 0; i < 4; ++i) {
        if (occupied_at(layout, samples[i].x, samples[i].y) != 0) return false;
        const GroundKind k = ground_kind_at(layout, samples[i].x, samples[i].y);
        if (k == GroundKind::Road || k == GroundKind::TownPaint || k == GroundKind::Runway) return false;
    }
    // The last sample passes only on the kinds that carry props: a kind without a name fails.
    if (occupied_at(layout, samples[4].x, samples[4].y) != 0) return false;
    const std::uint8_t last = eng::code_of(ground_kind_at(layout, samples[4].x, samples[4].y));
    return last <= 3 || last == 6 || last == 7;
}

bool in_keep_clear_area(const IslandLayout& layout, float x, float z, float margin) {
    if (in_any_footprint(layout, x, z, margin)) return true;
    for (const Footprint& f : layout.footprints) {
        const float ax = f.axis.x;
        const float az = f.axis.y;
        const float o = f.width / 2.0f + 70.0f + 35.0f;
        const float qx = f.centre.x - az * o;
        const float qz = f.centre.y + ax * o;
        const float ex = x - qx;
        const float ez = z - qz;
        if (std::fabs(ax * ex + az * ez) < 210.0f + margin && std::fabs(ax * ez - az * ex) < 90.0f + margin)
            return true;
    }
    return false;
}

bool road_sides_level(const IslandLayout& layout, std::span<const SiteCircle> sites, float x, float z, float margin) {
    // Every test is written so that a NaN fails it.
    if (!(height_at(layout, x, z) > 1.5f)) return false;
    if (!(ground_normal_at(layout, x, z).y > 0.93f)) return false;
    if (is_paved(ground_kind_at(layout, x, z))) return false;
    const glm::vec2 p{x, z};
    for (const Town& t : layout.towns)
        if (!(glm::length(t.centre - p) >= t.radius + 30.0f)) return false;
    for (const SiteCircle& s : sites)
        if (!(glm::length(s.position - p) >= s.radius)) return false;
    if (!(glm::length(layout.runway.centre - p) > layout.runway.length * 0.6f + margin)) return false;
    return !in_keep_clear_area(layout, x, z, margin + 30.0f);
}

// --- roads, towns, tunnels -----------------------------------------------

float total_length(const Road& road) { return road.lengths.empty() ? 0.0f : road.lengths.back(); }

RoadPoint road_point_at(const Road& road, float s) {
    const std::size_t n = road.points.size();
    if (n == 0) return {glm::vec3{0.0f}, glm::vec3{0.0f, 0.0f, 1.0f}};
    if (n == 1) return {road.points[0], glm::vec3{0.0f, 0.0f, 1.0f}};
    s = std::fmin(std::fmax(s, 0.0f), total_length(road));
    const std::size_t i = segment_at(road, s);
    const float l0 = length_at(road, i);
    const float t = std::clamp((s - l0) / std::max(length_at(road, i + 1) - l0, 0.0001f), 0.0f, 1.0f);
    const glm::vec3 a = road.points[i];
    const glm::vec3 b = road.points[i + 1];
    RoadPoint out;
    out.point = a * (1.0f - t) + b * t;
    const glm::vec3 d = b - a;
    const float len = glm::length(d);
    const float inv = 1.0f / len;
    out.direction = std::isfinite(inv) && inv > 0.0f ? d / len : glm::vec3{0.0f, 0.0f, 1.0f};
    return out;
}

RoadDistance road_nearest(const Road& road, float x, float z) {
    const std::size_t n = road.points.size();
    if (n < 2) return {0.0f, far_away};
    RoadDistance best{0.0f, far_away};
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const glm::vec3& a = road.points[j];
        const glm::vec3& b = road.points[j + 1];
        // A segment whose bounding box lies beyond the best so far (with room for rounding)
        // holds no nearer point: cars and walkers ask this of long roads every frame.
        const float bx = std::max({std::min(a.x, b.x) - x, x - std::max(a.x, b.x), 0.0f});
        const float bz = std::max({std::min(a.z, b.z) - z, z - std::max(a.z, b.z), 0.0f});
        const float reach = best.d + 1e-3f + best.d * 1e-5f;
        if (bx * bx + bz * bz > reach * reach) continue;
        const SegmentFit fit = segment_fit(a, b, x, z);
        if (fit.distance < best.d) {
            const float l0 = length_at(road, j);
            best = {l0 + fit.t * (length_at(road, j + 1) - l0), fit.distance};
        }
    }
    return best;
}

std::optional<RoadPoint> polyline_point_at(const std::vector<glm::vec3>& points, float s) {
    if (points.size() < 2) return std::nullopt;
    s = std::fmax(s, 0.0f);
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
        const glm::vec3 a = points[j];
        const glm::vec3 b = points[j + 1];
        const float l = glm::length(b - a);
        if (l >= s && l > 0.001f) return RoadPoint{a + (b - a) * s / l, (b - a) / l};
        s = s - l;
    }
    const glm::vec3 d = points.back() - points[points.size() - 2];
    glm::vec3 dir = d / glm::length(d);
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z)) dir = glm::vec3{0.0f};
    return RoadPoint{points.back(), dir};
}

ParkFrame park_frame(const Town& town) {
    const float c = std::cos(town.angle);
    const float s = std::sin(town.angle);
    ParkFrame f;
    f.centre = town.centre + glm::vec2{c - s, s + c} * 22.0f;
    f.x_axis = {c, s};
    f.z_axis = {-s, c};
    f.yaw = std::atan2(-s, c);
    return f;
}

std::optional<ParkFrame> city_park(const IslandLayout& layout) {
    if (layout.towns.empty() || layout.towns.front().kind != TownKind::Capital) return std::nullopt;
    return park_frame(layout.towns.front());
}

std::optional<TownDistance> nearest_town(const IslandLayout& layout, float x, float z) {
    std::optional<TownDistance> best;
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        const float d = glm::length(layout.towns[i].centre - glm::vec2{x, z});
        if (!best || d < best->distance) best = TownDistance{i, d};
    }
    return best;
}

std::optional<float> pavement_height_at(const IslandLayout& layout, float x, float z) {
    for (const RoundPlace& rp : layout.round_places) {
        const float d = horizontal_distance(rp.centre, x, z);
        if (d < rp.radius + 0.1f) return std::nullopt;  // on the turning circle itself
        if (d < rp.radius + 3.15f) return rp.centre.y + 0.19f;
    }
    std::optional<float> best;
    for (const Road& road : layout.roads) {
        if (road.has_pavement && road.from >= 0 && static_cast<std::uint64_t>(road.from) < layout.towns.size()) {
            const Town& town = layout.towns[static_cast<std::size_t>(road.from)];
            if (glm::length(town.centre - glm::vec2{x, z}) > town.radius + 20.0f) continue;
        }
        if (!coarse_near(road, x, z, 60.0f)) continue;
        const RoadDistance near = road_nearest(road, x, z);
        const float carriageway = std::min(road.half_width, 4.0f) + 0.1f;
        if (road.has_pavement) {
            if (near.d < carriageway) return std::nullopt;
            if (near.d < road.half_width + 3.15f && 0.3f < near.s && near.s < total_length(road) - 0.3f) {
                const float top = road_point_at(road, near.s).point.y + 0.19f;
                best = best ? std::max(*best, top) : top;
            }
        } else if (segment_marked(layout, road, near.s)) {
            if (near.d < carriageway) return std::nullopt;
        } else if (near.d < road.half_width + 0.6f) {
            return std::nullopt;
        }
    }
    return best;
}

bool near_road(const IslandLayout& layout, float x, float z, float margin) {
    for (const RoundPlace& rp : layout.round_places)
        if (rp.radius + margin > horizontal_distance(rp.centre, x, z)) return true;
    for (const Road& road : layout.roads) {
        if (road.points.empty()) continue;
        if (road.half_width + margin > road_nearest(road, x, z).d) return true;
    }
    return false;
}

bool other_road_at(const IslandLayout& layout, glm::vec3 p, const Road& road, float margin) {
    for (const Road& other : layout.roads) {
        if (&other == &road) continue;
        const float g = other.half_width + margin;
        if (!coarse_near(other, p.x, p.z, g + 40.0f)) continue;
        const RoadDistance near = road_nearest(other, p.x, p.z);
        if (!(near.d < g)) continue;
        if (std::fabs(road_point_at(other, near.s).point.y - p.y) < 3.0f) return true;
    }
    return false;
}

bool segment_marked(const IslandLayout& layout, const Road& road, float s) {
    if (layout.marked_segments.empty() || layout.roads.empty()) return false;
    const Road* first = layout.roads.data();
    const Road* end = first + layout.roads.size();
    if (std::less<const Road*>{}(&road, first) || !std::less<const Road*>{}(&road, end)) return false;
    const auto i = static_cast<std::uint64_t>(&road - first);
    const auto k = static_cast<std::uint64_t>(segment_at(road, s));
    return layout.marked_segments.contains({i, k});
}

const Tunnel* tunnel_at(const IslandLayout& layout, glm::vec3 point) {
    for (const Tunnel& t : layout.tunnels)
        if (inside_tunnel(t, point, nullptr)) return &t;
    return nullptr;
}

bool segment_in_tunnel(const IslandLayout& layout, glm::vec3 a, glm::vec3 b) {
    if (layout.tunnels.empty()) return false;
    const glm::vec3 m{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f + 1.0f, (a.z + b.z) / 2.0f};
    return tunnel_at(layout, m) != nullptr;
}

float tunnel_depth(const Tunnel& tunnel, glm::vec3 point) {
    float t = 0.0f;
    if (!inside_tunnel(tunnel, point, &t)) return 0.0f;
    const float len = glm::length(glm::vec2{tunnel.end.x - tunnel.start.x, tunnel.end.z - tunnel.start.z});
    return std::max(std::min(t, 1.0f - t) * len, 0.0f);
}

bool near_tunnel_portal(const IslandLayout& layout, float x, float z) {
    for (const Tunnel& t : layout.tunnels) {
        const QueriesAxisFit fit = tunnel_axis(t, x, z, true);
        if (!(fit.distance < t.half_width + 26.0f)) continue;
        const float len = glm::length(glm::vec2{t.end.x - t.start.x, t.end.z - t.start.z});
        const float a = fit.t * len;
        if ((-40.0f <= a && a < 15.0f) || (len - 15.0f <= a && a < len + 40.0f)) return true;
    }
    return false;
}

bool tunnel_near_road_distance(const IslandLayout& layout, const Road& road, float s) {
    const float total = total_length(road);
    for (int i = -40; i <= 40; i += 10) {
        glm::vec3 p = road_point_at(road, std::clamp(s + static_cast<float>(i), 0.0f, total)).point;
        p.y += 2.0f;
        if (tunnel_at(layout, p)) return true;
    }
    return false;
}

// --- helpers --------------------------------------------------------------

void sort_by_height(const IslandLayout& layout, std::vector<glm::vec2>& points) {
    std::vector<std::pair<float, glm::vec2>> keyed;
    keyed.reserve(points.size());
    for (glm::vec2 p : points) keyed.emplace_back(height_at(layout, p.x, p.y), p);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return total_order_less(b.first, a.first); });
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = keyed[i].second;
}

void sort_roads_by_distance(std::vector<const Road*>& roads, float x, float z) {
    std::vector<std::pair<float, const Road*>> keyed;
    keyed.reserve(roads.size());
    for (const Road* r : roads) keyed.emplace_back(road_nearest(*r, x, z).d, r);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return total_order_less(a.first, b.first); });
    for (std::size_t i = 0; i < roads.size(); ++i) roads[i] = keyed[i].second;
}

}  // namespace worldgen
