#pragma once
// The tree planting and the rock scattering: pure plans of the world seed, worked out on
// the jobs module, then spawned in a fixed order on the system's thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "common/common.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "worldgen/layout.h"
#include "worldgen/pristine.h"

namespace props {

enum class TreeRegion : std::uint8_t { Island = 0, North = 1, Woods = 2 };

// One tree the plan grows: where, which mesh, how big and turned.
struct TreePlant {
    std::uint32_t id = 0;
    glm::vec3 at{0.0f};      // (x, ground height, z)
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    std::uint32_t variant = 0;  // index into tree_variants
    float scale = 1.0f;
    float yaw = 0.0f;
    float core = 0.0f;  // the woods' core weight, 0 elsewhere
    std::uint8_t species = 0;
    TreeRegion region = TreeRegion::Island;
    bool along_road = false;  // a woods tree only the road bonus let in
};

// Power-line spans filed in 40 m cells; a tree keeps 6.5 m from every one.
class SpanGrid {
public:
    explicit SpanGrid(const std::vector<std::vector<glm::vec3>>& runs);
    bool near_span(float x, float z, float distance) const;
    std::size_t span_count() const { return spans_.size(); }

private:
    struct Span {
        glm::vec2 a, b;
    };
    std::vector<Span> spans_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> cells_;  // (cell key, span), sorted
};

// What the candidate tests read besides the layout.
struct PlantInputs {
    const worldgen::IslandLayout* layout = nullptr;
    const landmarks::LandmarkSites* sites = nullptr;
    const std::vector<TreeVariant>* variants = nullptr;
    const SpanGrid* spans = nullptr;
    std::optional<glm::vec2> woods_square;  // the campsite
    std::optional<glm::vec2> woods_spot;    // a clear spot in the woods kept free
};

struct TreePlan {
    std::vector<TreePlant> island, north, woods;
    bool woods_ran = false;  // the woods pass ran and wants its far meshes
};

// Every region's trees, in id order; the same on any number of workers (0 reads as 1).
TreePlan plan_trees(const PlantInputs& inputs, std::size_t workers);

// One cell's tree, or none; exposed for the tests of single cells.
std::optional<TreePlant> island_candidate(const PlantInputs& in, std::uint32_t row, std::uint32_t column);
std::optional<TreePlant> north_candidate(const PlantInputs& in, std::uint32_t row, std::uint32_t column);

// The woods' road field: per 6 m cell, the distance to the nearest valley road's edge.
std::vector<float> woods_road_field(const worldgen::IslandLayout& layout);

struct PlantCounts {
    std::uint32_t island = 0, north = 0, woods = 0, old_oaks = 0, along_roads = 0;
};

// Takes the saved removals, spawns the plan's trees (logs for the felled ids) and counts them.
PlantCounts spawn_planted_trees(eng::Commands& commands, const TreePlan& plan, const PropAssets& assets,
                                TreeEdits& edits, eng::Assets<eng::Mesh>& meshes);

// Without a world there is nothing to plant; without landmark sites nothing is kept clear.
// Gives the trunks near `focus` their bodies and takes them from the far ones.
void wake_trunks_near(eng::Commands& commands, glm::vec3 focus,
                      eng::Query<eng::Entity, const TrunkBody&, const eng::Transform&, const eng::Collider*>& trunks);
void wake_near_trunks(eng::Res<eng::Time> time, eng::ResMut<TrunkWake> wake, eng::Commands commands,
                      std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> places,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      eng::Query<eng::Entity, const TrunkBody&, const eng::Transform&, const eng::Collider*> trunks);

// `pristine`: the cells a save's craters changed, as generated; the trees are chosen as if
// undug, so no crater drops a saved felled id, and stand on the ground as it is.
void plant_trees(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::Res<PropAssets> assets,
                 eng::ResMut<TreeEdits> edits, std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes);

// ---- rock ---------------------------------------------------------------------------

struct BoulderPlant {
    glm::vec3 at{0.0f};  // translation, already sunk by a quarter of sy
    glm::vec3 scale{1.0f};
    float yaw = 0.0f;
    std::uint32_t variant = 0;
};

// An ore deposit's cells (x + nx (z + nz y); 17 stone, 18 iron, 19 gold ore, 0 empty),
// where it stands and its structure key.
struct DepositPlant {
    std::vector<std::uint8_t> cells;
    std::int32_t nx = 0, ny = 0, nz = 0;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    std::int32_t structure_key = 0;
};

// The deposits planned on entering play, drained by the voxel module, which builds the bodies.
struct OreDeposits {
    std::vector<DepositPlant> pending;
};

struct RockPlan {
    std::vector<BoulderPlant> boulders;
    std::optional<glm::vec3> large_rock;  // its translation
    std::vector<glm::vec2> deposit_sites;
    std::vector<DepositPlant> deposits;
};

// `hull_ok(variant)` tells whether that shape's convex hull builds; a failing one ends
// its attempt, which still counts.
RockPlan plan_rocks(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites,
                    std::size_t boulder_variants, const std::function<bool(std::uint32_t)>& hull_ok);

// The spawners of entering play run in this set, after the landmarks.
inline constexpr eng::SystemSet PlantSet{"Props planting"};

void place_boulders(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Res<PropAssets> assets, eng::ResMut<OreDeposits> deposits,
                    std::optional<eng::Res<landmarks::LandmarkSites>> sites);

}  // namespace props
