#pragma once
// The autumn woods beyond the north: the valley planned from the seed and
// raised on scoped threads, its forest floor, and the campsite record the
// woods' population reads.
#include "worldgen/generator.h"
#include "worldgen/layout.h"
#include "worldgen/north.h"

#include <array>
#include <optional>
#include <string_view>
#include <span>
#include <vector>

namespace woods {

inline constexpr std::size_t first_column = 3073;
inline constexpr float portal_x = 5520.0f;

struct Campsite {
    glm::vec2 position{0.0f};  // (x, z)
    float facing = 0.0f;       // atan2 of the valley's direction there
};

extern north::SharedRecord<std::optional<Campsite>> CAMPSITE;

struct WoodsTunnel {
    glm::vec3 north_portal{0.0f};
    glm::vec3 woods_portal{0.0f};
};

struct WoodsValley {
    std::vector<glm::vec2> centreline;  // from the tunnel mouth toward +x
    worldgen::WoodsArea ellipse;        // its level is floor_start
    std::uint32_t noise_seed = 0;
    float floor_start = 0.0f;
    float floor_end = 0.0f;
};

// Where Lagom's ground first rises 14 m on its most easterly axis.
std::optional<WoodsTunnel> find_woods_tunnel(const worldgen::IslandLayout& layout);
WoodsValley plan_woods_valley(std::uint64_t world_seed, std::optional<glm::vec3> woods_portal);

// The eight noise sums of the woods terrain, each the weighted total of its octaves.
struct WoodsNoise {
    float a, b, c, d, e, f, g, h;
};
WoodsNoise woods_noise(std::uint32_t seed, float x, float z);

// Distance from the valley's centreline (capped at the tunnel end) and the fraction along it.
struct ValleyFit {
    float distance;
    float along;
};
ValleyFit valley_fit(const WoodsValley& valley, glm::vec2 p);
// The same, the search started from segment `hint`, which it leaves on the winner.
ValleyFit valley_fit(const WoodsValley& valley, glm::vec2 p, std::size_t& hint);

float woods_height_at(const WoodsValley& valley, float x, float z, float seam_height);

struct WoodsFill {
    const WoodsValley* valley = nullptr;
    std::span<const float> seam;
    std::size_t row_width = worldgen::world_columns;
};
void fill_woods_rows(std::span<float> grid, std::size_t first_row, std::size_t count, const WoodsFill& fill);
void spawn_woods_height_threads(std::vector<float>& grid, std::size_t rows_per_chunk, const WoodsFill& fill);

// Rock on steep or high ground, forest floor inside the ellipse, grass round it.
worldgen::GroundKind woods_kind(const worldgen::IslandLayout& layout, const WoodsValley& valley, std::size_t col,
                                std::size_t row);
// woods_kind over all the woods' columns, `rows_per_chunk` rows to a worker.
void paint_woods_kinds(worldgen::IslandLayout& layout, const WoodsValley& valley, std::size_t rows_per_chunk);

// Clears the campsite, then shapes and paints the woods' columns and records the ellipse.
void generate_woods_terrain(worldgen::IslandLayout& layout, const worldgen::GenOptions& options = {});

// --- layout ----------------------------------------------------------------------

struct WoodsTownRow {
    std::string_view name;
    float radius;
    worldgen::TownKind kind;
    float along;  // fraction of the valley
};

inline constexpr std::array<WoodsTownRow, 2> WOODS_TOWNS{{
    {"Bad Dorvel", 95.0f, worldgen::TownKind::Town, 0.2f},
    {"Dorvelhausen", 64.0f, worldgen::TownKind::Village, 0.66f},
}};
inline constexpr std::uint8_t alpine_culture = 8;

// Levels a disc to `height`, fading back over `margin`, in the woods' columns.
void flatten_woods_disc(worldgen::IslandLayout& layout, float x, float z, float radius, float margin, float height);

// A spot in the woods 10 m clear of the roads for one feature (the gingerbread house); none
// without woods. Here, so the tree planting can keep clear of it.
std::optional<glm::vec3> clear_spot_in_woods(const worldgen::IslandLayout& layout);

// Towns, tunnel, roads, campsite, ground and lots of the woods.
void lay_out_woods(worldgen::IslandLayout& layout, const worldgen::GenOptions& options = {});

}  // namespace woods
