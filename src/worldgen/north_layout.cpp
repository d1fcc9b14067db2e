// The north's layout step: the road to the north shaped into its portal, the
// tunnel bored and buried, the road from the exit down to Lagom, then the
// villages, ground, lake and ski hill, and the one road run on through the bore.
#include "engine/log.h"
#include "worldgen/north_build.h"
#include "worldgen/queries.h"

#include <cmath>
#include <limits>

namespace north {
namespace {

using worldgen::smooth;

glm::vec2 flat(glm::vec3 p) { return {p.x, p.z}; }

// Ground-plane projection of a cell on a segment.
worldgen::SegmentFit fit(glm::vec3 a, glm::vec3 b, glm::vec2 p) { return worldgen::segment_fit(flat(a), flat(b), p); }

glm::vec2 cell_point(std::size_t c, std::size_t r) { return {worldgen::cell_centre(c), worldgen::cell_centre(r)}; }

// The road ends at the portal with the grade it had, at most 12 percent.
void keep_final_grade(worldgen::Road& road) {
    const std::size_t n = road.points.size();
    if (n <= 3) return;
    std::vector<glm::vec3>& p = road.points;
    const float run = std::max(0.1f, glm::length(flat(p[n - 2]) - flat(p[n - 3])));
    const float g = std::clamp((p[n - 2].y - p[n - 3].y) / run, -0.12f, 0.12f);
    p[n - 1].y = p[n - 2].y + g * glm::length(flat(p[n - 1]) - flat(p[n - 2]));
}

// Only lowers: to just under the road within hw + 1 m, fading out at hw + 4 m.
void cut_portal(NorthBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const std::vector<glm::vec3>& p = layout.roads[b.road].points;
    const std::size_t n = p.size();
    const glm::vec3 a = p[n >= 6 ? n - 6 : 0];
    const glm::vec3 e = p[n - 1];
    const float reach = b.half_width + 4.0f;
    const worldgen::CellBox box =
        truncated_box(layout, glm::min(flat(a), flat(e)), glm::max(flat(a), flat(e)), reach, 0);
    worldgen::for_each_cell(box, [&](std::size_t c, std::size_t r) {
        const worldgen::SegmentFit f = fit(a, e, cell_point(c, r));
        if (!(f.distance < reach)) return;
        const float target = a.y + f.t * (e.y - a.y) - 0.06f;
        const float w = smooth((f.distance - (reach - 3.0f)) / 3.0f);
        float& h = layout.heights[r * layout.grid_width + c];
        h = std::min(h, target + (h - target) * w);
    });
}

// The last 20 m run exactly along x, the tunnel's direction.
void straighten_approach(NorthBuild& b) {
    worldgen::Road& road = b.layout.roads[b.road];
    const float end = road.lengths.back();
    const float z0 = road.points.back().z;
    for (std::size_t k = 0; k < road.points.size(); ++k) {
        const float left = end - road.lengths[k];
        if (!(left <= 90.0f)) continue;
        road.points[k].z = road.points[k].z + (z0 - road.points[k].z) * smooth((90.0f - left) / 70.0f);
    }
    road.lengths = worldgen::running_lengths(road.points);
}

// Pulls the ground up and down to the last 100 m of the road.
void bank_approach(NorthBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const worldgen::Road& road = layout.roads[b.road];
    const float end = road.lengths.back();
    std::size_t first = road.points.size() - 1;
    for (std::size_t k = 0; k < road.points.size(); ++k)
        if (end - road.lengths[k] <= 100.0f) {
            first = k;
            break;
        }
    first = first == 0 ? 0 : first - 1;
    const float band = b.half_width + 10.0f;
    struct Pull {
        float distance = std::numeric_limits<float>::max();
        float target = 0.0f;
        float weight = 0.0f;
    };
    glm::vec2 lo = flat(road.points[first]);
    glm::vec2 hi = lo;
    for (std::size_t k = first; k < road.points.size(); ++k) {
        lo = glm::min(lo, flat(road.points[k]));
        hi = glm::max(hi, flat(road.points[k]));
    }
    const worldgen::CellBox all = truncated_box(layout, lo, hi, b.half_width + 12.0f, 0);
    if (all.empty()) return;
    const std::size_t width = all.x1 - all.x0 + 1;
    std::vector<Pull> pulls(width * (all.z1 - all.z0 + 1));
    for (std::size_t k = first; k + 1 < road.points.size(); ++k) {
        const glm::vec3 a = road.points[k];
        const glm::vec3 e = road.points[k + 1];
        const worldgen::CellBox box =
            truncated_box(layout, glm::min(flat(a), flat(e)), glm::max(flat(a), flat(e)), b.half_width + 12.0f, 0);
        worldgen::for_each_cell(box, [&](std::size_t c, std::size_t r) {
            const worldgen::SegmentFit f = fit(a, e, cell_point(c, r));
            if (!(f.distance <= band)) return;
            Pull& pull = pulls[(r - all.z0) * width + (c - all.x0)];
            if (!(f.distance < pull.distance)) return;
            pull = {f.distance, a.y + f.t * (e.y - a.y) - 0.06f, smooth((band - f.distance) / 7.5f)};
        });
    }
    worldgen::for_each_cell(all, [&](std::size_t c, std::size_t r) {
        const Pull& pull = pulls[(r - all.z0) * width + (c - all.x0)];
        if (pull.distance == std::numeric_limits<float>::max()) return;
        float& h = layout.heights[r * layout.grid_width + c];
        h = h + (pull.target - h) * pull.weight;
    });
}

void make_circles(NorthBuild& b) {
    for (const worldgen::Town& v : b.villages) b.circles.push_back({v.centre.x, v.centre.y, 0.8f * v.radius});
    for (const float k : {-1.0f, 0.0f, 1.0f}) b.circles.push_back({b.lake.x, lake_z + k * 170.0f * 0.62f, 80.0f});
}

void lay_tunnel_road(NorthBuild& b) {
    const glm::vec2 a = b.exit();
    const glm::vec2 dir = worldgen::unit_or(a - flat(b.portal), {1.0f, 0.0f});
    mainland::Route points{a, a + 24.0f * dir};
    glm::vec2 target = b.lake;
    std::optional<glm::vec2> exit;
    if (b.exits_fresh()) {
        const worldgen::TownExit x = worldgen::town_exit_toward(b.villages.front(), a.x, a.y);
        exit = x.point;
        target = x.point + 50.0f * x.direction;
    }
    const mainland::Route path =
        mainland::find_road_path(b.grid, a + 48.0f * dir, target, 400.0f, circles_clear_of(b.circles, a, target));
    points.insert(points.end(), path.begin(), path.end());
    if (exit) points.push_back(*exit);
    const auto town = static_cast<std::int64_t>(b.base);
    std::vector<worldgen::Road> made;
    mainland::build_road(made, points, b.layout, b.half_width, town, town, 0, 0);
    worldgen::Road& road = made.back();
    if (!road.points.empty()) heights_from_portal(b.layout, road, b.exit_floor);
    b.roads.insert(b.roads.begin(), std::move(road));
}

// One road from the mainland through the bore to Lagom.
void join_through_tunnel(NorthBuild& b) {
    worldgen::Road tunnel_road = std::move(b.roads.front());
    b.roads.erase(b.roads.begin());
    worldgen::Road& road = b.layout.roads[b.road];
    const glm::vec3 exit{3482.0f, b.exit_floor, b.portal.z};
    const float length = glm::length(flat(exit) - flat(b.portal));
    const auto nt = std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(length / 6.0f)));
    for (std::int64_t k = 1; k < nt; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(nt);
        road.points.push_back((1.0f - f) * b.portal + f * exit);
    }
    road.points.insert(road.points.end(), tunnel_road.points.begin(), tunnel_road.points.end());
    road.to = static_cast<std::int64_t>(b.base);
    road.lengths = worldgen::running_lengths(road.points);
}

void write_lake(NorthBuild& b) {
    FrozenLake lake;
    lake.centre_x = b.lake.x;
    lake.centre_z = lake_z;
    b.layout.frozen_lake = lake;
}

}  // namespace

void heights_from_portal(const worldgen::IslandLayout& layout, worldgen::Road& road, float portal) {
    std::vector<float> y;
    for (const glm::vec3& p : road.points) y.push_back(worldgen::height_at(layout, p.x, p.z));
    const std::size_t n = y.size();
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<float> next(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t lo = k >= 5 ? k - 5 : 0;
            const std::size_t hi = std::min(k + 5, n - 1);
            float sum = 0.0f;
            for (std::size_t j = lo; j <= hi; ++j) sum += y[j];
            next[k] = sum / static_cast<float>(hi - lo + 1);
        }
        y = std::move(next);
    }
    for (std::size_t k = 0; k < n && k <= 8; ++k)
        y[k] = portal + (y[k] - portal) * smooth(std::min(1.0f, static_cast<float>(k) / 8.0f));
    for (std::size_t k = 0; k < n; ++k) road.points[k].y = y[k];
    road.lengths = worldgen::running_lengths(road.points);
}

worldgen::CellBox truncated_box(const worldgen::IslandLayout& layout, glm::vec2 lo, glm::vec2 hi, float margin,
                                std::size_t first_column) {
    if (layout.grid_width == 0 || layout.grid_rows == 0) return {1, 1, 0, 0};
    const auto cell = [](float v) { return eng::saturating_cast<std::size_t>(std::max((v + 1024.0f) / 2.0f, 0.0f)); };
    return {std::max(first_column, cell(lo.x - margin)), cell(lo.y - margin),
            std::min(layout.grid_width - 1, cell(hi.x + margin)), std::min(layout.grid_rows - 1, cell(hi.y + margin))};
}

worldgen::CellBox rounded_box(const worldgen::IslandLayout& layout, glm::vec2 lo, glm::vec2 hi, float margin,
                              std::size_t first_column) {
    worldgen::CellBox box = worldgen::cell_box(worldgen::grid_size(layout), lo - margin, hi + margin);
    box.x0 = std::max(box.x0, first_column);
    return box;
}

std::vector<mainland::AvoidCircle> circles_clear_of(const std::vector<mainland::AvoidCircle>& circles, glm::vec2 a,
                                                    glm::vec2 b) {
    std::vector<mainland::AvoidCircle> kept;
    for (const mainland::AvoidCircle& c : circles) {
        const glm::vec2 centre{c.x, c.z};
        if (c.radius < glm::length(centre - a) && c.radius < glm::length(centre - b)) kept.push_back(c);
    }
    return kept;
}

void lay_out_north(worldgen::IslandLayout& layout, const worldgen::GenOptions& options) {
    NorthBuild b{layout};
    const std::optional<std::size_t> road = road_to_north(layout);
    // A road to the north without points counts as none.
    if (!road || layout.roads[*road].points.empty() || layout.grid_width < 2050) return;
    b.road = *road;
    b.params = height_params(layout);
    b.half_width = layout.roads[b.road].half_width;

    worldgen::timed(options, "north approach", [&] {
        keep_final_grade(layout.roads[b.road]);
        cut_portal(b);
        straighten_approach(b);
        bank_approach(b);
    });
    b.portal = layout.roads[b.road].points.back();
    b.exit_floor = worldgen::height_at(layout, 3482.0f, b.portal.z);
    b.base = layout.towns.size();
    b.lake = {valley_x(b.seed(), lake_z), lake_z};

    worldgen::timed(options, "north villages", [&] { place_villages(b); });
    if (b.villages.empty()) return;
    layout.tunnels.push_back({b.portal, glm::vec3{3482.0f, b.exit_floor, b.portal.z}, b.half_width + 1.6f, 8.0f});
    worldgen::timed(options, "north tunnel cover", [&] { cover_tunnel(b); });
    worldgen::timed(options, "north flattening", [&] { flatten_villages(b); });
    worldgen::timed(options, "north roads", [&] {
        b.grid = mainland::coarse_height_grid_to(layout, 5120.0f);
        make_circles(b);
        lay_tunnel_road(b);
        link_villages(b);
        if (!b.roads.front().points.empty()) b.roads.front().points.front().y = b.exit_floor;
        worldgen::settle_road_heights(b.roads, b.streets);
    });
    worldgen::timed(options, "north ground", [&] { grade_north_ground(b); });
    b.first_lot = layout.lots.size();
    worldgen::timed(options, "north lots", [&] { lay_out_village_lots(b); });
    worldgen::timed(options, "north paint", [&] {
        repaint_north_kinds(b);
        pave_villages(b);
    });
    join_through_tunnel(b);

    layout.towns.insert(layout.towns.end(), b.villages.begin(), b.villages.end());
    layout.roads.insert(layout.roads.end(), std::make_move_iterator(b.roads.begin()),
                        std::make_move_iterator(b.roads.end()));
    layout.roads.insert(layout.roads.end(), std::make_move_iterator(b.streets.begin()),
                        std::make_move_iterator(b.streets.end()));
    write_lake(b);
    worldgen::timed(options, "ski hill", [&] { build_ski_hill(b); });
}

}  // namespace north
