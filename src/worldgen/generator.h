#pragma once
// The island layout generator and the building blocks it is made of: the layout
// stream, the base heightfield, the route finder and the road builders that
// the island and the regions share.
#include "noise/noise.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace worldgen {

// The island layout's single draw stream: the game's SplitMix64 on the seed scrambled first.
struct LayoutStream : SplitMix64 {
    explicit LayoutStream(std::uint64_t seed) : SplitMix64{seed ^ 0x9E3779B97F4A7C15ull} {}
};

// The island's terrain noise seed.
std::uint32_t island_noise_seed(std::uint64_t seed);

// --- base heightfield -------------------------------------------------------

struct HeightShape {
    glm::vec2 direction{1.0f, 0.0f};  // (cos a, sin a) of the island-shape angle
    std::uint32_t noise_seed = 0;
};

float base_island_height(const HeightShape& shape, float x, float z);
// Fills one chunk of whole rows (the last chunk may be shorter).
void fill_height_rows(std::span<float> chunk, std::size_t chunk_index, std::size_t rows_per_chunk,
                      const HeightShape& shape);
// One scoped thread per chunk of `rows_per_chunk` rows (0 is read as 1); a worker that
// cannot start or fails stops the program, as a partial grid would be another island.
void generate_heights_parallel(std::vector<float>& grid, std::size_t rows_per_chunk, const HeightShape& shape);

// --- route finding and placement (island versions) -----------------------------

inline constexpr std::size_t coarse_cells = 128;
inline constexpr float coarse_cell_size = 16.0f;

// 128 x 128 heights of 16 m cells, element r * 128 + c.
struct CoarseHeights {
    std::vector<float> heights = std::vector<float>(coarse_cells * coarse_cells, 0.0f);
};

struct TownCircle {
    glm::vec2 centre{0.0f};
    float radius = 0.0f;
};

CoarseHeights sample_coarse_heights(const std::vector<float>& island_heights);
std::vector<glm::vec2> find_coarse_path(glm::vec2 start, glm::vec2 goal, const CoarseHeights& coarse,
                                        std::uint32_t gen, const std::vector<TownCircle>& circles);
float island_cell_height(const std::vector<float>& island_heights, float x, float z);
bool is_water_cell(const std::vector<float>& island_heights, float x, float z);
bool in_town_circle(std::uint32_t gen, const std::vector<TownCircle>& circles, float x, float z);
bool is_water_at(const IslandLayout& layout, float x, float z);
bool in_circle_if(bool flag, const std::vector<TownCircle>& circles, float x, float z);
void place_named(LayoutStream& stream, const std::vector<float>& island_heights, const std::vector<Town>& towns,
                 std::vector<Place>& places, const std::string& name, PlaceKind kind, float lowest,
                 float highest, float clearance);

bool open_level_spot(const IslandLayout& layout, const std::vector<SiteCircle>& sites, float x, float z,
                     float margin);

// --- road builders --------------------------------------------------------------

struct TownExit {
    glm::vec2 point{0.0f};
    glm::vec2 direction{1.0f, 0.0f};
};

using PointTest = std::function<bool(float x, float z)>;
using HeightSampler = std::function<float(float x, float z)>;
using Router = std::function<std::vector<glm::vec2>(glm::vec2 from, glm::vec2 to)>;

TownExit town_exit_toward(const Town& town, float target_x, float target_z);
TownExit pick_town_exit(const Town& town, float target_x, float target_z, std::array<bool, 4>& used,
                        const PointTest& blocked);
std::vector<glm::vec2> link_towns(const Town& a, const Town& b, const Router& router);

std::vector<glm::vec2> straighten_path(const std::vector<glm::vec2>& waypoints, const HeightSampler& height,
                                       const PointTest& blocked);

void settle_road_heights(std::vector<Road>& roads, const std::vector<Road>& level_roads);

std::vector<glm::vec2> resample_path(const std::vector<glm::vec2>& waypoints);
std::vector<glm::vec2> smooth_path(const std::vector<glm::vec2>& waypoints);
Road road_from_path(const std::vector<glm::vec2>& waypoints, const std::vector<float>& island_heights,
                    std::int64_t from, std::int64_t to, std::size_t head, std::size_t tail);
std::vector<std::uint8_t> flag_low_points(const std::vector<glm::vec3>& points,
                                          const std::vector<float>& island_heights);

// Cumulative 3D lengths of a polyline, 0 at the first point.
std::vector<float> running_lengths(const std::vector<glm::vec3>& points);

// --- the generator ----------------------------------------------------------------

// Wall-clock seconds of one phase or pass, for the benchmark's report.
struct PhaseTime {
    std::string name;
    double seconds = 0.0;
};

struct GenOptions {
    // Rows per chunk of the threaded heightfield; 0 picks it from the processors.
    std::size_t rows_per_chunk = 0;
    // When set, every phase and ground pass appends its time here.
    std::vector<PhaseTime>* timings = nullptr;
};

// Times a call into `options.timings` when it is set.
template <typename F>
void timed(const GenOptions& options, const char* name, F&& f);

IslandLayout lay_out_island(std::uint64_t seed, std::uint32_t gen, const GenOptions& options = {});

template <typename F>
void timed(const GenOptions& options, const char* name, F&& f) {
    if (!options.timings) {
        f();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    options.timings->push_back({name, took.count()});
}

}  // namespace worldgen
