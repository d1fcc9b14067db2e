// The regions' road builders: raw routes into smoothed roads with a height
// profile that keeps off the ground and decks over water, and town street grids.
#include "engine/numeric.h"
#include "worldgen/geometry.h"
#include "worldgen/mainland.h"
#include "worldgen/path_shapes.h"

#include <cmath>
#include <limits>

namespace mainland {
namespace {

bool is_wide(float half_width) { return half_width > 6.0f; }

// Drops every point within 0.3 m of the last one kept.
Route thinned(const Route& line) {
    Route out;
    for (const glm::vec2 p : line)
        if (out.empty() || glm::length(p - out.back()) >= 0.3f) out.push_back(p);
    return out;
}

// Each pass the mean of the values within `half` places, over those present.
std::vector<float> window_means(std::vector<float> values, std::size_t half, int passes) {
    const std::size_t n = values.size();
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<float> next(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t lo = i >= half ? i - half : 0;
            const std::size_t hi = std::min(n - 1, i + half);
            float sum = 0.0f;
            for (std::size_t j = lo; j <= hi; ++j) sum += values[j];
            next[i] = sum / static_cast<float>(hi - lo + 1);
        }
        values = std::move(next);
    }
    return values;
}

}  // namespace

Route resample_path(const Route& points, std::size_t count) {
    // Before the clamp: with no points its bounds would cross.
    if (points.empty()) return {};
    count = std::clamp<std::size_t>(count, 1, points.size());
    return worldgen::resample_path({points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count)});
}

void street_points(std::vector<glm::vec3>& out, glm::vec2 start, glm::vec2 end, std::uint64_t segments,
                   float height, std::uint64_t first, std::uint64_t last) {
    for (std::uint64_t i = first; i <= last && last != std::numeric_limits<std::uint64_t>::max(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        out.emplace_back(end.x * t + start.x * (1.0f - t), height + 0.02f, end.y * t + start.y * (1.0f - t));
    }
}

std::vector<float> window_max(const std::vector<float>& values, std::size_t half, std::size_t first,
                              std::size_t end) {
    std::vector<float> out;
    if (end <= first || values.empty()) return out;
    out.reserve(end - first);
    for (std::size_t j = first; j < end; ++j) {
        float best = std::numeric_limits<float>::lowest();
        const std::size_t lo = j >= half ? j - half : 0;
        const std::size_t hi = std::min(values.size() - 1, j + std::min(half, values.size()));
        for (std::size_t i = lo; i <= hi; ++i)
            if (!std::isnan(values[i])) best = std::max(best, values[i]);
        out.push_back(best);
    }
    return out;
}

Route smooth_route(const Route& route, bool wide) {
    worldgen::SmoothRules rules;
    rules.decimate = wide;
    rules.cut_passes = wide ? 5 : 4;
    rules.relax_passes = wide ? 400 : 60;
    rules.relax_angle = wide ? 0.10471976f : 0.4886922f;
    return worldgen::smooth_path(route, rules);
}

void build_road(std::vector<worldgen::Road>& roads, Route route, const worldgen::IslandLayout& layout,
                float half_width, std::int64_t from, std::int64_t to, std::uint64_t head, std::uint64_t tail) {
    const bool wide = is_wide(half_width);
    const Route line = thinned(worldgen::shape_with_kept_ends(
        route, head, tail, [wide](const Route& r) { return smooth_route(r, wide); }));
    route.clear();

    const std::size_t n = line.size();
    std::vector<float> ground(n);
    std::vector<float> floor(n);
    for (std::size_t i = 0; i < n; ++i) {
        ground[i] = worldgen::height_at(layout, line[i].x, line[i].y);
        floor[i] = std::max(ground[i], 1.6f);
    }
    std::vector<float> p = window_means(window_max(floor, wide ? 12 : 3, 0, n), wide ? 12 : 5, wide ? 4 : 3);
    const float deck = wide ? 7.5f : 5.0f;
    for (std::size_t i = 0; i < n; ++i)
        if (ground[i] < 0.8f) p[i] = std::max(p[i], deck);
    // Both ends come down to meet the ground.
    for (std::size_t k = 0; k < 8 && k < n; ++k) {
        const float t = static_cast<float>(k) / 8.0f;
        p[k] = floor[0] + (p[k] - floor[0]) * t;
        const std::size_t e = n - 1 - k;
        p[e] = floor[n - 1] + (p[e] - floor[n - 1]) * t;
    }

    worldgen::Road road;
    road.points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) road.points.emplace_back(line[i].x, std::max(p[i], 1.6f), line[i].y);
    road.lengths = worldgen::running_lengths(road.points);
    road.from = from;
    road.to = to;
    road.half_width = half_width;
    road.has_pavement = 0;
    roads.push_back(std::move(road));
}

std::vector<worldgen::Road> town_streets(const worldgen::Town& town, std::uint64_t index) {
    const float spacing = worldgen::street_spacing(town.kind);
    const auto n = eng::saturating_cast<std::int32_t>(std::floor(town.radius / spacing));
    const glm::vec2 along{std::cos(town.angle), std::sin(town.angle)};
    const glm::vec2 across{-along.y, along.x};
    // Family 1 runs along the town's axis, offset across it; family 2 the other way.
    const std::array<std::array<glm::vec2, 2>, 2> families{{{along, across}, {across, along}}};
    const auto town_ref = static_cast<std::int64_t>(index);
    std::vector<worldgen::Road> out;
    for (std::int64_t k = -static_cast<std::int64_t>(n); k <= n; ++k) {
        const float o = static_cast<float>(k) * spacing;
        const float s = std::sqrt(std::max(town.radius * town.radius - o * o, 0.0f)) - 6.0f;
        if (!(s >= 20.0f)) continue;
        const auto m = std::max<std::uint64_t>(eng::saturating_cast<std::uint64_t>(std::ceil(2.0f * s / 8.0f)), 1);
        for (const auto& [dir, offset] : families) {
            const glm::vec2 mid = town.centre + offset * o;
            worldgen::Road street;
            street_points(street.points, mid - dir * s, mid + dir * s, m, town.base_height, 0, m);
            street.lengths = worldgen::running_lengths(street.points);
            street.from = town_ref;
            street.to = town_ref;
            street.half_width = 4.0f;
            street.has_pavement = 1;
            out.push_back(std::move(street));
        }
    }
    return out;
}

}  // namespace mainland
