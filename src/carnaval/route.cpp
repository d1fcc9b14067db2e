// The parade's route and the road searches it starts from: pure functions of the route and
// the island's roads.
#include <algorithm>
#include <cmath>
#include <array>
#include <compare>
#include <limits>

#include "carnaval/carnaval.h"
#include "engine/numeric.h"
#include "worldgen/queries.h"

namespace carnaval {
namespace {

constexpr float kWindow = 40.0f;       // m either side of the hint that locate looks at
constexpr float kThinning = 0.5f;      // m
constexpr float kShortest = 150.0f;    // m of route, at least
constexpr float kLongest = 450.0f;     // m of route, below
constexpr float kThroughAnchor = 20.0f;
constexpr float kBehindAnchor = 95.0f;
constexpr float kAheadOfAnchor = 130.0f;
constexpr float kAnchorReach = 60.0f;
constexpr float kShortRoad = 20.0f;

glm::vec3 horizontal_unit(glm::vec3 d) {
    const glm::vec2 h(d.x, d.z);
    const float l = glm::length(h);
    if (!(l > 0.0f)) return {0.0f, 0.0f, -1.0f};
    return {h.x / l, 0.0f, h.y / l};
}

bool nearer(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::less; }

bool long_open(const worldgen::Road& road) { return worldgen::total_length(road) > kShortRoad && open_road(road); }

}  // namespace

RouteSample route_sample(const Parade& parade, float s) {
    const std::vector<glm::vec3>& r = parade.route;
    if (r.empty()) return {glm::vec3(0.0f), {0.0f, 0.0f, -1.0f}};
    if (r.size() == 1 || parade.route_dist.size() != r.size()) return {r.front(), {0.0f, 0.0f, -1.0f}};
    const std::vector<float>& d = parade.route_dist;
    s = std::clamp(s, 0.0f, d.back());
    // The segment [i, i + 1] whose end is the first distance not below s.
    const auto it = std::lower_bound(d.begin() + 1, d.end(), s);
    const std::size_t i = std::min<std::size_t>(std::size_t(it - d.begin()), r.size() - 1) - 1;
    const float t = std::clamp((s - d[i]) / std::max(d[i + 1] - d[i], 0.001f), 0.0f, 1.0f);
    return {r[i] + (r[i + 1] - r[i]) * t, horizontal_unit(r[i + 1] - r[i])};
}

float route_locate(const Parade& parade, float x, float z, float hint) {
    const std::vector<glm::vec3>& r = parade.route;
    const std::vector<float>& d = parade.route_dist;
    if (r.size() < 2 || d.size() != r.size()) return hint;
    std::optional<std::pair<float, float>> best;  // (distance, along)
    const glm::vec2 p(x, z);
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        if (d[i] > hint + kWindow || d[i + 1] < hint - kWindow) continue;
        const glm::vec2 a(r[i].x, r[i].z), b(r[i + 1].x, r[i + 1].z);
        const glm::vec2 ab = b - a;
        const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 0.000001f), 0.0f, 1.0f);
        const float off = glm::length(p - (a + ab * t));
        if (!best || off < best->first) best = {off, d[i] + (d[i + 1] - d[i]) * t};
    }
    return best ? best->second : hint;
}

std::vector<glm::vec3> thin_route(const std::vector<glm::vec3>& points) {
    std::vector<glm::vec3> kept;
    for (const glm::vec3& p : points)
        if (kept.empty() || glm::distance(p, kept.back()) >= kThinning) kept.push_back(p);
    return kept;
}

std::vector<float> cumulative(const std::vector<glm::vec3>& points) {
    std::vector<float> d;
    d.reserve(points.size());
    float along = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) along += glm::distance(points[i - 1], points[i]);
        d.push_back(along);
    }
    return d;
}

bool route_fits(const std::vector<glm::vec3>& thinned, glm::vec3 anchor) {
    const std::vector<float> d = cumulative(thinned);
    const float length = d.empty() ? 0.0f : d.back();
    if (!(length >= kShortest && length < kLongest)) return false;
    return std::any_of(thinned.begin(), thinned.end(), [&](const glm::vec3& p) {
        return glm::length(glm::vec2(p.x - anchor.x, p.z - anchor.z)) < kThroughAnchor;
    });
}

std::optional<std::vector<glm::vec3>> choose_route(glm::vec3 anchor, glm::vec3 dir, const RouteFinder& find) {
    const std::array<glm::vec3, 4> tries{dir, glm::vec3(-dir.z, 0.0f, dir.x), -dir, glm::vec3(dir.z, 0.0f, -dir.x)};
    for (const glm::vec3& u : tries) {
        const std::optional<std::vector<glm::vec3>> found = find(anchor - kBehindAnchor * u, anchor + kAheadOfAnchor * u);
        if (!found) continue;
        std::vector<glm::vec3> thinned = thin_route(*found);
        if (route_fits(thinned, anchor)) return thinned;
    }
    return std::nullopt;
}

bool open_road(const worldgen::Road& road) {
    if (road.points.size() < 3) return true;
    const glm::vec3 a = road.points.front(), b = road.points.back();
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

std::optional<RoadMatch> nearest_road_step(std::span<const worldgen::Road> roads, std::size_t from, float x, float z,
                                           std::optional<RoadMatch> best) {
    for (std::size_t i = from; i < roads.size(); ++i) {
        if (!long_open(roads[i])) continue;
        const worldgen::RoadDistance m = worldgen::road_nearest(roads[i], x, z);
        if (!best || nearer(m.d, best->distance)) best = RoadMatch{i, m.s, m.d};
    }
    return best;
}

std::optional<RoadPointMatch> nearest_road_point_step(std::span<const worldgen::Road> roads, std::size_t from, float x,
                                                      float z, std::optional<RoadPointMatch> best) {
    for (std::size_t i = from; i < roads.size(); ++i) {
        if (!long_open(roads[i])) continue;
        const worldgen::RoadDistance m = worldgen::road_nearest(roads[i], x, z);
        if (!(m.d < kAnchorReach)) continue;
        if (best && !nearer(m.d, best->distance)) continue;
        const worldgen::RoadPoint p = worldgen::road_point_at(roads[i], m.s);
        glm::vec3 dir(p.direction.x, 0.0f, p.direction.z);
        const float l = glm::length(dir);
        dir = l > 0.0f ? dir / l : glm::vec3(0.0f, 0.0f, 1.0f);
        best = RoadPointMatch{m.d, p.point, dir};
    }
    return best;
}

}  // namespace carnaval
