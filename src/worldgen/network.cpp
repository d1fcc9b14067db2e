// The island's road network: town links, the airport road, islet bridges,
// the speedway ring and the town street grids, in that order of `roads`.
#include "worldgen/geometry.h"
#include "worldgen/island_state.h"

#include <cmath>
#include <limits>

namespace worldgen {
namespace {

// What changed between generation versions: older saves keep their roads.
struct VersionRules {
    float exit_lead;
    bool fresh_exit_flags;
    std::size_t stub;
};

VersionRules rules_for(std::uint32_t gen) {
    if (gen >= 2) return {50.0f, true, 2};
    return {30.0f, false, 0};
}

struct Network {
    IslandBuild& b;
    VersionRules rules;
    CoarseHeights coarse;
    std::vector<TownCircle> circles;
    std::vector<std::array<bool, 4>> exit_flags;

    TownExit exit_of(std::size_t town, glm::vec2 target) {
        std::array<bool, 4> fresh{};
        std::array<bool, 4>& flags = rules.fresh_exit_flags ? fresh : exit_flags[town];
        const std::vector<float>& heights = b.heights;
        return pick_town_exit(b.towns[town], target.x, target.y, flags,
                              [&heights](float x, float z) { return is_water_cell(heights, x, z); });
    }

    std::vector<glm::vec2> route(glm::vec2 from, glm::vec2 to) const {
        const std::vector<glm::vec2> coarse_path = find_coarse_path(from, to, coarse, b.gen, circles);
        const std::vector<float>& heights = b.heights;
        const std::uint32_t gen = b.gen;
        const std::vector<TownCircle>& c = circles;
        return straighten_path(
            coarse_path, [&heights](float x, float z) { return island_cell_height(heights, x, z); },
            [gen, &c](float x, float z) { return in_town_circle(gen, c, x, z); });
    }

    std::size_t nearest_town_to(glm::vec2 p) const {
        std::size_t best = 0;
        float best_d = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < b.towns.size(); ++i) {
            const float d = glm::length(b.towns[i].centre - p);
            if (total_order_less(d, best_d)) {
                best = i;
                best_d = d;
            }
        }
        return best;
    }
};

std::vector<std::pair<std::size_t, std::size_t>> choose_links(IslandBuild& b) {
    const std::size_t n = b.towns.size();
    std::vector<std::pair<std::size_t, std::size_t>> links;
    if (n == 0) return links;
    const auto dist = [&](std::size_t i, std::size_t j) { return glm::length(b.towns[i].centre - b.towns[j].centre); };

    std::vector<bool> in_tree(n, false);
    in_tree[0] = true;
    for (std::size_t step = 1; step < n; ++step) {
        std::size_t bi = 0, bj = 0;
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < n; ++i) {
            if (!in_tree[i]) continue;
            for (std::size_t j = 0; j < n; ++j) {
                if (in_tree[j]) continue;
                const float d = dist(i, j);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        }
        in_tree[bj] = true;
        links.emplace_back(bi, bj);
    }

    int extra = 0;
    for (std::size_t i = 0; i < n && extra < 2; ++i) {
        for (std::size_t j = i + 1; j < n && extra < 2; ++j) {
            bool linked = false;
            for (const auto& [a, c] : links)
                if ((a == i && c == j) || (a == j && c == i)) linked = true;
            if (linked) continue;
            if (dist(i, j) < 900.0f && b.stream.next_unit() < 0.6f) {
                links.emplace_back(i, j);
                ++extra;
            }
        }
    }
    return links;
}

void add_town_links(Network& net, const std::vector<std::pair<std::size_t, std::size_t>>& links) {
    IslandBuild& b = net.b;
    const float lead = net.rules.exit_lead;
    for (const auto& [a, c] : links) {
        const Town& ta = b.towns[a];
        const Town& tc = b.towns[c];
        const TownExit ea = net.exit_of(a, tc.centre);
        const TownExit ec = net.exit_of(c, ta.centre);
        std::vector<glm::vec2> wp{ta.centre, ea.point};
        const std::vector<glm::vec2> r = net.route(ea.point + ea.direction * lead, ec.point + ec.direction * lead);
        wp.insert(wp.end(), r.begin(), r.end());
        wp.push_back(ec.point);
        wp.push_back(tc.centre);
        b.roads.push_back(road_from_path(wp, b.heights, static_cast<std::int64_t>(a), static_cast<std::int64_t>(c),
                                         net.rules.stub, net.rules.stub));
    }
}

void add_airport_road(Network& net) {
    IslandBuild& b = net.b;
    if (b.towns.empty()) return;
    const Airport& ap = b.airport;
    std::size_t v = 0;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < b.towns.size(); ++i) {
        const float d = glm::length(b.towns[i].centre - ap.centre);
        if (d < best) {
            best = d;
            v = i;
        }
    }
    const Town& town = b.towns[v];
    const float sp = std::sin(ap.angle);
    const float cp = std::cos(ap.angle);
    const float side = (town.centre.y - ap.centre.y) * cp - (town.centre.x - ap.centre.x) * sp < 0.0f ? -1.0f : 1.0f;
    const glm::vec2 target{ap.centre.x - side * sp * 47.0f, side * cp * 47.0f + ap.centre.y};
    const TownExit e = net.exit_of(v, target);
    std::vector<glm::vec2> wp{town.centre, e.point};
    const std::vector<glm::vec2> r = net.route(e.point + e.direction * net.rules.exit_lead, target);
    wp.insert(wp.end(), r.begin(), r.end());
    b.roads.push_back(road_from_path(wp, b.heights, static_cast<std::int64_t>(v), no_town, net.rules.stub, 0));
}

Road speedway_ring(const Islet& islet) {
    const glm::vec2 u = unit_or(islet.landing - islet.bridge_start, glm::vec2{1.0f, 0.0f});
    const glm::vec2 w{-u.y, u.x};
    const float ra = islet.radius * 0.62f;
    const float rb = islet.radius * 0.36f;
    Road ring;
    ring.points.reserve(121);
    for (int i = 0; i <= 120; ++i) {
        const float theta = static_cast<float>(i) / 120.0f * 6.2831855f;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const float g = (c < 0.0f ? -1.0f : 1.0f) * std::pow(std::fabs(c), 0.8f) * ra;
        const float pinch = std::max(2.0f * c, 0.0f);
        const float e = (std::max(s, 0.0f) * (pinch * pinch * -0.18f) + 1.0f) * (rb * s);
        ring.points.emplace_back((u.x * g + islet.centre.x) + w.x * e, islet.base_height + 0.02f,
                                 e * w.y + (g * u.y + islet.centre.y));
    }
    ring.points.back() = ring.points.front();  // a closed loop
    ring.lengths = running_lengths(ring.points);
    ring.from = islet_end;
    ring.to = no_town;
    ring.half_width = 7.0f;
    ring.has_pavement = 0;
    return ring;
}

void add_islet_roads(Network& net) {
    IslandBuild& b = net.b;
    if (b.towns.empty()) return;
    for (Islet& islet : b.islets) {
        const std::size_t v = net.nearest_town_to(islet.landing);
        const std::optional<glm::vec2> out = unit_of(islet.landing - islet.bridge_start);
        const glm::vec2 p2 = out ? islet.landing + *out * 36.0f : islet.landing + glm::vec2{36.0f, 0.0f};
        const float span = glm::length(p2 - islet.bridge_start);
        const auto k = std::max<std::int64_t>(eng::saturating_cast<std::int64_t>(std::ceil(span / 10.0f)), 2);
        std::vector<glm::vec2> wp;
        for (std::int64_t i = 0; i <= k; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(k);
            wp.push_back((1.0f - t) * islet.bridge_start + t * p2);
        }
        const TownExit e = net.exit_of(v, p2);
        const std::vector<glm::vec2> r = net.route(p2, e.point + e.direction * net.rules.exit_lead);
        if (!r.empty()) wp.insert(wp.end(), r.begin() + 1, r.end());
        wp.push_back(e.point);
        wp.push_back(b.towns[v].centre);
        Road bridge = road_from_path(wp, b.heights, islet_end, static_cast<std::int64_t>(v), 0, net.rules.stub);

        // Arch the deck over the water it crosses.
        const std::vector<std::uint8_t> low = flag_low_points(bridge.points, b.heights);
        std::size_t first = low.size(), last = 0;
        for (std::size_t i = 0; i < low.size(); ++i)
            if (low[i]) {
                first = std::min(first, i);
                last = i;
            }
        if (first < low.size()) {
            const auto span_pts = static_cast<float>(last - first + 2);
            for (std::size_t i = first; i <= last; ++i) {
                const float arch = std::sin(static_cast<float>(i - first + 1) / span_pts * 3.1415927f) * 5.5f + 3.2f;
                float& y = bridge.points[i].y;
                if (arch > y) y = arch;  // a NaN arch keeps the deck
            }
        }
        islet.bridge_road = b.roads.size();
        b.roads.push_back(std::move(bridge));

        if (islet.kind == IsletKind::Speedway) {
            islet.ring_road = b.roads.size();
            b.roads.push_back(speedway_ring(islet));
        }
    }
}

std::vector<Road> lay_streets(const IslandBuild& b) {
    std::vector<Road> streets;
    for (std::size_t ti = 0; ti < b.towns.size(); ++ti) {
        const Town& town = b.towns[ti];
        const float s = std::sin(town.angle);
        const float c = std::cos(town.angle);
        const float spacing = street_spacing(town.kind);
        const auto n = eng::saturating_cast<std::int64_t>(std::floor(town.radius / spacing));
        for (std::int64_t k = -n; k <= n; ++k) {
            const std::array<std::pair<glm::vec2, glm::vec2>, 2> axes{
                {{glm::vec2{c, s}, glm::vec2{-s, c}}, {glm::vec2{-s, c}, glm::vec2{c, s}}}};
            for (const auto& [d, m] : axes) {
                const float o = static_cast<float>(k) * spacing;
                const float half = std::sqrt(std::max(town.radius * town.radius - o * o, 0.0f)) - 6.0f;
                if (half < 20.0f) continue;
                const glm::vec2 mid{m.x * o + town.centre.x, m.y * o + town.centre.y};
                const auto count = eng::saturating_cast<std::int64_t>(std::ceil(2.0f * half * 0.125f));
                Road street;
                for (std::int64_t i = 0; i <= count; ++i) {
                    const float t = static_cast<float>(i) / static_cast<float>(count);
                    const float x = (mid.x + d.x * half) * t + (mid.x - d.x * half) * (1.0f - t);
                    const float z = t * (mid.y + d.y * half) + (1.0f - t) * (mid.y - d.y * half);
                    street.points.emplace_back(x, town.base_height + 0.02f, z);
                }
                street.lengths = running_lengths(street.points);
                street.from = street.to = static_cast<std::int64_t>(ti);
                street.half_width = 4.0f;
                street.has_pavement = 1;
                streets.push_back(std::move(street));
            }
        }
    }
    return streets;
}

}  // namespace

void build_road_network(IslandBuild& b) {
    Network net{b, rules_for(b.gen), sample_coarse_heights(b.heights), {}, {}};
    for (const Town& t : b.towns) net.circles.push_back({t.centre, t.radius + 12.0f});
    net.exit_flags.assign(b.towns.size(), std::array<bool, 4>{});

    const auto links = choose_links(b);
    add_town_links(net, links);
    add_airport_road(net);
    add_islet_roads(net);

    std::vector<Road> streets = lay_streets(b);
    settle_road_heights(b.roads, streets);
    b.roads.insert(b.roads.end(), std::make_move_iterator(streets.begin()), std::make_move_iterator(streets.end()));
}

}  // namespace worldgen
