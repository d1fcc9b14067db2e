// The world generation driver: the island, its island-only copy, the widened
// world grid and the easing of roads onto their tunnels.
#include "worldgen/worldgen.h"

#include "engine/jobs.h"
#include "engine/log.h"
#include "worldgen/geometry.h"
#include "worldgen/mainland.h"
#include "worldgen/north.h"
#include "worldgen/woods.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace worldgen {
namespace {

struct EasedStretch {
    std::uint64_t road;
    std::uint64_t first;
    std::uint64_t last;
};

// Axis parameter of (x, z) along S + t D, and the distance to that point.
struct AxisFit {
    float t;
    float distance;
};

AxisFit fit_axis(glm::vec2 s, glm::vec2 d, glm::vec2 p) {
    const glm::vec2 rel = p - s;
    const float t = (rel.x * d.x + rel.y * d.y) / std::max(d.x * d.x + d.y * d.y, 0.0001f);
    const glm::vec2 foot = s + t * d;
    return {t, glm::length(p - foot)};
}

void ease_road(Road& road, std::uint64_t index, const Tunnel& tunnel, glm::vec2 s, glm::vec2 d, float len,
               glm::vec2 u, std::vector<EasedStretch>& eased) {
    const std::size_t n = road.points.size();
    std::vector<std::uint8_t> inside(n, 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 p{road.points[i].x, road.points[i].z};
        const AxisFit fit = fit_axis(s, d, p);
        if (fit.t >= 0.0f && fit.t <= 1.0f && tunnel.half_width > fit.distance) {
            inside[i] = 1;
            any = true;
        }
    }
    if (!any) return;

    std::size_t lowest = n, highest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (inside[i]) continue;
        const glm::vec2 p{road.points[i].x, road.points[i].z};
        const glm::vec2 rel = p - s;
        const float a = rel.x * u.x + rel.y * u.y;
        float beyond = 0.0f;
        if (a < 0.0f) {
            beyond = -a;
        } else if (a > len) {
            beyond = a - len;
        } else {
            continue;  // alongside the tunnel
        }
        if (beyond > 90.0f) continue;
        const glm::vec2 q = s + a * u;
        if (glm::length(p - q) > 40.0f) continue;
        const float w = smooth((beyond - 90.0f) / -75.0f);
        const glm::vec2 moved = p * (1.0f - w) + q * w;
        if (glm::length(moved - p) > 0.01f) {
            road.points[i].x = moved.x;
            road.points[i].z = moved.y;
            lowest = std::min(lowest, i);
            highest = std::max(highest, i);
        }
    }
    if (lowest == n) return;
    road.lengths = running_lengths(road.points);
    eased.push_back({index, lowest == 0 ? 0 : lowest - 1, std::min(highest + 1, n - 1)});
}

struct Carve {
    float distance = std::numeric_limits<float>::max();
    float target = 0.0f;
    float weight = 0.0f;
};

void carve_eased(IslandLayout& layout, const std::vector<EasedStretch>& eased) {
    std::unordered_map<std::uint64_t, Carve> carve;
    for (const EasedStretch& entry : eased) {
        const Road& road = layout.roads[entry.road];
        const float band = road.half_width + 10.0f;
        const float reach = road.half_width + 12.0f;
        for (std::uint64_t j = entry.first; j < entry.last; ++j) {
            const glm::vec3 a = road.points[j];
            const glm::vec3 b = road.points[j + 1];
            // The ground above a tunnel is never carved.
            if (segment_in_tunnel(layout, a, b)) continue;
            const CellBox box = cell_box(grid_size(layout), {std::min(a.x, b.x) - reach, std::min(a.z, b.z) - reach},
                                         {std::max(a.x, b.x) + reach, std::max(a.z, b.z) + reach});
            for_each_cell(box, [&](std::size_t c, std::size_t r) {
                const SegmentFit fit = segment_fit(a, b, cell_centre(c), cell_centre(r));
                if (fit.distance > band) return;
                Carve& cell = carve[r * layout.grid_width + c];
                if (fit.distance < cell.distance) {
                    cell.distance = fit.distance;
                    cell.target = a.y + fit.t * (b.y - a.y) - 0.06f;
                    cell.weight = smooth((fit.distance - band) / -7.5f);
                }
            });
        }
    }
    for (const auto& [index, cell] : carve) {
        float& h = layout.heights[index];
        h = h + (cell.target - h) * cell.weight;
    }
}

// The grid the regions are laid out in: the island's cells in the first 1025
// columns, the rest level with the sea and sand until a region paints it.
void widen_grid(IslandLayout& layout) {
    const std::size_t rows = island_cells;
    std::vector<float> heights(world_columns * rows, 0.0f);
    std::vector<GroundKind> kinds(world_columns * rows, GroundKind::Sand);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < island_cells; ++c) {
            heights[r * world_columns + c] = layout.heights[r * island_cells + c];
            kinds[r * world_columns + c] = layout.ground_kinds[r * island_cells + c];
        }
    layout.heights = std::move(heights);
    layout.ground_kinds = std::move(kinds);
    layout.grid_width = world_columns;
    layout.grid_rows = rows;
}

}  // namespace

std::size_t ease_roads_onto_tunnels(IslandLayout& layout) {
    std::vector<EasedStretch> eased;
    for (const Tunnel& tunnel : layout.tunnels) {
        const glm::vec2 s{tunnel.start.x, tunnel.start.z};
        const glm::vec2 d = glm::vec2{tunnel.end.x, tunnel.end.z} - s;
        const float len = glm::length(d);
        const float inv = 1.0f / len;
        if (!(std::isfinite(inv) && inv > 0.0f)) continue;
        const glm::vec2 u = d / len;
        if (u == glm::vec2{0.0f}) continue;
        for (std::size_t i = 0; i < layout.roads.size(); ++i) ease_road(layout.roads[i], i, tunnel, s, d, len, u, eased);
    }
    if (eased.empty()) return 0;
    carve_eased(layout, eased);
    eng::log_info("Eased {} roads onto their tunnels' lines", eased.size());
    return eased.size();
}

std::pair<IslandLayout, IslandOnly> generate_world(std::uint64_t seed, std::uint32_t gen, const GenOptions& options) {
    IslandLayout world = lay_out_island(seed, gen, options);
    world.island_town_count = world.towns.size();
    world.island_road_count = world.roads.size();
    world.island_lot_count = world.lots.size();

    IslandOnly island{world};

    const std::vector<float> edge = mainland::island_edge_heights(world, 0, island_cells);
    widen_grid(world);
    const std::uint32_t mainland_seed = mainland::mainland_noise_seed(seed);
    const std::size_t rows = options.rows_per_chunk != 0
                                 ? options.rows_per_chunk
                                 : eng::rows_per_chunk(island_cells, eng::machine_worker_count());
    timed(options, "mainland heights", [&] {
        mainland::generate_heights_parallel(world.heights, rows, world_columns, mainland_seed, edge, 2048);
    });

    const auto regions_start = std::chrono::steady_clock::now();
    mainland::lay_out_mainland(world, mainland_seed, options);
    timed(options, "north terrain", [&] { north::generate_north_terrain(world, options); });
    north::lay_out_north(world, options);
    timed(options, "woods terrain", [&] { woods::generate_woods_terrain(world, options); });
    woods::lay_out_woods(world, options);
    north::publish_tunnels(world);
    const auto took = std::chrono::steady_clock::now() - regions_start;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(took);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(took - secs);
    eng::log_info("The Mainland: {} towns, {} roads, {} lots in {:.2f}s", world.towns.size() - world.island_town_count,
                  world.roads.size() - world.island_road_count, world.lots.size() - world.island_lot_count,
                  static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f);

    timed(options, "tunnel easing", [&] { ease_roads_onto_tunnels(world); });

    using Pass = void (*)(IslandLayout&);
    static constexpr std::pair<const char*, Pass> passes[] = {
        {"turning circles", add_turning_circles},   {"main roads on streets", mark_main_roads_on_streets},
        {"pavement backfill", backfill_pavements},  {"embankments", raise_embankments},
        {"cuttings", clear_ground_off_roads},       {"town paint", tidy_town_paint},
        {"occupancy", rebuild_occupancy},           {"crossed lots", give_up_crossed_lots},
    };
    for (const auto& [name, pass] : passes)
        timed(options, name, [&] {
            pass(world);
            pass(island);
        });
    return {std::move(world), std::move(island)};
}

}  // namespace worldgen
