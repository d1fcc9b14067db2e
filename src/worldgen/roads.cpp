// Road builders shared by the island and the regions: town exits, path
// straightening, roads from waypoints and height settling.
#include "worldgen/generator.h"
#include "worldgen/geometry.h"
#include "worldgen/path_shapes.h"
#include "worldgen/queries.h"

#include <cmath>
#include <limits>
#include <span>

namespace worldgen {
namespace {

std::array<glm::vec2, 4> exit_directions(const Town& town) {
    const float c = std::cos(town.angle);
    const float s = std::sin(town.angle);
    return {glm::vec2{c, s}, glm::vec2{-c, -s}, glm::vec2{-s, c}, glm::vec2{s, -c}};
}

float exit_reach(const Town& town) { return std::max(town.radius - 6.0f, 10.0f); }

glm::vec2 toward(const Town& town, float x, float z) {
    return unit_or(glm::vec2{x, z} - town.centre, glm::vec2{1.0f, 0.0f});
}

float dot2(glm::vec2 a, glm::vec2 b) { return a.x * b.x + a.y * b.y; }

float distance2d(glm::vec2 a, glm::vec2 b) {
    const float dx = b.x - a.x;
    const float dz = b.y - a.y;
    return std::sqrt(dx * dx + dz * dz);
}

// Angle between the legs a-b and b-c; a zero-length leg reads as 90 degrees.
float turn_angle(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    const glm::vec2 d1 = unit_or(b - a, glm::vec2{0.0f});
    const glm::vec2 d2 = unit_or(c - b, glm::vec2{0.0f});
    return std::acos(std::clamp(dot2(d1, d2), -1.0f, 1.0f));
}

// Nearest point of a road for settling: (distance, distance along). A road of
// one point is never near anything.
struct Nearest {
    float distance;
    float along;
};

Nearest nearest_on(const Road& road, glm::vec2 p) {
    Nearest best{std::numeric_limits<float>::infinity(), 0.0f};
    for (std::size_t j = 0; j + 1 < road.points.size(); ++j) {
        const SegmentFit fit = segment_fit(road.points[j], road.points[j + 1], p.x, p.y);
        if (fit.distance < best.distance) {
            const float l0 = j < road.lengths.size() ? road.lengths[j] : 0.0f;
            const float l1 = j + 1 < road.lengths.size() ? road.lengths[j + 1] : 0.0f;
            best = {fit.distance, l0 + fit.t * (l1 - l0)};
        }
    }
    return best;
}

// Whether nearest_on's distance would be under `reach`: any one segment that
// close settles it, so the walk stops there.
bool comes_within(const Road& road, glm::vec2 p, float reach) {
    for (std::size_t j = 0; j + 1 < road.points.size(); ++j)
        if (segment_fit(road.points[j], road.points[j + 1], p.x, p.y).distance < reach) return true;
    return false;
}

// A cheap box around a road; a point farther than `reach` from it cannot be
// within `reach` of the road, so pinning may skip the segment walk.
struct Bounds {
    glm::vec2 lo{std::numeric_limits<float>::max()};
    glm::vec2 hi{std::numeric_limits<float>::lowest()};

    explicit Bounds(const Road& road) {
        for (const glm::vec3& p : road.points) {
            lo = glm::min(lo, glm::vec2{p.x, p.z});
            hi = glm::max(hi, glm::vec2{p.x, p.z});
        }
    }
    bool far_from(glm::vec2 p, float reach) const {
        // A metre of slack keeps rounding from ever skipping a road that counts.
        const float r = reach + 1.0f;
        return p.x < lo.x - r || p.x > hi.x + r || p.y < lo.y - r || p.y > hi.y + r;
    }
};

void settle_one(Road& road, std::span<const Road> earlier, const std::vector<Bounds>& earlier_bounds,
                const std::vector<Road>& level, const std::vector<Bounds>& level_bounds) {
    const std::size_t n = road.points.size();
    std::vector<float> h(n);
    std::vector<std::uint8_t> fixed(n, 0);
    for (std::size_t m = 0; m < n; ++m) {
        h[m] = road.points[m].y;
        const glm::vec2 p{road.points[m].x, road.points[m].z};
        bool pinned = false;
        for (std::size_t li = 0; li < level.size() && !pinned; ++li) {
            const Road& l = level[li];
            if (l.points.empty()) continue;
            const float reach = l.half_width + road.half_width + 1.5f;
            if (level_bounds[li].far_from(p, reach)) continue;
            if (comes_within(l, p, reach)) {
                h[m] = l.points[0].y;
                pinned = true;
            }
        }
        for (std::size_t ei = 0; ei < earlier.size() && !pinned; ++ei) {
            const Road& e = earlier[ei];
            const float reach = e.half_width + road.half_width + 1.5f;
            if (earlier_bounds[ei].far_from(p, reach)) continue;
            const Nearest near = nearest_on(e, p);
            if (near.distance < reach) {
                h[m] = road_point_at(e, near.along).point.y;
                pinned = true;
            }
        }
        fixed[m] = pinned ? 1 : 0;
    }
    fixed[0] = 1;
    if (road.to != open_end) fixed[n - 1] = 1;

    std::vector<float> q(n);
    q[0] = 6.0f;
    for (std::size_t k = 1; k < n; ++k) {
        const glm::vec3 a = road.points[k - 1];
        const glm::vec3 b = road.points[k];
        q[k] = distance2d({a.x, a.z}, {b.x, b.z});
    }
    for (float& v : q) v = std::max(v, 0.05f);
    const float grade = road.half_width <= 6.0f ? 0.12f : 0.08f;
    std::vector<float> r(n);
    for (std::size_t k = 0; k < n; ++k) r[k] = q[k] * grade;

    // Pins closer than the grade allows get just the grade they need.
    std::size_t f = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (!fixed[k]) continue;
        if (k > f + 1) {
            float w = 0.0f;
            for (std::size_t i = f + 1; i <= k; ++i) w += q[i];
            w = std::max(w, 0.1f);
            const float need = std::fabs(h[k] - h[f]) / w;
            if (need > grade)
                for (std::size_t i = f + 1; i <= k; ++i) r[i] = q[i] * need + 0.001f;
        }
        f = k;
    }

    for (int pass = 0; pass < 3000; ++pass) {
        bool changed = false;
        for (std::size_t o = 1; o + 1 < n; ++o) {
            float c = h[o] - (h[o + 1] * q[o] + h[o - 1] * q[o + 1]) / (q[o] + q[o + 1]);
            const float t = q[o] * q[o + 1];
            if (c > t / 520.0f + 0.0001f) {
                c = c - t / 520.0f;  // a crest sharper than allowed
            } else if (c < -0.0001f - t / 220.0f) {
                c = c + t / 220.0f;  // a sag sharper than allowed
            } else {
                c = 0.0f;
            }
            if (c == 0.0f) continue;
            if (!fixed[o]) {
                h[o] = h[o] - c;
            } else {
                const int free_sides = (fixed[o - 1] ? 0 : 1) + (fixed[o + 1] ? 0 : 1);
                if (free_sides > 0) {
                    const float lift = 2.0f * c / static_cast<float>(free_sides);
                    if (!fixed[o - 1]) h[o - 1] = h[o - 1] + lift;
                    if (!fixed[o + 1]) h[o + 1] = h[o + 1] + lift;
                }
            }
            changed = true;
        }
        for (std::size_t k = 1; k < n; ++k) {
            if (!fixed[k] && std::fabs(h[k] - h[k - 1]) > r[k] + 0.0001f) {
                h[k] = h[k - 1] + std::clamp(h[k] - h[k - 1], -r[k], r[k]);
                changed = true;
            }
        }
        for (std::size_t k = n - 1; k >= 1; --k) {
            if (!fixed[k - 1] && std::fabs(h[k - 1] - h[k]) > r[k] + 0.0001f) {
                h[k - 1] = h[k] + std::clamp(h[k - 1] - h[k], -r[k], r[k]);
                changed = true;
            }
        }
        if (!changed) break;
    }

    for (std::size_t m = 0; m < n; ++m) road.points[m].y = std::max(h[m], 1.6f);
    road.lengths = running_lengths(road.points);
}

}  // namespace

std::vector<float> running_lengths(const std::vector<glm::vec3>& points) {
    std::vector<float> out;
    out.reserve(points.size());
    float total = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) total += glm::length(points[i] - points[i - 1]);
        out.push_back(total);
    }
    return out;
}

// --- town exits -------------------------------------------------------------

TownExit town_exit_toward(const Town& town, float target_x, float target_z) {
    const glm::vec2 u = toward(town, target_x, target_z);
    const auto dirs = exit_directions(town);
    std::size_t best = 0;
    float best_score = dot2(dirs[0], u);
    for (std::size_t k = 1; k < 4; ++k) {
        const float score = dot2(dirs[k], u);
        if (!(best_score > score)) {  // on equal scores the later exit wins
            best = k;
            best_score = score;
        }
    }
    return {town.centre + dirs[best] * exit_reach(town), dirs[best]};
}

TownExit pick_town_exit(const Town& town, float target_x, float target_z, std::array<bool, 4>& used,
                        const PointTest& blocked) {
    const glm::vec2 u = toward(town, target_x, target_z);
    const auto dirs = exit_directions(town);
    const float reach = exit_reach(town);
    std::size_t best = 0;
    float best_score = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        const glm::vec2 point = town.centre + dirs[k] * reach;
        const glm::vec2 probe = point + 40.0f * dirs[k];
        float score = dot2(dirs[k], u);
        if (used[k]) score = score - 0.8f;
        if (blocked && blocked(probe.x, probe.y)) score = score - 3.0f;
        if (k == 0 || !(best_score > score)) {
            best = k;
            best_score = score;
        }
    }
    used[best] = true;
    return {town.centre + dirs[best] * reach, dirs[best]};
}

std::vector<glm::vec2> link_towns(const Town& a, const Town& b, const Router& router) {
    const TownExit ea = town_exit_toward(a, b.centre.x, b.centre.y);
    const TownExit eb = town_exit_toward(b, a.centre.x, a.centre.y);
    const glm::vec2 start = ea.point + 50.0f * ea.direction;
    const glm::vec2 end = eb.point + 50.0f * eb.direction;
    std::vector<glm::vec2> out{ea.point};
    if (router) {
        const std::vector<glm::vec2> route = router(start, end);
        out.insert(out.end(), route.begin(), route.end());
    }
    out.push_back(eb.point);
    return out;
}

// --- straightening ------------------------------------------------------------

std::vector<glm::vec2> straighten_path(const std::vector<glm::vec2>& waypoints, const HeightSampler& height,
                                       const PointTest& blocked) {
    const std::size_t n = waypoints.size();
    if (n < 3) return waypoints;
    std::vector<glm::vec2> out{waypoints[0]};
    std::size_t j = 0;
    while (j + 1 < n) {
        std::size_t taken = j + 1;
        for (std::size_t k = std::min(j + 48, n) - 1; k >= j + 2; --k) {
            const glm::vec2 a = waypoints[j];
            const glm::vec2 b = waypoints[k];
            const float ha = height(a.x, a.y);
            const float hb = height(b.x, b.y);
            const float g = distance2d(a, b);
            // A leg of no finite length (NaN or infinite waypoints) is never straight.
            if (!std::isfinite(g) || std::fabs(hb - ha) > 0.1f * g + 1.0f) continue;
            const auto steps = std::max<std::int64_t>(eng::saturating_cast<std::int64_t>(std::ceil(g / 6.0f)), 1);
            bool ok = true;
            for (std::int64_t i = 1; i < steps && ok; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(steps);
                const glm::vec2 q = b * t + a * (1.0f - t);
                const float v = height(q.x, q.y);
                if (!(v > 1.5f) || std::fabs(v - (ha + t * (hb - ha))) >= 4.0f || (blocked && blocked(q.x, q.y)))
                    ok = false;
            }
            if (ok) {
                taken = k;
                break;
            }
        }
        out.push_back(waypoints[taken]);
        j = taken;
    }
    return out;
}

// --- roads from waypoints -------------------------------------------------------

std::vector<glm::vec2> resample_path(const std::vector<glm::vec2>& waypoints) {
    if (waypoints.empty()) return {};
    constexpr float spacing = 6.0f;
    std::vector<glm::vec2> out{waypoints[0]};
    float next = spacing;  // distance into the current leg of the next point
    for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
        const glm::vec2 a = waypoints[i];
        const glm::vec2 b = waypoints[i + 1];
        const float len = distance2d(a, b);
        if (!std::isfinite(len)) continue;  // nothing can be spaced along it
        // A point falling exactly on the leg's end starts the next leg instead.
        while (next < len) {
            out.push_back(a + (b - a) * (next / len));
            next += spacing;
        }
        next -= len;
    }
    out.push_back(waypoints.back());
    return out;
}

namespace {

// Every seventh point, ending on the route's own last point; a kept point
// within 50 m of that end gives way to it.
std::vector<glm::vec2> decimated(const std::vector<glm::vec2>& w) {
    std::vector<glm::vec2> out;
    for (std::size_t i = 0; i < w.size(); i += 7) out.push_back(w[i]);
    const glm::vec2 last = w.back();
    if (out.back().x != last.x || out.back().y != last.y) {
        if (out.size() > 1 && distance2d(out.back(), last) < 50.0f) out.pop_back();
        out.push_back(last);
    }
    return out;
}

}  // namespace

std::vector<glm::vec2> smooth_path(const std::vector<glm::vec2>& waypoints, const SmoothRules& rules) {
    std::vector<glm::vec2> w = rules.decimate && waypoints.size() > 4 ? decimated(waypoints) : waypoints;
    for (bool again = true; again;) {
        again = false;
        for (std::size_t i = 1; i + 1 < w.size(); ++i) {
            if (turn_angle(w[i - 1], w[i], w[i + 1]) > 1.7453293f) {
                if (w.size() > 3) {
                    w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
                    again = true;
                }
                break;
            }
        }
    }
    if (w.size() > 2) {
        for (int pass = 0; pass < rules.cut_passes; ++pass) {
            std::vector<glm::vec2> cut{w.front()};
            cut.reserve(w.size() * 2);
            for (std::size_t i = 0; i + 1 < w.size(); ++i) {
                cut.push_back(w[i] * 0.75f + w[i + 1] * 0.25f);
                cut.push_back(w[i] * 0.25f + w[i + 1] * 0.75f);
            }
            cut.push_back(w.back());
            w = std::move(cut);
        }
    }
    w = resample_path(w);
    if (w.size() >= 3) {
        for (int pass = 0; pass < rules.relax_passes; ++pass) {
            bool moved = false;
            for (std::size_t i = 1; i + 1 < w.size(); ++i) {
                if (turn_angle(w[i - 1], w[i], w[i + 1]) > rules.relax_angle) {
                    w[i] = 0.25f * w[i - 1] + 0.5f * w[i] + 0.25f * w[i + 1];
                    moved = true;
                }
            }
            if (!moved) break;
        }
    }
    return w;
}

std::vector<glm::vec2> smooth_path(const std::vector<glm::vec2>& waypoints) { return smooth_path(waypoints, {}); }

std::vector<glm::vec2> shape_with_kept_ends(const std::vector<glm::vec2>& waypoints, std::size_t head,
                                            std::size_t tail, const PathSmoother& smooth) {
    const std::size_t n = waypoints.size();
    if (!((head > 1 || tail > 1) && head + tail + 1 < n)) return smooth(waypoints);
    std::vector<glm::vec2> shape;
    if (head >= 2) {
        shape = resample_path({waypoints.begin(), waypoints.begin() + static_cast<std::ptrdiff_t>(head)});
        shape.pop_back();
    }
    const std::size_t first = std::max<std::size_t>(head, 1) - 1;
    const std::size_t last = n - std::max<std::size_t>(tail, 1);
    const std::vector<glm::vec2> middle = smooth({waypoints.begin() + static_cast<std::ptrdiff_t>(first),
                                                  waypoints.begin() + static_cast<std::ptrdiff_t>(last) + 1});
    shape.insert(shape.end(), middle.begin(), middle.end());
    if (tail >= 2) {
        const std::vector<glm::vec2> stub =
            resample_path({waypoints.end() - static_cast<std::ptrdiff_t>(tail), waypoints.end()});
        shape.insert(shape.end(), stub.begin() + 1, stub.end());
    }
    return shape;
}

Road road_from_path(const std::vector<glm::vec2>& waypoints, const std::vector<float>& island_heights,
                    std::int64_t from, std::int64_t to, std::size_t head, std::size_t tail) {
    Road road;
    road.from = from;
    road.to = to;
    road.half_width = 5.0f;
    road.has_pavement = 0;
    const std::size_t n = waypoints.size();
    if (n == 0) return road;

    const std::vector<glm::vec2> shape =
        shape_with_kept_ends(waypoints, head, tail, [](const std::vector<glm::vec2>& w) { return smooth_path(w); });

    const std::size_t count = shape.size();
    std::vector<float> raw(count);
    for (std::size_t i = 0; i < count; ++i)
        raw[i] = std::max(island_cell_height(island_heights, shape[i].x, shape[i].y), 1.6f);

    std::vector<float> h = raw;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<float> next(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t lo = i >= 5 ? i - 5 : 0;
            const std::size_t hi = std::min(count - 1, i + 5);
            float sum = 0.0f;
            for (std::size_t j = lo; j <= hi; ++j) sum += h[j];
            next[i] = sum / static_cast<float>(hi - lo + 1);
        }
        h = std::move(next);
    }
    for (std::size_t m = 0; m < std::min<std::size_t>(count, 6); ++m) {
        const float t = static_cast<float>(m) / 6.0f;
        h[m] = raw[0] + (h[m] - raw[0]) * t;
        const std::size_t e = count - 1 - m;
        h[e] = raw[count - 1] + (h[e] - raw[count - 1]) * t;
    }

    road.points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) road.points.emplace_back(shape[i].x, std::max(h[i], 1.6f), shape[i].y);
    road.lengths = running_lengths(road.points);
    return road;
}

std::vector<std::uint8_t> flag_low_points(const std::vector<glm::vec3>& points,
                                          const std::vector<float>& island_heights) {
    std::vector<std::uint8_t> out;
    out.reserve(points.size());
    for (const glm::vec3& p : points) out.push_back(island_cell_height(island_heights, p.x, p.z) < 0.8f ? 1 : 0);
    return out;
}

// --- road heights -------------------------------------------------------------

void settle_road_heights(std::vector<Road>& roads, const std::vector<Road>& level_roads) {
    std::vector<Bounds> level_bounds;
    level_bounds.reserve(level_roads.size());
    for (const Road& l : level_roads) level_bounds.emplace_back(l);
    std::vector<Bounds> earlier_bounds;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        if (roads[i].points.size() >= 3) {
            // Earlier roads of the same list are read as already settled.
            settle_one(roads[i], std::span<const Road>(roads.data(), i), earlier_bounds, level_roads, level_bounds);
        }
        earlier_bounds.emplace_back(roads[i]);
    }
}

}  // namespace worldgen
