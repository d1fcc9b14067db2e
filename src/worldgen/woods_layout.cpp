// The woods' layout step: Bad Dorvel and Dorvelhausen along the valley, the
// bore from Lagom, the through road, the link, the loop round the forest and
// the campsite, then the ground works that settle them into the hills.
#include "engine/log.h"
#include "worldgen/north_build.h"
#include "worldgen/queries.h"
#include "worldgen/woods.h"

#include <cmath>
#include <numbers>

namespace woods {
namespace {

using worldgen::smooth;

constexpr float pi = std::numbers::pi_v<float>;

glm::vec2 flat(glm::vec3 p) { return {p.x, p.z}; }
glm::vec2 cell_point(std::size_t c, std::size_t r) { return {worldgen::cell_centre(c), worldgen::cell_centre(r)}; }

struct WoodsBuild {
    explicit WoodsBuild(worldgen::IslandLayout& l) : layout(l) {}

    worldgen::IslandLayout& layout;
    WoodsTunnel tunnel;
    worldgen::Town lagom;
    std::size_t lagom_index = 0;
    WoodsValley valley;
    std::size_t base = 0;
    SplitMix64 stream;
    std::vector<worldgen::Town> towns;
    mainland::CoarseGrid grid;
    std::vector<mainland::AvoidCircle> circles;
    worldgen::Road a, b, c, loop;
    std::vector<worldgen::Road> streets;
    std::optional<Campsite> campsite;
    mainland::RoadGround ground;

    bool exits_fresh() const { return layout.gen >= 2; }
    glm::vec3 w() const { return tunnel.north_portal; }
    glm::vec3 e() const { return tunnel.woods_portal; }
};

SplitMix64 layout_stream(std::uint64_t seed) {
    constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15ull;
    return SplitMix64{(((seed ^ 0xA07ull) * 0x2545F4914F6CDD1Dull) ^ 0x9E3779BFB32846E6ull) + gamma};
}

// The valley's point at a fraction of its centreline, and its direction there.
std::pair<glm::vec2, glm::vec2> valley_point(const WoodsValley& v, float along) {
    const std::size_t n = v.centreline.size();
    const float f = std::clamp(along, 0.0f, 1.0f) * static_cast<float>(n - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(std::floor(f)), n - 2);
    const glm::vec2 p0 = v.centreline[k];
    const glm::vec2 p1 = v.centreline[k + 1];
    return {p0 + (f - static_cast<float>(k)) * (p1 - p0), worldgen::unit_or(p1 - p0, {1.0f, 0.0f})};
}

void place_towns(WoodsBuild& b) {
    for (const WoodsTownRow& row : WOODS_TOWNS) {
        const auto [centre, d] = valley_point(b.valley, row.along);
        worldgen::Town t;
        t.name = std::string(row.name);
        t.centre = centre;
        t.radius = row.radius;
        float sum = worldgen::height_at(b.layout, centre.x, centre.y);
        for (int s = 1; s <= 8; ++s) {
            const float a = 2.0f * pi * static_cast<float>(s) / 9.0f;
            const glm::vec2 p = centre + 0.4f * row.radius * glm::vec2{std::cos(a), std::sin(a)};
            sum += worldgen::height_at(b.layout, p.x, p.y);
        }
        t.base_height = sum / 9.0f;
        t.angle = std::atan2(d.y, d.x);
        t.kind = row.kind;
        t.culture = alpine_culture;
        b.towns.push_back(std::move(t));
    }
}

// Hill over the bore: at least 10.5 m over its floor, opening over the last 15 m at each portal.
void cover_tunnel(WoodsBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const glm::vec2 w = flat(b.w());
    const glm::vec2 e = flat(b.e());
    const glm::vec2 d = e - w;
    const float d2 = std::max(d.x * d.x + d.y * d.y, 1e-4f);
    const float length = glm::length(d);
    worldgen::for_each_cell(north::truncated_box(layout, glm::min(w, e), glm::max(w, e), 22.6f, north::first_column),
                            [&](std::size_t c, std::size_t r) {
                                const glm::vec2 p = cell_point(c, r);
                                const float t = ((p.x - w.x) * d.x + (p.y - w.y) * d.y) / d2;
                                if (!(t >= 0.0f && t <= 1.0f)) return;
                                const float dist = glm::length(p - (w + t * d));
                                if (dist > 22.6f) return;
                                const float top = b.w().y + t * (b.e().y - b.w().y) + 7.5f + 3.0f;
                                const float side = smooth((dist - 8.6f) / 14.0f);
                                const float ends = smooth(t * length / 15.0f) * smooth((1.0f - t) * length / 15.0f);
                                float& h = layout.heights[r * layout.grid_width + c];
                                const float raised = h + ends * (1.0f - side) * (top - h);
                                if (raised > h) h = raised;
                            });
}

void lay_road_a(WoodsBuild& b) {
    const glm::vec2 from = b.lagom.centre;
    const glm::vec2 to = flat(b.w());
    const auto count =
        std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(glm::length(to - from) / 12.0f)));
    mainland::Route points;
    for (std::int64_t k = 0; k <= count; ++k)
        points.push_back(from + (to - from) * (static_cast<float>(k) / static_cast<float>(count)));
    std::vector<worldgen::Road> made;
    mainland::build_road(made, points, b.layout, 5.0f, static_cast<std::int64_t>(b.lagom_index),
                         static_cast<std::int64_t>(b.base), 0, 0);
    worldgen::Road& road = made.back();
    if (road.points.empty()) return;
    const float lh = b.lagom.base_height;
    const float rise = b.w().y - lh;
    const float length = std::max(1.0f, road.lengths.back());
    const float ramp = std::min(std::fabs(rise) / 0.08f + 10.0f, length);
    float s0 = 0.0f;
    for (std::size_t k = 0; k < road.points.size(); ++k)
        if (glm::length(flat(road.points[k]) - from) > b.lagom.radius + 6.0f) {
            s0 = road.lengths[k];
            break;
        }
    s0 = std::max(0.0f, std::min(s0, length - ramp));
    const float span = std::max(1.0f, length - s0);
    for (std::size_t k = 0; k < road.points.size(); ++k)
        road.points[k].y = lh + smooth((road.lengths[k] - s0) / span) * rise;
    road.points.back() = b.w();
    road.lengths = worldgen::running_lengths(road.points);
    b.a = std::move(road);
}

void lay_road_b(WoodsBuild& b) {
    const glm::vec2 e = flat(b.e());
    mainland::Route points{e, e + glm::vec2{24.0f, 0.0f}};
    const worldgen::Town& bad = b.towns[0];
    glm::vec2 target = bad.centre;
    std::optional<glm::vec2> exit;
    if (b.exits_fresh()) {
        const worldgen::TownExit x = worldgen::town_exit_toward(bad, e.x, e.y);
        exit = x.point;
        target = x.point + 50.0f * x.direction;
    }
    const mainland::Route path = mainland::find_road_path(b.grid, {e.x + 48.0f, e.y}, target, 400.0f,
                                                          north::circles_clear_of(b.circles, e, target));
    points.insert(points.end(), path.begin(), path.end());
    if (exit) points.push_back(*exit);
    std::vector<worldgen::Road> made;
    const auto town = static_cast<std::int64_t>(b.base);
    mainland::build_road(made, points, b.layout, 5.0f, town, town, 0, 0);
    worldgen::Road& road = made.back();
    if (!road.points.empty()) {
        north::heights_from_portal(b.layout, road, b.e().y);
        road.points.front() = b.e();
        road.lengths = worldgen::running_lengths(road.points);
    }
    b.b = std::move(road);
}

void lay_road_c(WoodsBuild& b) {
    const worldgen::Town& one = b.towns[0];
    const worldgen::Town& two = b.towns[1];
    const mainland::Route points =
        b.exits_fresh() ? worldgen::link_towns(one, two, mainland::region_router(b.grid, b.circles))
                        : mainland::find_road_path(b.grid, one.centre, two.centre, 400.0f,
                                                   north::circles_clear_of(b.circles, one.centre, two.centre));
    std::vector<worldgen::Road> made;
    mainland::build_road(made, points, b.layout, 5.0f, static_cast<std::int64_t>(b.base),
                         static_cast<std::int64_t>(b.base + 1), 0, 0);
    b.c = std::move(made.back());
}

void lay_loop(WoodsBuild& b) {
    const worldgen::WoodsArea& el = b.valley.ellipse;
    const worldgen::Town& home = b.towns[1];
    const worldgen::TownExit x =
        worldgen::town_exit_toward(home, el.centre.x - 0.62f * el.radii.x, el.centre.y);
    const glm::vec2 end = b.exits_fresh() ? x.point + 50.0f * x.direction : home.centre;
    std::vector<glm::vec2> ring{end};
    for (int i = 0; i <= 12; ++i) {
        float q = 0.62f;
        if (i % 2 == 1 && i != 12) q = 0.62f + 0.2f * b.stream.next_unit() - 0.1f;
        const float angle = pi + 2.0f * pi * static_cast<float>(i) / 12.0f + 0.12f * b.stream.next_unit() - 0.06f;
        ring.push_back({el.centre.x + q * el.radii.x * std::cos(angle), el.centre.y + q * el.radii.y * std::sin(angle)});
    }
    ring.push_back(end);
    mainland::Route points;
    if (b.exits_fresh()) points.push_back(x.point);
    points.push_back(ring.front());
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        const mainland::Route leg = mainland::find_road_path(b.grid, ring[k], ring[k + 1], 400.0f,
                                                             north::circles_clear_of(b.circles, ring[k], ring[k + 1]));
        if (!leg.empty()) points.insert(points.end(), leg.begin() + 1, leg.end());
    }
    if (b.exits_fresh()) {
        points.push_back(x.point);
    } else {
        points.back() = home.centre;
    }
    std::vector<worldgen::Road> made;
    const auto town = static_cast<std::int64_t>(b.base + 1);
    mainland::build_road(made, points, b.layout, 5.0f, town, town, 0, 0);
    b.loop = std::move(made.back());
}

void pitch_campsite(WoodsBuild& b) {
    const auto [p, d] = valley_point(b.valley, 0.43f);
    const glm::vec2 side{-d.y, d.x};
    for (const float offset : {0.0f, 20.0f, 35.0f, 50.0f, 65.0f})
        for (const float s : {1.0f, -1.0f}) {
            const glm::vec2 spot = p + s * offset * side;
            float nearest = std::numeric_limits<float>::max();
            for (const worldgen::Road* road : {&b.c, &b.loop, &b.b})
                nearest = std::min(nearest, worldgen::road_nearest(*road, spot.x, spot.y).d);
            if (!(nearest >= 46.0f && nearest < 70.0f)) continue;
            bool clear = true;
            for (const worldgen::Town& t : b.towns) clear = clear && glm::length(spot - t.centre) > t.radius + 50.0f;
            if (!clear) continue;
            float lowest = worldgen::height_at(b.layout, spot.x, spot.y);
            for (int k = 0; k < 8; ++k) {
                const float a = static_cast<float>(k) * pi / 4.0f;
                const glm::vec2 q = spot + 20.0f * glm::vec2{std::cos(a), std::sin(a)};
                lowest = std::min(lowest, worldgen::height_at(b.layout, q.x, q.y));
            }
            flatten_woods_disc(b.layout, spot.x, spot.y, 42.0f, 22.0f, lowest);
            b.campsite = Campsite{spot, std::atan2(d.y, d.x)};
            return;
        }
}

void grade(WoodsBuild& b) {
    // Every unpaved road fades over 14 m; a segment in a bore grades nothing.
    constexpr mainland::GroundRules rules{3.0f, 14.0f, 14.0f, false, mainland::GroundTie::BelowStored,
                                          north::first_column, true};
    std::vector<const worldgen::Road*> roads{&b.a, &b.b, &b.c, &b.loop};
    for (const worldgen::Road& s : b.streets) roads.push_back(&s);
    mainland::grade_road_ground(b.layout, b.ground, roads, rules);
}

glm::vec2 rotated(float th, float u, float v) {
    const float c = std::cos(th);
    const float s = std::sin(th);
    return {u * c - v * s, u * s + v * c};
}

void cut_lots(WoodsBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    for (std::size_t k = 0; k < b.towns.size(); ++k) {
        const worldgen::Town& t = b.towns[k];
        const auto n = static_cast<int>(std::ceil(t.radius / 52.0f));
        int shops = 0;
        bool hall = t.kind == worldgen::TownKind::Town;
        const auto town = static_cast<std::int64_t>(b.base + k);
        for (int i = -n - 1; i <= n; ++i)
            for (int j = -n - 1; j <= n; ++j) {
                if (i == 0 && j == 0) continue;
                const glm::vec2 block = t.centre + rotated(t.angle, (static_cast<float>(i) + 0.5f) * 52.0f,
                                                           (static_cast<float>(j) + 0.5f) * 52.0f);
                const float d = glm::length(block - t.centre);
                if (!(d <= t.radius - 12.0f)) continue;
                std::vector<worldgen::Lot> lots;
                if (hall && d < 0.6f * t.radius) {
                    lots.push_back({block, {18.0f, 32.0f}, town, t.angle, worldgen::BuildingKind::TownHall});
                    hall = false;
                } else {
                    for (const glm::vec2 q : {glm::vec2{-1, -1}, glm::vec2{1, -1}, glm::vec2{-1, 1}, glm::vec2{1, 1}}) {
                        if (!(b.stream.next_unit() < 0.85f)) continue;
                        worldgen::Lot lot{block + rotated(t.angle, 10.0f * q.x, 10.0f * q.y), {14.4f, 14.4f}, town,
                                          t.angle, worldgen::BuildingKind::House};
                        if (shops <= 4 && b.stream.next_unit() < 0.32f) {
                            lot.kind = worldgen::BuildingKind::Shop;
                            ++shops;
                        }
                        lots.push_back(lot);
                    }
                }
                for (const worldgen::Lot& lot : lots) {
                    const float reach = 0.5f * glm::length(lot.size) + 4.0f;
                    bool clear = true;
                    for (const worldgen::Road* road : {&b.b, &b.c, &b.loop})
                        if (road->points.size() >= 2 &&
                            worldgen::road_nearest(*road, lot.centre.x, lot.centre.y).d < road->half_width + reach)
                            clear = false;
                    if (clear) layout.lots.push_back(lot);
                }
            }
    }
}

void repaint(WoodsBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const mainland::RoadGround& g = b.ground;
    for (std::size_t r = 0; r < layout.grid_rows; ++r)
        for (std::size_t c = north::first_column; c < layout.grid_width; ++c) {
            const bool woods = c >= first_column;
            if (!woods && !(g.weight_at(c, r) > 0.0f)) continue;
            worldgen::GroundKind& kind = layout.ground_kinds[r * layout.grid_width + c];
            if (g.holds(c, r) && g.surface[g.at(c, r)]) {
                kind = worldgen::GroundKind::Road;
            } else {
                kind = woods ? woods_kind(layout, b.valley, c, r) : north::north_kind(layout, c, r);
            }
        }
}

void expose_tunnel_rock(WoodsBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const glm::vec2 w = flat(b.w());
    const glm::vec2 d = flat(b.e()) - w;
    const float d2 = std::max(d.x * d.x + d.y * d.y, 1e-4f);
    worldgen::for_each_cell(north::truncated_box(layout, glm::min(w, w + d), glm::max(w, w + d), 9.6f, first_column),
                            [&](std::size_t c, std::size_t r) {
                                const glm::vec2 p = cell_point(c, r);
                                const float t = ((p.x - w.x) * d.x + (p.y - w.y) * d.y) / d2;
                                if (t >= 0.0f && t < 1.0f && glm::length(p - (w + t * d)) < 9.6f)
                                    layout.ground_kinds[r * layout.grid_width + c] = worldgen::GroundKind::Rock;
                            });
}

void pave_towns(WoodsBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    for (const worldgen::Town& t : b.towns) {
        const float ca = std::cos(t.angle);
        const float sa = std::sin(t.angle);
        worldgen::for_each_cell(north::truncated_box(layout, t.centre, t.centre, t.radius, first_column),
                                [&](std::size_t c, std::size_t r) {
                                    const glm::vec2 d = cell_point(c, r) - t.centre;
                                    const float dist = glm::length(d);
                                    worldgen::GroundKind& kind = layout.ground_kinds[r * layout.grid_width + c];
                                    if (!(dist < t.radius - 2.0f) || kind == worldgen::GroundKind::Road) return;
                                    const float u = d.x * ca + d.y * sa;
                                    const float v = -d.x * sa + d.y * ca;
                                    const float m = std::min(std::fabs(u - 52.0f * std::round(u / 52.0f)),
                                                             std::fabs(v - 52.0f * std::round(v / 52.0f)));
                                    kind = m < 7.0f && dist < t.radius - 6.5f ? worldgen::GroundKind::TownPaint
                                                                              : worldgen::GroundKind::Grass;
                                });
    }
}

// Lagom's road, the bore and road B become one road.
worldgen::Road through_road(WoodsBuild& b, float length) {
    worldgen::Road road = std::move(b.a);
    const auto count = std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(length / 6.0f)));
    for (std::int64_t k = 1; k < count; ++k)
        road.points.push_back(b.w() + (b.e() - b.w()) * (static_cast<float>(k) / static_cast<float>(count)));
    road.points.insert(road.points.end(), b.b.points.begin(), b.b.points.end());
    road.lengths = worldgen::running_lengths(road.points);
    road.to = static_cast<std::int64_t>(b.base);
    return road;
}

}  // namespace

void flatten_woods_disc(worldgen::IslandLayout& layout, float x, float z, float radius, float margin, float height) {
    const float reach = radius + margin;
    const glm::vec2 centre{x, z};
    worldgen::for_each_cell(north::rounded_box(layout, centre, centre, reach, first_column),
                            [&](std::size_t c, std::size_t r) {
                                const float s = smooth((reach - glm::length(cell_point(c, r) - centre)) / margin);
                                if (!(s > 0.0f)) return;
                                float& h = layout.heights[r * layout.grid_width + c];
                                h = h + s * (height - h);
                            });
}

void lay_out_woods(worldgen::IslandLayout& layout, const worldgen::GenOptions& options) {
    const std::optional<WoodsTunnel> tunnel = find_woods_tunnel(layout);
    if (!tunnel || layout.towns.empty()) return;
    WoodsBuild b{layout};
    b.tunnel = *tunnel;
    for (std::size_t i = 0; i < layout.towns.size(); ++i)
        if (layout.towns[i].name == "Lagom" && layout.towns[i].centre.x > 3072.0f && layout.towns[i].centre.x <= 5120.0f) {
            b.lagom = layout.towns[i];
            b.lagom_index = i;
            break;
        }
    b.valley = plan_woods_valley(layout.seed, b.e());
    b.base = layout.towns.size();
    b.stream = layout_stream(layout.seed);

    worldgen::timed(options, "woods towns", [&] {
        place_towns(b);
        layout.tunnels.push_back({b.w(), b.e(), 6.6f, 7.5f});
        cover_tunnel(b);
        for (const worldgen::Town& t : b.towns) flatten_woods_disc(layout, t.centre.x, t.centre.y, t.radius, 60.0f, t.base_height);
    });
    worldgen::timed(options, "woods roads", [&] {
        b.grid = mainland::coarse_height_grid(layout);
        for (const worldgen::Town& t : b.towns) b.circles.push_back({t.centre.x, t.centre.y, 0.8f * t.radius});
        lay_road_a(b);
        lay_road_b(b);
        lay_road_c(b);
        lay_loop(b);
        for (std::size_t k = 0; k < b.towns.size(); ++k) {
            std::vector<worldgen::Road> s = mainland::town_streets(b.towns[k], b.base + k);
            b.streets.insert(b.streets.end(), std::make_move_iterator(s.begin()), std::make_move_iterator(s.end()));
        }
        std::vector<worldgen::Road> settled{std::move(b.b), std::move(b.c), std::move(b.loop)};
        worldgen::settle_road_heights(settled, b.streets);
        b.b = std::move(settled[0]);
        b.c = std::move(settled[1]);
        b.loop = std::move(settled[2]);
        if (!b.b.points.empty()) b.b.points.front() = b.e();
    });
    worldgen::timed(options, "woods campsite", [&] { pitch_campsite(b); });
    worldgen::timed(options, "woods ground", [&] {
        grade(b);
        cut_lots(b);
        repaint(b);
        expose_tunnel_rock(b);
        pave_towns(b);
    });

    const float length = glm::length(flat(b.e()) - flat(b.w()));
    const std::size_t before = layout.roads.size();
    layout.towns.insert(layout.towns.end(), b.towns.begin(), b.towns.end());
    layout.roads.push_back(through_road(b, length));
    layout.roads.push_back(std::move(b.c));
    layout.roads.push_back(std::move(b.loop));
    layout.roads.insert(layout.roads.end(), std::make_move_iterator(b.streets.begin()),
                        std::make_move_iterator(b.streets.end()));
    CAMPSITE.replace(b.campsite);
    eng::log_info("The Woods: {} roads, the tunnel {} m, the campsite {}", layout.roads.size() - before,
                  std::lround(length), b.campsite ? "up" : "nowhere");
}

std::optional<glm::vec3> clear_spot_in_woods(const worldgen::IslandLayout& layout) {
    if (!layout.woods_area) return std::nullopt;
    const worldgen::WoodsArea& a = *layout.woods_area;
    std::optional<glm::vec2> found;
    for (int k = 0; k < 24 && !found; ++k) {
        const float angle = static_cast<float>(k) / 24.0f * (2.0f * pi);
        for (float s : {0.62f, 0.5f, 0.75f}) {
            const glm::vec2 c{a.centre.x + std::cos(angle) * a.radii.x * s, a.centre.y + std::sin(angle) * a.radii.y * s};
            if (!worldgen::near_road(layout, c.x, c.y, 10.0f)) {
                found = c;
                break;
            }
        }
    }
    const glm::vec2 at = found.value_or(glm::vec2{a.centre.x + 0.62f * a.radii.x, a.centre.y});
    return glm::vec3{at.x, worldgen::height_at(layout, at.x, at.y), at.y};
}

}  // namespace woods
