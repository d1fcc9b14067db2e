#pragma once
// The mainland east of the strait, generated into the widened world grid: its
// terrain on scoped threads, the coarse road router the regions share, the road
// and street builders, and the layout step that places its towns, roads,
// airport, ground and lots.
#include "worldgen/generator.h"
#include "worldgen/layout.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace mainland {

using Route = std::vector<glm::vec2>;  // ground-plane points (x, z)

// --- terrain --------------------------------------------------------------------

// The mainland's noise seed: the world seed's low 32 bits mixed with a constant.
std::uint32_t mainland_noise_seed(std::uint64_t world_seed);

// Metres east of x = 1024 of the coast and of the river's centre line at a given z.
float coast_line(std::uint32_t seed, float z);
float river_line(std::uint32_t seed, float z);

// Height at (x, z) blended from the island's edge height of the same row.
float mainland_height(std::uint32_t seed, float x, float z, float edge);

// The island grid's last column (x = 1024) for rows [first_row, end_row), read
// with the island's own stride: call it before the grid is widened.
std::vector<float> island_edge_heights(const worldgen::IslandLayout& island, std::size_t first_row,
                                       std::size_t end_row);

struct HeightFill {
    std::size_t rows_per_chunk = 1;
    std::size_t row_width = worldgen::world_columns;
    std::uint32_t seed = 0;
    std::span<const float> edge_heights;
    std::size_t last_column = 2048;
};

// One worker's chunk of whole rows (the last may be shorter): columns 1025 to
// the last column of each row long enough to have them.
void fill_height_rows(std::span<float> chunk, std::size_t chunk_index, const HeightFill& fill);
// One scoped thread per chunk of `rows_per_chunk` rows (0 read as 1).
void generate_heights_parallel(std::vector<float>& grid, std::size_t rows_per_chunk, std::size_t row_width,
                               std::uint32_t seed, std::span<const float> edge_heights, std::size_t last_column);

// --- routing ----------------------------------------------------------------------

inline constexpr float coarse_cell = 16.0f;

// Heights at the centres of 16 m cells from (-1024, -1024), element row * cols + col.
struct CoarseGrid {
    std::vector<float> heights;
    std::uint64_t cols = 0;
    std::uint64_t rows = 0;
    float cell = coarse_cell;
};

struct AvoidCircle {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
};

// Heights of coarse cells [first, end) of a grid `cols` wide (never 0) and `cell` metres a side.
std::vector<float> sample_coarse_heights(std::uint64_t cols, float cell, const worldgen::IslandLayout& layout,
                                         std::uint64_t first, std::uint64_t end);
CoarseGrid coarse_height_grid(const worldgen::IslandLayout& layout);
// The same rows, the columns stopping at `east_x`.
CoarseGrid coarse_height_grid_to(const worldgen::IslandLayout& layout, float east_x);
// The cell holding a point, clamped into a grid of at least one cell.
std::uint64_t coarse_cell_index(const CoarseGrid& grid, glm::vec2 p);

// A* over the grid: starts exactly at `start`, ends exactly at `end`, cell
// centres between; [start, end] when the goal is never reached.
Route find_road_path(const CoarseGrid& grid, glm::vec2 start, glm::vec2 end, float water_penalty,
                     const std::vector<AvoidCircle>& circles);

// The circles centred more than 1 m from both ends, in order.
std::vector<AvoidCircle> circles_between(const std::vector<AvoidCircle>& circles, glm::vec2 a, glm::vec2 b);

// The mainland's router for the town-linking helper: water costs 90 and a
// circle centred at either end is ignored.
worldgen::Router route_avoiding(const CoarseGrid& grid, const std::vector<AvoidCircle>& circles);
// The north's and the woods' router: water costs 400 and only circles holding
// neither end are kept.
worldgen::Router region_router(const CoarseGrid& grid, const std::vector<AvoidCircle>& circles);

// --- road building -------------------------------------------------------------------

// The first `count` points (at least 1) resampled every 6 m of arc, ending on the last;
// nothing for an empty route.
Route resample_path(const Route& points, std::size_t count);
// Appends the points i = first..last of a street S-E cut into `segments`, 2 cm above `height`.
void street_points(std::vector<glm::vec3>& out, glm::vec2 start, glm::vec2 end, std::uint64_t segments,
                   float height, std::uint64_t first, std::uint64_t last);
// The largest number within `half` places of each index in [first, end); NaN skipped.
std::vector<float> window_max(const std::vector<float>& values, std::size_t half, std::size_t first,
                              std::size_t end);

Route smooth_route(const Route& route, bool wide);
// Appends one road made from `route` to `roads`: the first `head` and last `tail`
// points only resampled (0 or 1: none), the rest smoothed, a profile that stays
// off the ground, decks over water and ramps at both ends.
void build_road(std::vector<worldgen::Road>& roads, Route route, const worldgen::IslandLayout& layout,
                float half_width, std::int64_t from, std::int64_t to, std::uint64_t head, std::uint64_t tail);
// The street grid of a town's disc.
std::vector<worldgen::Road> town_streets(const worldgen::Town& town, std::uint64_t index);

// --- the layout step ---------------------------------------------------------------------

// Places the mainland's towns, roads, strait airport, ground and lots into the
// widened layout. Leaves the layout alone when no town finds a site. Each phase
// is timed into `options.timings` when that is set.
void lay_out_mainland(worldgen::IslandLayout& layout, std::uint32_t noise_seed,
                      const worldgen::GenOptions& options = {});

}  // namespace mainland
