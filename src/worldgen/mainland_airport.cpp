// Dorvel Intercontinental: a runway along z on a platform raised out of the
// strait, where it needs the least filling and keeps clear of roads and towns.
#include "engine/log.h"
#include "worldgen/mainland_build.h"

#include <cmath>
#include <optional>
#include <set>

namespace mainland {
namespace {

constexpr float runway_length = 740.0f;
constexpr float runway_width = 50.0f;
constexpr float runway_level = 5.0f;
constexpr float half_width = runway_width / 2.0f;

using CellSet = std::set<std::pair<std::int32_t, std::int32_t>>;

std::pair<std::int32_t, std::int32_t> road_cell(float x, float z) {
    return {eng::saturating_cast<std::int32_t>(std::floor(x / 40.0f)),
            eng::saturating_cast<std::int32_t>(std::floor(z / 40.0f))};
}

// The 40 m cells near every third point of the roads made so far.
CellSet road_cells(const std::vector<worldgen::Road>& roads) {
    CellSet cells;
    for (const worldgen::Road& road : roads) {
        const auto reach = eng::saturating_cast<std::int32_t>(std::ceil((road.half_width + 40.0f) / 40.0f));
        for (std::size_t i = 0; i < road.points.size(); i += 3) {
            const auto [cx, cz] = road_cell(road.points[i].x, road.points[i].z);
            for (std::int32_t a = -reach; a <= reach; ++a)
                for (std::int32_t c = -reach; c <= reach; ++c) cells.insert({cx + a, cz + c});
        }
    }
    return cells;
}

struct RunwaySite {
    float x, z, penalty;
};

// The fill the centre line needs, or nothing when the site touches a road or a town.
std::optional<float> site_penalty(const MainlandBuild& b, const CellSet& cells, float x, float z) {
    float penalty = 0.0f;
    for (int zo = -410; zo <= 410; zo += 40)
        for (int xo = -85; xo <= 170; xo += 40) {
            const float sx = x + static_cast<float>(xo);
            const float sz = z - static_cast<float>(zo);
            if (std::fabs(sz) > 984.0f || cells.contains(road_cell(sx, sz))) return std::nullopt;
            for (const worldgen::Town& t : b.towns)
                if (glm::length(glm::vec2{sx, sz} - t.centre) < t.radius + 20.0f) return std::nullopt;
            if (std::abs(xo) < 25) penalty += std::max(runway_level - worldgen::height_at(b.layout, sx, sz), 0.0f);
        }
    return penalty;
}

std::optional<RunwaySite> find_site(const MainlandBuild& b) {
    const CellSet cells = road_cells(b.roads);
    std::optional<RunwaySite> best;
    for (int zi = -624; zi <= 624; zi += 20) {
        const auto z = static_cast<float>(zi);
        const float coast = 1024.0f + coast_line(b.seed, z);
        for (const float offset : {150.0f, 190.0f, 230.0f, 270.0f}) {
            const float x = coast - offset;
            if (x - 149.0f < 1024.0f) continue;
            const std::optional<float> penalty = site_penalty(b, cells, x, z);
            if (penalty && (!best || *penalty < best->penalty)) best = RunwaySite{x, z, *penalty};
        }
    }
    return best;
}

void raise_platform(worldgen::IslandLayout& layout, float x, float z) {
    const auto trunc = [](float v) { return eng::saturating_cast<std::int64_t>(v); };
    const std::int64_t r0 = trunc(std::max(0.0f, (z - 630.0f + 1024.0f) / 2.0f));
    const std::int64_t r1 = std::min(static_cast<std::int64_t>(layout.grid_rows) - 1, trunc((z + 630.0f + 1024.0f) / 2.0f));
    const std::int64_t c0 = trunc(std::max(1025.0f, (x - 630.0f + 1024.0f) / 2.0f));
    const std::int64_t c1 = std::min(static_cast<std::int64_t>(layout.grid_width) - 1, trunc((x + 630.0f + 1024.0f) / 2.0f));
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            const float dx = worldgen::cell_centre(static_cast<std::size_t>(c)) - x;
            const float dz = worldgen::cell_centre(static_cast<std::size_t>(r)) - z;
            const float ex = dx < -65.0f ? -65.0f - dx : (dx > 210.0f ? dx - 210.0f : 0.0f);
            const float ez = std::max(std::fabs(dz) - 410.0f, 0.0f);
            const float w = worldgen::smooth((80.0f - std::hypot(ez, ex)) / 80.0f);
            if (!(w > 0.0f)) continue;
            float& h = layout.heights[static_cast<std::size_t>(r) * layout.grid_width + static_cast<std::size_t>(c)];
            h = h + w * (runway_level - h);
        }
}

std::size_t nearest_town(const std::vector<worldgen::Town>& towns, glm::vec2 p) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < towns.size(); ++i)
        if (glm::length(towns[i].centre - p) < glm::length(towns[best].centre - p)) best = i;
    return best;
}

void lay_access_road(MainlandBuild& b, float x, float z) {
    const glm::vec2 road_in{x + 204.0f, z};
    const glm::vec2 far_end{x + 354.0f, z};
    const std::size_t ti = nearest_town(b.towns, road_in);
    const worldgen::Town& town = b.towns[ti];

    std::vector<AvoidCircle> circles = circles_between(b.circles, town.centre, far_end);
    const int n = static_cast<int>(runway_length / 90.0f);
    for (int j = -n / 2; j <= n / 2; ++j)
        circles.push_back({x, z - 90.0f * static_cast<float>(j), half_width + 45.0f});
    for (int k = -4; k <= 4; ++k) circles.push_back({x + 166.0f, z - 45.0f * static_cast<float>(k), 44.0f});

    const bool fresh = b.exits_fresh();
    std::array<bool, 4> fresh_mask{};
    const worldgen::IslandLayout& layout = b.layout;
    const worldgen::TownExit e = worldgen::pick_town_exit(
        town, road_in.x, road_in.y, fresh ? fresh_mask : b.exits_used[ti],
        [&layout](float px, float pz) { return water_at(layout, px, pz); });
    for (int l = 0; l < 4; ++l) circles.push_back({x + 220.0f + 25.0f * static_cast<float>(l), z, 22.0f});

    const float out = fresh ? 50.0f : 30.0f;
    const Route raw = find_road_path(b.grid, e.point + out * e.direction, far_end, 400.0f, circles);
    const Route straight = worldgen::straighten_path(
        raw, [&layout](float px, float pz) { return worldgen::height_at(layout, px, pz); },
        [](float, float) { return false; });
    Route path{town.centre, e.point};
    path.insert(path.end(), straight.begin(), straight.end());
    path.insert(path.end(), {far_end, {x + 264.0f, z}, road_in});
    build_road(b.roads, std::move(path), layout, 5.0f, b.town_ref(ti), worldgen::no_town, fresh ? 2 : 0, 2);

    const glm::vec2 axis{0.0f, -1.0f};
    eng::log_info("Dorvel Intercontinental: a {:.0f} m runway at [{:.0f}, {:.0f}], heading Vec2({:.2f}, {:.2f}) "
                  "(the road in from {})",
                  runway_length, x, z, axis.x, axis.y, town.name);
}

}  // namespace

void place_strait_airport(MainlandBuild& b) {
    const std::optional<RunwaySite> site = find_site(b);
    if (!site) {
        eng::log_info("No room for Dorvel Intercontinental in the strait");
        return;
    }
    raise_platform(b.layout, site->x, site->z);
    lay_access_road(b, site->x, site->z);
    b.layout.footprints.push_back(
        worldgen::Footprint{{site->x, site->z}, {0.0f, -1.0f}, runway_length, runway_width, runway_level});
}

}  // namespace mainland
