// The island layout generator: its phases in order, the assembly of the layout
// and the player's spawn point.
#include "engine/jobs.h"
#include "worldgen/island_state.h"
#include "worldgen/layout.h"

#include <cmath>

namespace worldgen {
namespace {

IslandLayout assemble(IslandBuild& b) {
    IslandLayout layout;
    layout.heights = std::move(b.heights);
    layout.ground_kinds = std::move(b.ground_kinds);
    layout.towns = b.towns;
    layout.roads = std::move(b.roads);
    layout.places = std::move(b.places);
    layout.islets = std::move(b.islets);
    layout.seed = b.seed;
    layout.gen = b.gen;
    layout.grid_width = island_cells;
    layout.grid_rows = island_cells;
    layout.runway.centre = b.airport.centre;
    layout.runway.axis = {std::cos(b.airport.angle), std::sin(b.airport.angle)};
    layout.runway.length = 520.0f;
    layout.runway.width = 34.0f;
    layout.runway.level = b.airport.level;
    return layout;
}

void place_spawn(IslandLayout& layout) {
    if (layout.towns.empty()) return;
    const Town& first = layout.towns[0];
    const float c = std::cos(first.angle);
    const float s = std::sin(first.angle);
    const float x = first.centre.x + c * 20.0f;
    const float z = first.centre.y + s * 20.0f;
    layout.spawn_point = {x, height_at(layout, x, z) + 1.0f, z};
    layout.spawn_yaw = std::atan2(-c, -s);
}

}  // namespace

IslandLayout lay_out_island(std::uint64_t seed, std::uint32_t gen, const GenOptions& options) {
    IslandBuild b;
    b.seed = seed;
    b.gen = gen;
    b.stream = LayoutStream(seed);

    // Island shape.
    const float a = b.stream.next_unit() * 6.2831855f;
    b.shape.direction = {std::cos(a), std::sin(a)};
    b.shape.noise_seed = island_noise_seed(seed);

    // Base heightfield.
    b.heights.assign(island_cells * island_cells, 0.0f);
    const std::size_t rows = options.rows_per_chunk != 0
                                 ? options.rows_per_chunk
                                 : eng::rows_per_chunk(island_cells, eng::machine_worker_count());
    timed(options, "heightfield", [&] { generate_heights_parallel(b.heights, rows, b.shape); });

    b.level_weight.assign(island_cells * island_cells, 0.0f);
    b.level_target.assign(island_cells * island_cells, 0.0f);
    timed(options, "towns", [&] { place_towns(b); });
    timed(options, "airport", [&] {
        place_airport(b);
        blend_levelling(b);
    });
    timed(options, "islets", [&] { raise_islets(b); });
    timed(options, "road network", [&] { build_road_network(b); });
    timed(options, "road imprint", [&] { imprint_roads(b); });
    timed(options, "landmarks", [&] { place_landmarks(b); });
    timed(options, "ground painting", [&] {
        paint_ground(b);
        name_islets(b);
    });

    IslandLayout layout = assemble(b);
    timed(options, "lots", [&] { lay_out_lots(b, layout); });
    place_spawn(layout);
    return layout;
}

}  // namespace worldgen
