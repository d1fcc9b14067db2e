#pragma once
// The snowy north east of the mainland: its terrain on scoped threads, the
// layout step that bores the tunnel, places the villages and carves the ski
// hill, the lake's test, and the process-wide records the rest of the game asks
// about the slope and the tunnels.
#include "worldgen/generator.h"
#include "worldgen/geometry.h"
#include "worldgen/layout.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

namespace north {

// --- process-wide records ------------------------------------------------------

// A value written during generation and read from any thread afterwards.
// Writers replace it whole; readers test or copy it under the read lock.
template <typename T>
class SharedRecord {
public:
    void replace(T value) {
        std::unique_lock lock(mutex_);
        value_ = std::move(value);
    }
    T copy() const {
        std::shared_lock lock(mutex_);
        return value_;
    }
    // visit(const T&) under the read lock: for readers that must not allocate.
    template <typename F>
    decltype(auto) read(F&& visit) const {
        std::shared_lock lock(mutex_);
        return visit(value_);
    }

private:
    mutable std::shared_mutex mutex_;
    T value_{};
};

using FrozenLake = worldgen::FrozenLake;

// The ski hill's fall line; all three share one z, the middle 0.45 of the run down.
struct SkiSlope {
    glm::vec3 top{0.0f};
    glm::vec3 middle{0.0f};
    glm::vec3 bottom{0.0f};
};

extern SharedRecord<std::optional<SkiSlope>> SKI_SLOPE;
extern SharedRecord<std::vector<worldgen::Tunnel>> TUNNEL_REGISTRY;

// Replaces the registry with the layout's tunnels, in order.
void publish_tunnels(const worldgen::IslandLayout& layout);
// Inside the layout's lake's ellipse (scaled by 1.25 in area) and from 0.4 m below
// the ice to under 0.5 m above it; never while the layout has no lake.
bool on_frozen_lake(const worldgen::IslandLayout& layout, glm::vec3 point);
bool lake_holds(const FrozenLake& lake, glm::vec3 point);
// Within 17 m of the fall line, which runs on 25 m past the bottom.
bool on_ski_slope(float x, float z);

// --- terrain --------------------------------------------------------------------

inline constexpr std::size_t first_column = 2049;
inline constexpr std::size_t end_column = 3073;  // one past the north's last
inline constexpr float lake_z = 250.0f;
inline constexpr float basin_floor = 104.8385f;

struct NorthHeightParams {
    std::optional<glm::vec3> tunnel_approach;  // (3452, road end + 6, road end z)
    std::uint32_t seed = 0;
};

// The noise seed: the world seed's low 32 bits mixed with a constant.
std::uint32_t north_noise_seed(std::uint64_t world_seed);
// The first road from the regions' roads on whose destination is the north.
std::optional<std::size_t> road_to_north(const worldgen::IslandLayout& layout);
NorthHeightParams height_params(const worldgen::IslandLayout& layout);

// Metres east of x = 3072 of the valley's line at z, and the valley's floor there.
float valley_edge(std::uint32_t seed, float z);
float valley_floor(float z);
inline float valley_x(std::uint32_t seed, float z) { return 3072.0f + valley_edge(seed, z); }

float north_height_at(const NorthHeightParams& params, float x, float z, float seam_height);
// The heights of one column of the grid, row by row, that a region's terrain blends into
// (zeros when the grid is narrower).
std::vector<float> copy_seam_heights(const worldgen::IslandLayout& layout, std::size_t column);

struct NorthFill {
    NorthHeightParams params;
    std::span<const float> seam;
    std::size_t row_width = worldgen::world_columns;
    std::size_t end_column = north::end_column;
};
// One worker's rows [first_row, first_row + count) of the grid.
void fill_north_rows(std::span<float> grid, std::size_t first_row, std::size_t count, const NorthFill& fill);
// One scoped thread per chunk of `rows_per_chunk` rows (0 read as 1).
void spawn_north_height_threads(std::vector<float>& grid, std::size_t rows_per_chunk, const NorthFill& fill);

// Rock where steeper than the noisy threshold, snow elsewhere, from the current heights.
worldgen::GroundKind north_kind(const worldgen::IslandLayout& layout, std::size_t col, std::size_t row);
// north_kind over all the north's columns, `rows_per_chunk` rows to a worker (0 picks
// it from the processors).
void paint_north_kinds(worldgen::IslandLayout& layout, std::size_t rows_per_chunk = 0);

// Clears the layout's lake and the slope, then shapes and paints the north's columns.
void generate_north_terrain(worldgen::IslandLayout& layout, const worldgen::GenOptions& options = {});

// The colour of a north terrain vertex (linear, alpha 1); none for the runway.
std::optional<glm::vec4> ground_colour(worldgen::GroundKind kind, float h, float na, float nb, float nc);

// --- layout ----------------------------------------------------------------------

struct VillageRow {
    std::string_view name;
    worldgen::TownKind kind;
    float radius;
};

inline constexpr std::array<VillageRow, 3> NORTH_TOWNS{{
    {"Lagom", worldgen::TownKind::Town, 100.0f},
    {"Fika", worldgen::TownKind::Village, 68.0f},
    {"Hytte Heights", worldgen::TownKind::Village, 60.0f},
}};
inline constexpr std::uint8_t nordic_culture = 7;

// z = -760, -740, ..., 760.
std::vector<float> village_candidates();
// Lower is better; `placed` holds the villages already placed.
float village_score(std::size_t row, float z, std::uint32_t seed, float channel_z,
                    const std::vector<worldgen::Town>& placed);
// The allowed candidate of least score (the lower z on ties), or none.
std::optional<float> best_village_z(std::size_t row, std::uint32_t seed, float channel_z,
                                    const std::vector<worldgen::Town>& placed);

// The ground under each point, five passes of an 11-point moving mean, and the
// first eight points eased out of the portal's floor height.
void heights_from_portal(const worldgen::IslandLayout& layout, worldgen::Road& road, float portal);

// The cells of the box around [lo, hi] grown by `margin`, bounds truncated toward
// zero, columns from `first_column` on.
worldgen::CellBox truncated_box(const worldgen::IslandLayout& layout, glm::vec2 lo, glm::vec2 hi, float margin,
                                std::size_t first_column);
// Rounded outward instead: floor below, ceiling above.
worldgen::CellBox rounded_box(const worldgen::IslandLayout& layout, glm::vec2 lo, glm::vec2 hi, float margin,
                              std::size_t first_column);

// Furnishes the north: tunnel, villages, roads, lots, ground, lake and ski hill.
void lay_out_north(worldgen::IslandLayout& layout, const worldgen::GenOptions& options = {});

}  // namespace north
