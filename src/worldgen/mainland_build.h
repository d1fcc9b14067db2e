#pragma once
// What the mainland's layout phases hand each other while the step runs.
#include "noise/noise.h"
#include "worldgen/geometry.h"
#include "worldgen/mainland.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mainland {

// Stream k of the mainland's generator: stream 100 + t turns town row t, stream 7 picks the lots.
SplitMix64 mainland_stream(std::uint64_t world_seed, std::uint64_t k);

// Where the road ground pass pulled the terrain: grids over the box of cells
// the new roads reach, so the lots can see how firmly a cell is held.
struct RoadGround {
    worldgen::CellBox box{1, 1, 0, 0};
    std::vector<float> weight;
    std::vector<float> target;
    std::vector<float> distance;
    std::vector<std::uint32_t> owner;
    std::vector<std::uint8_t> surface;

    bool holds(std::size_t c, std::size_t r) const {
        return !box.empty() && c >= box.x0 && c <= box.x1 && r >= box.z0 && r <= box.z1;
    }
    std::size_t at(std::size_t c, std::size_t r) const { return (r - box.z0) * (box.x1 - box.x0 + 1) + (c - box.x0); }
    float weight_at(std::size_t c, std::size_t r) const { return holds(c, r) ? weight[at(c, r)] : 0.0f; }
};

// How a region's road ground pass settles a cell that two roads both want.
enum class GroundTie : std::uint8_t {
    BelowStored,  // a full-weight road takes the cell from one stored above it
    LowerAtFull,  // only when both weigh fully, the lower road wins
};

// A region's rules for the road ground pass.
struct GroundRules {
    float paved_fade = 3.0f;    // metres of fade beyond a street's full width
    float wide_fade = 14.0f;    // beyond a road of half width over 6 m
    float narrow_fade = 14.0f;  // beyond any other road
    bool dry_only = true;       // ground under water is left alone
    GroundTie tie = GroundTie::BelowStored;
    std::size_t first_column = 0;
    bool skip_tunnels = false;  // segments inside a tunnel grade nothing
};

// Grades the ground toward `roads` (numbered in order for ownership), fills `g`
// with the weights and road-surface marks, and applies the pull to the heights.
void grade_road_ground(worldgen::IslandLayout& layout, RoadGround& g, std::span<const worldgen::Road* const> roads,
                       const GroundRules& rules);

struct MainlandBuild {
    explicit MainlandBuild(worldgen::IslandLayout& l) : layout(l) {}

    worldgen::IslandLayout& layout;
    std::uint32_t seed = 0;
    std::size_t first_town = 0;  // global index of mainland town 0
    std::vector<worldgen::Town> towns;
    std::vector<worldgen::Road> roads;    // in the order made
    std::vector<worldgen::Road> streets;  // town by town
    CoarseGrid grid;
    std::vector<AvoidCircle> circles;
    std::vector<std::array<bool, 4>> exits_used;  // per town, for worlds before exits were remembered afresh
    std::size_t first_lot = 0;
    RoadGround ground;

    bool exits_fresh() const { return layout.gen >= 2; }
    std::int64_t town_ref(std::size_t i) const { return static_cast<std::int64_t>(first_town + i); }
};

// Phases of lay_out_mainland, in the order it runs them.
void place_mainland_towns(MainlandBuild& b);
void flatten_mainland_towns(MainlandBuild& b);
void lay_mainland_roads(MainlandBuild& b);
void place_strait_airport(MainlandBuild& b);
void lay_streets_and_settle(MainlandBuild& b);
void grade_mainland_ground(MainlandBuild& b);
void paint_mainland_ground(MainlandBuild& b);
void lay_out_mainland_lots(MainlandBuild& b);
void level_mainland_lots(MainlandBuild& b);

// True when the ground 40 m beyond an exit is water.
bool water_at(const worldgen::IslandLayout& layout, float x, float z);

}  // namespace mainland
