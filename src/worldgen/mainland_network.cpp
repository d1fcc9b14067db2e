// The mainland's roads: the link to the island, the chain of main roads, the
// road to the north, the secondary roads, and the towns' streets.
#include "worldgen/mainland_build.h"

#include <cmath>

namespace mainland {
namespace {

using worldgen::Town;
using worldgen::TownExit;

constexpr float main_half_width = 8.5f;
constexpr float secondary_half_width = 5.0f;

Route joined(std::initializer_list<glm::vec2> head, const Route& middle, std::initializer_list<glm::vec2> tail) {
    Route out(head);
    out.insert(out.end(), middle.begin(), middle.end());
    out.insert(out.end(), tail);
    return out;
}

std::vector<AvoidCircle> town_avoid_circles(const MainlandBuild& b) {
    std::vector<AvoidCircle> out;
    const auto add = [&](const Town& t) {
        out.push_back({t.centre.x, t.centre.y, b.exits_fresh() ? t.radius + 12.0f : 0.8f * t.radius});
    };
    for (const Town& t : b.layout.towns) add(t);
    for (const Town& t : b.towns) add(t);
    return out;
}

void link_to_island(MainlandBuild& b) {
    const std::size_t island_towns = std::min(b.layout.island_town_count, b.layout.towns.size());
    if (island_towns == 0) return;
    const Town& home = b.towns[0];
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < island_towns; ++i)
        if (glm::length(b.layout.towns[i].centre - home.centre) <
            glm::length(b.layout.towns[nearest].centre - home.centre))
            nearest = i;
    const Town& island = b.layout.towns[nearest];
    Route path;
    if (b.exits_fresh()) {
        const TownExit e1 = worldgen::town_exit_toward(island, home.centre.x, home.centre.y);
        const TownExit e0 = worldgen::town_exit_toward(home, e1.point.x, e1.point.y);
        const glm::vec2 from = e1.point + 50.0f * e1.direction;
        const glm::vec2 to = e0.point + 50.0f * e0.direction;
        path = joined({e1.point}, find_road_path(b.grid, from, to, 70.0f, circles_between(b.circles, from, to)),
                      {e0.point});
    } else {
        path = find_road_path(b.grid, island.centre, home.centre, 70.0f,
                              circles_between(b.circles, island.centre, home.centre));
    }
    build_road(b.roads, std::move(path), b.layout, main_half_width, static_cast<std::int64_t>(nearest),
               b.town_ref(0), 0, 0);
}

std::vector<std::size_t> main_chain(const MainlandBuild& b) {
    std::vector<std::size_t> chain;
    for (const std::size_t i : {0u, 2u, 3u})
        if (i < b.towns.size()) chain.push_back(i);
    return chain;
}

void lay_chain(MainlandBuild& b, const std::vector<std::size_t>& chain) {
    const worldgen::Router router = route_avoiding(b.grid, b.circles);
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
        const Town& ta = b.towns[chain[k]];
        const Town& tb = b.towns[chain[k + 1]];
        Route path = b.exits_fresh() ? worldgen::link_towns(ta, tb, router)
                                     : find_road_path(b.grid, ta.centre, tb.centre, 90.0f,
                                                      circles_between(b.circles, ta.centre, tb.centre));
        build_road(b.roads, std::move(path), b.layout, main_half_width, b.town_ref(chain[k]),
                   b.town_ref(chain[k + 1]), 0, 0);
    }
}

// East from the town until the first steep rise, where the north's road takes over.
glm::vec2 north_road_end(const worldgen::IslandLayout& layout, const Town& t) {
    const float x0 = t.centre.x + t.radius + 120.0f;
    const float z = t.centre.y;
    if (x0 >= 2772.0f) return {t.centre.x + 300.0f, z};
    float x = x0;
    float last = x0;
    for (int i = 0; x < 2772.0f; ++i, x = x0 + 20.0f * static_cast<float>(i)) {
        last = x;
        if (worldgen::height_at(layout, x + 40.0f, z) - worldgen::height_at(layout, x, z) > 9.0f) return {x, z};
    }
    return {last, z};
}

void lay_north_road(MainlandBuild& b, const std::vector<std::size_t>& chain) {
    if (chain.empty()) return;
    const std::size_t li = chain.back();
    const Town& t = b.towns[li];
    const glm::vec2 end = north_road_end(b.layout, t);
    Route path;
    if (b.exits_fresh()) {
        const TownExit e = worldgen::town_exit_toward(t, end.x, end.y);
        const glm::vec2 from = e.point + 50.0f * e.direction;
        path = joined({e.point}, find_road_path(b.grid, from, end, 90.0f, circles_between(b.circles, from, end)), {});
    } else {
        path = find_road_path(b.grid, t.centre, end, 90.0f, circles_between(b.circles, t.centre, end));
    }
    build_road(b.roads, std::move(path), b.layout, main_half_width, b.town_ref(li), worldgen::open_end, 0, 0);
}

std::vector<std::array<std::size_t, 2>> secondary_pairs(const MainlandBuild& b) {
    const std::size_t n = b.towns.size();
    std::vector<std::array<std::size_t, 2>> pairs;
    if (n >= 2) pairs.push_back({0, 1});
    if (n >= 5) {
        const glm::vec2 works = b.towns[4].centre;
        // Ties go to town 2.
        const bool third_nearer =
            glm::length(b.towns[2].centre - works) > glm::length(b.towns[3].centre - works);
        pairs.push_back({third_nearer ? 3u : 2u, 4});
    }
    if (n >= 4) pairs.push_back({1, 3});
    return pairs;
}

bool inside_any(const std::vector<AvoidCircle>& circles, float x, float z) {
    for (const AvoidCircle& c : circles)
        if (glm::length(glm::vec2{x, z} - glm::vec2{c.x, c.z}) < c.radius) return true;
    return false;
}

void lay_secondary_roads(MainlandBuild& b) {
    const worldgen::IslandLayout& layout = b.layout;
    const worldgen::PointTest water = [&layout](float x, float z) { return water_at(layout, x, z); };
    const worldgen::HeightSampler height = [&layout](float x, float z) { return worldgen::height_at(layout, x, z); };
    const bool fresh = b.exits_fresh();
    const worldgen::PointTest blocked = [&b, fresh](float x, float z) { return fresh && inside_any(b.circles, x, z); };
    const float out = fresh ? 50.0f : 30.0f;
    const std::uint64_t keep = fresh ? 2 : 0;
    for (const auto& [a, c] : secondary_pairs(b)) {
        const Town& ta = b.towns[a];
        const Town& tc = b.towns[c];
        std::array<bool, 4> fresh_a{}, fresh_c{};
        const TownExit ea = worldgen::pick_town_exit(ta, tc.centre.x, tc.centre.y, fresh ? fresh_a : b.exits_used[a], water);
        const TownExit ec = worldgen::pick_town_exit(tc, ta.centre.x, ta.centre.y, fresh ? fresh_c : b.exits_used[c], water);
        const glm::vec2 pa = ea.point + out * ea.direction;
        const glm::vec2 pc = ec.point + out * ec.direction;
        const std::vector<AvoidCircle> circles =
            fresh ? circles_between(b.circles, pa, pc) : circles_between(b.circles, ta.centre, tc.centre);
        const Route straight = worldgen::straighten_path(find_road_path(b.grid, pa, pc, 400.0f, circles), height, blocked);
        build_road(b.roads, joined({ta.centre, ea.point}, straight, {ec.point, tc.centre}), layout,
                   secondary_half_width, b.town_ref(a), b.town_ref(c), keep, keep);
    }
}

}  // namespace

void lay_mainland_roads(MainlandBuild& b) {
    b.grid = coarse_height_grid_to(b.layout, 3072.0f);
    b.circles = town_avoid_circles(b);
    link_to_island(b);
    const std::vector<std::size_t> chain = main_chain(b);
    lay_chain(b, chain);
    lay_north_road(b, chain);
    b.exits_used.assign(b.towns.size(), std::array<bool, 4>{});
    lay_secondary_roads(b);
}

void lay_streets_and_settle(MainlandBuild& b) {
    for (std::size_t i = 0; i < b.towns.size(); ++i) {
        std::vector<worldgen::Road> streets = town_streets(b.towns[i], b.first_town + i);
        b.streets.insert(b.streets.end(), std::make_move_iterator(streets.begin()),
                         std::make_move_iterator(streets.end()));
    }
    const std::size_t island_roads = std::min(b.layout.island_road_count, b.layout.roads.size());
    std::vector<worldgen::Road> level(b.layout.roads.begin(),
                                      b.layout.roads.begin() + static_cast<std::ptrdiff_t>(island_roads));
    level.insert(level.end(), b.streets.begin(), b.streets.end());
    worldgen::settle_road_heights(b.roads, level);
}

}  // namespace mainland
