#pragma once
// Tree fires: the shared fire state that other modules ask for fires through, the components
// on burning and burned trees, the fire department's trucks and the lights that follow the
// nearest fires.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "planted/planted.h"
#include "wind/wind.h"

namespace worldgen {
struct Road;
}

namespace fires {

// Tree materials, so that catching fire or charring is a change of handle.
struct FireMaterials {
    eng::Handle<wind::WindMaterial> burning_material;
    eng::Handle<wind::WindMaterial> charred_material;
};

// A 16 m cell of the tree grid: (x cell, z cell).
using Cell = std::pair<std::int32_t, std::int32_t>;
struct CellHash {
    std::size_t operator()(const Cell& c) const {
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.first)) << 32) |
                                          static_cast<std::uint32_t>(c.second));
    }
};
using TreeGrid = std::unordered_map<Cell, std::vector<eng::Entity>, CellHash>;

inline constexpr float kCellSize = 16.0f;

// Not saved.
struct Fires {
    // Points anyone may append to ask for a fire there; taken and emptied every frame.
    std::vector<glm::vec3> ignite_at;
    std::optional<glm::vec3> started_at;
    // Where the fire now burning started: kept while any tree burns (the glider's updraft reads
    // it), cleared when the last goes out.
    std::optional<glm::vec3> fire_point;
    // The trees `ignite_trees` set alight since the last count, and where the first stood: when
    // nothing from before burns on, they are a fire of their own and its point is theirs.
    std::vector<eng::Entity> lit;
    std::optional<glm::vec3> lit_at;
    std::optional<FireMaterials> materials;
    // The trees standing in each cell.
    TreeGrid tree_grid;
    std::size_t grid_trees = 0;  // the trees the grid was made from
    std::uint64_t burning = 0;  // trees still burning at the last count
    float burn_time = 0.0f;
    float wildfire_cooldown = 0.0f;
    float dispatch_timer = 3.0f;
    bool hint_shown = false;
    bool player_on_duty = false;
};

// On a burning tree.
struct Burning {
    float intensity = 0.3f;
    float fuel = 0.0f;  // s of burning left
    float spread_timer = 0.0f;
    float fx_timer = 0.0f;
    float since_water = 99.0f;
};

// On a tree that burned down: it never burns again.
struct Charred {};

// One of the four lights that follow the nearest fires.
struct FireLight {
    std::size_t index = 0;
};

using FireCrew = planted::FireCrew;

inline constexpr std::string_view kHint =
    "Fire! It spreads from tree to tree. Rain helps. So does the fire department, or a fire truck of your own "
    "(hold the right mouse button).";
inline constexpr std::string_view kTruckComing = "The fire department is on its way. ETA: eventually.";

// The cell of a point; the conversion saturates and NaN goes to 0.
Cell cell_of(float x, float z);
// The trees listed in the cells within `radius` of (x, z), appended to `out`; no distance test.
void trees_near(const TreeGrid& grid, float x, float z, float radius, std::vector<eng::Entity>& out);
std::vector<eng::Entity> trees_near(const TreeGrid& grid, float x, float z, float radius);

float ignition_flammability(std::uint8_t kind);
float spread_flammability(std::uint8_t kind);
// The fuel a fresh fire gets: (20 + 12 u) s scaled by the tree's size.
float fuel_for(float size, float u);
// The flicker of fire light `i` at time t (seconds, f64): 0.75 to 1.
float flicker(std::size_t i, double t);

// What the fire department needs to know of a burning tree and a crew.
std::optional<glm::vec3> nearest_uncovered_fire(const std::vector<glm::vec3>& fires, const std::vector<glm::vec3>& crews,
                                                glm::vec3 player);
struct RoadSpot {
    std::size_t road = 0;
    float along = 0.0f;
};
std::optional<RoadSpot> nearest_long_road(const std::vector<worldgen::Road>& roads, glm::vec3 point);
// Where a truck starts on a road for a fire at distance `fire_s`: 220 m off, driving towards it.
struct TruckStart {
    float s = 0.0f;
    float dir = 1.0f;
};
TruckStart truck_start(float fire_s, float length);
// The free distance ahead along `dir`, up to `max`; hits on what `see_through` lets pass, and
// on surfaces that face up, do not count.
float probe_ahead(const eng::PhysicsWorld& physics, glm::vec3 origin, glm::vec3 dir, float max, eng::Entity truck,
                  const std::function<bool(eng::Entity)>& see_through);
// How much the player's jet weakens a fire at `tree` (its translation): whether it reaches.
bool jet_reaches(glm::vec3 origin, glm::vec3 dir, glm::vec3 tree);

struct FiresPlugin {
    void build(eng::App& app) const;
};

}  // namespace fires
