#pragma once
// The generated world's record: grids of 2 m cells and the lists of towns,
// roads, lots and places that hang off them. Ground-plane pairs are (x, z)
// held in a glm::vec2 (so `.y` is z).
#include "engine/kind.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace worldgen {

// Island grid: columns and rows 0..1024, cell (c, r) at x = 2c - 1024, z = 2r - 1024.
inline constexpr std::size_t island_cells = 1025;
// With the regions beside it the world grid is widened to this many columns.
inline constexpr std::size_t world_columns = 4097;

enum class GroundKind : std::uint8_t {
    Grass = 0,
    Sand = 1,
    Rock = 2,
    Snow = 3,
    Road = 4,
    TownPaint = 5,
    Dirt = 6,
    Field = 7,
    Runway = 8,
};

enum class TownKind : std::uint8_t { Capital = 0, Town = 1, Village = 2, Factory = 3 };

enum class BuildingKind : std::uint8_t {
    Tower = 0,
    Office = 1,
    Apartment = 2,
    House = 3,
    Shop = 4,
    Supermarket = 5,
    GasStation = 6,
    Factory = 7,
    Warehouse = 8,
    Barn = 9,
    TownHall = 10,
    Hangar = 11,
};

enum class IsletKind : std::uint8_t { Speedway = 0, Dunes = 1, Chilly = 2 };

// What a named place on the map is; code 4 names none.
enum class PlaceKind : std::uint8_t {
    Quarry = 0,
    Rock = 1,
    StuntRamp = 2,
    CowField = 3,
    HighestPoint = 5,
    Airport = 6,
    Islet = 7,
};

// The ground of a town's core; any code without a name here reads as grass.
enum class GroundStyle : std::uint8_t { Grass = 0, Dirt = 6, Snow = 7 };

constexpr bool known_kind(GroundKind k) { return eng::code_of(k) <= eng::code_of(GroundKind::Runway); }
constexpr bool known_kind(TownKind k) { return eng::code_of(k) <= eng::code_of(TownKind::Factory); }
constexpr bool known_kind(BuildingKind k) { return eng::code_of(k) <= eng::code_of(BuildingKind::Hangar); }
constexpr bool known_kind(IsletKind k) { return eng::code_of(k) <= eng::code_of(IsletKind::Chilly); }
constexpr bool known_kind(PlaceKind k) {
    return eng::code_of(k) <= eng::code_of(PlaceKind::Islet) && eng::code_of(k) != 4;
}
constexpr bool known_kind(GroundStyle k) {
    return k == GroundStyle::Grass || k == GroundStyle::Dirt || k == GroundStyle::Snow;
}

// Carriageway, town paint and runway: ground nothing is built on.
constexpr bool is_paved(GroundKind k) {
    return k == GroundKind::Road || k == GroundKind::TownPaint || k == GroundKind::Runway;
}

// Metres between the parallel streets of a town: the capital's blocks are smaller.
constexpr float street_spacing(TownKind k) { return k == TownKind::Capital ? 44.0f : 52.0f; }

// Road end markers kept in `Road::from` / `Road::to`.
inline constexpr std::int64_t no_town = -1;
inline constexpr std::int64_t islet_end = -2;
inline constexpr std::int64_t open_end = -3;

struct Town {
    std::string name;
    glm::vec2 centre{0.0f};  // (x, z)
    float radius = 0.0f;
    float base_height = 0.0f;
    float angle = 0.0f;  // street grid direction
    TownKind kind = TownKind::Capital;
    std::uint8_t culture = 0;
    GroundStyle ground_style = GroundStyle::Grass;  // the island's are all grass
};

struct Road {
    std::vector<glm::vec3> points;  // centre line; y is the surface height
    std::vector<float> lengths;     // distance along the road at each point
    std::int64_t from = no_town;
    std::int64_t to = no_town;
    float half_width = 0.0f;
    std::uint8_t has_pavement = 0;
};

struct Lot {
    glm::vec2 centre{0.0f};  // (x, z)
    glm::vec2 size{0.0f};    // (width along own x, depth along own z)
    std::int64_t town = -1;
    float angle = 0.0f;
    BuildingKind kind = BuildingKind::Tower;
};

struct Place {
    std::string name;
    glm::vec2 position{0.0f};  // (x, z)
    PlaceKind kind = PlaceKind::Quarry;
};

struct Islet {
    std::optional<std::size_t> ring_road;
    glm::vec2 centre{0.0f};
    glm::vec2 bridge_start{0.0f};
    glm::vec2 landing{0.0f};
    std::size_t bridge_road = 0;
    float radius = 165.0f;
    float base_height = 3.2f;
    IsletKind kind = IsletKind::Speedway;
};

struct Tunnel {
    glm::vec3 start{0.0f};  // floor at one portal
    glm::vec3 end{0.0f};    // floor at the other
    float half_width = 0.0f;
    float clear_height = 0.0f;
};

struct Footprint {
    glm::vec2 centre{0.0f};
    glm::vec2 axis{1.0f, 0.0f};  // unit, along the length
    float length = 0.0f;
    float width = 0.0f;
    float level = 0.0f;
};

struct RoundPlace {
    std::size_t road = 0;
    std::uint64_t at_end = 0;  // 1 at the street's last point, 0 at its first
    glm::vec3 centre{0.0f};
    glm::vec3 direction{0.0f};
    float radius = 0.0f;
};

struct WoodsArea {
    glm::vec2 centre{0.0f};
    glm::vec2 radii{0.0f};
    float level = 0.0f;
};

// The north's frozen lake, an ellipse of ice; drivers and wheels ask whether they are on it.
struct FrozenLake {
    float centre_x = 0.0f;
    float centre_z = 250.0f;
    float half_length = 170.0f;  // along z
    float half_width = 62.0f;    // along x
    float ice_level = 104.8385f + 1.8f;
};

struct IslandLayout {
    std::vector<float> heights;
    std::vector<GroundKind> ground_kinds;
    std::vector<Town> towns;
    std::vector<Road> roads;
    std::vector<Lot> lots;
    std::vector<Place> places;
    std::vector<Islet> islets;
    std::vector<Tunnel> tunnels;
    std::vector<Footprint> footprints;
    std::vector<RoundPlace> round_places;
    std::vector<std::uint8_t> occupancy;  // empty until the occupancy pass has run
    std::optional<WoodsArea> woods_area;
    std::optional<FrozenLake> frozen_lake;  // none until the north is laid out
    std::set<std::pair<std::uint64_t, std::uint64_t>> marked_segments;  // (road, segment)
    std::uint64_t seed = 0;
    std::size_t grid_width = island_cells;
    std::size_t grid_rows = island_cells;
    std::size_t island_town_count = 0;
    std::size_t island_road_count = 0;
    std::size_t island_lot_count = 0;
    std::uint32_t gen = 0;
    Footprint runway;
    glm::vec3 spawn_point{0.0f};
    float spawn_yaw = 0.0f;
};

// The island alone, copied before the regions were added: a resource of its
// own type, read through the same queries as the world layout.
struct IslandOnly : IslandLayout {};

// Nearest cell index of a world coordinate on an axis of `count` cells:
// halves away from zero, negative or NaN as 0, clamped to the last cell.
std::size_t nearest_cell(float v, std::size_t count);

// Height of cell (c, r), indices clamped to the grid.
float cell_height(const IslandLayout& layout, std::size_t c, std::size_t r);

// Interpolated ground height over the two triangles of the cell. Called from
// everywhere, every frame: no allocation, safe from any thread while nobody
// writes. Inline so that callers' loops can keep the grid's fields in registers.
inline float height_at(const IslandLayout& layout, float x, float z) {
    const std::size_t w = layout.grid_width;
    const std::size_t h = layout.grid_rows;
    // A layout without a full grid answers sea level rather than reading past it.
    if (w < 2 || h < 2 || layout.heights.size() < w * h) return 0.0f;
    const float mc = static_cast<float>(static_cast<std::int64_t>(w - 1)) - 0.0001f;
    const float mr = static_cast<float>(static_cast<std::int64_t>(h - 1)) - 0.0001f;
    // Written so that NaN lands on the edge: a comparison with NaN is false.
    float u = (x + 1024.0f) * 0.5f;
    float v = (z + 1024.0f) * 0.5f;
    u = u > 0.0f ? u : 0.0f;
    v = v > 0.0f ? v : 0.0f;
    u = u < mc ? u : mc;
    v = v < mr ? v : mr;
    // u and v are non-negative and small here, so truncation is floor.
    const auto c = static_cast<std::int32_t>(u);
    const auto r = static_cast<std::int32_t>(v);
    const float fx = u - static_cast<float>(c);
    const float fz = v - static_cast<float>(r);
    // On the 4097-wide grid the pulled-in edge rounds back to 4096 itself, so
    // the far corners are clamped like cell_height's.
    const std::size_t c0 = static_cast<std::size_t>(c);
    const std::size_t c1 = std::min(c0 + 1, w - 1);
    const std::size_t r0 = static_cast<std::size_t>(r) * w;
    const std::size_t r1 = std::min(static_cast<std::size_t>(r) + 1, h - 1) * w;
    const float* grid = layout.heights.data();
    const float h00 = grid[r0 + c0];
    const float h10 = grid[r0 + c1];
    const float h01 = grid[r1 + c0];
    const float h11 = grid[r1 + c1];
    // Both triangles, then a bitwise select: random points would mispredict a
    // branch half the time.
    const float lower = h00 + fx * (h10 - h00) + fz * (h01 - h00);
    const float upper = h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
    const std::uint32_t take_upper = 0u - static_cast<std::uint32_t>(fx + fz > 1.0f);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(lower) & ~take_upper) |
                                (std::bit_cast<std::uint32_t>(upper) & take_upper));
}

}  // namespace worldgen
