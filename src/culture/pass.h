#pragma once
// What the dressing pass shares between its files: the decor meshes, the run's state and
// the spawn helpers. Not part of the module's face.
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/common.h"
#include "culture/culture.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "noise/noise.h"

namespace culture::pass {

// Built once per run and shared by every item that shows them.
struct DecorMeshes {
    eng::Handle<eng::Mesh> torii, stone_lantern, lantern_light, vending_panel, flower_pot, cafe_table, bike_rack,
        tulip_bed, flamingo, barrel, hitching_post, tumbleweed, hydrant, newspaper_box, hot_dog_cart, kicksled,
        dala_horse, beer_bench, geraniums, milk_churn;
    MeshHandles vending, fruit, cacti, snowmen;
    // The far twins of the decor that costs the most triangles (the same builders cut coarse),
    // by the near mesh's id.
    std::unordered_map<eng::AssetId, eng::Handle<eng::Mesh>> far;
};

// Past this a decor item with a far twin is drawn with it.
inline constexpr float kDecorFarFrom = 40.0f;
inline constexpr float kDecorFarMargin = 5.0f;

DecorMeshes build_decor_meshes(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed);

// Accepted spots, in cells of 4 m: "is anything within d?" for d up to 4 m looks at nine.
class SpotGrid {
public:
    void add(glm::vec2 p);
    bool any_within(glm::vec2 p, float d) const;

private:
    static std::int64_t key(std::int64_t cx, std::int64_t cz) { return cx * 0x100000 + cz; }
    std::unordered_map<std::int64_t, std::vector<glm::vec2>> cells_;
};

// The lots of one layout in cells, for the widened plot test.
class LotGrid {
public:
    LotGrid(const worldgen::IslandLayout& layout, float max_widen);
    // On a lot widened by `widen` on every side.
    bool on_lot(glm::vec2 q, float widen) const;

private:
    const worldgen::IslandLayout* layout_;
    float origin_x_ = 0.0f, origin_z_ = 0.0f;
    std::int64_t columns_ = 0, rows_ = 0;
    std::vector<std::vector<std::uint32_t>> cells_;
};

// One run of the pass: the layouts, the assets and everything that lives for the run.
struct Run {
    const worldgen::IslandLayout& world;
    const worldgen::IslandOnly& island;
    const props::PropAssets& assets;
    eng::Assets<eng::Mesh>& meshes;
    eng::Assets<eng::StandardMaterial>& materials;
    eng::Commands& commands;
    landmarks::RoadGrid roads;
    LotGrid world_lots;
    LotGrid island_lots;
    DecorMeshes decor;
    SpotGrid spots;
    std::uint32_t tree_counter = 2'000'000;
    Decorated counts;

    // The layout a town's streets, heights, ground and lots come from.
    const worldgen::IslandLayout& source(std::size_t town) const;
    const LotGrid& lots(std::size_t town) const;
    // Where the spot's surface is: the pavement's top, else the ground.
    float surface_at(std::size_t town, glm::vec2 q) const;
    // The shared refusals of street spots and stands: a road's cell, a lot, a round place or
    // a road within reach, another spot too near.
    bool refused(std::size_t town, glm::vec2 q, float lot_widen, float road_margin, float spot_gap) const;
};

// Every item of the catalogue is one of these.
eng::Entity spawn_decor(Run& run, const eng::Handle<eng::Mesh>& mesh, glm::vec3 at, float yaw, eng::Collider collider,
                        std::string_view name);
void make_breakable(Run& run, eng::Entity e);
eng::Entity spawn_grabbable(Run& run, const eng::Handle<eng::Mesh>& mesh, glm::vec3 at, float yaw,
                            eng::Collider collider, float mass, std::string_view name);
void spawn_culture_tree(Run& run, std::uint8_t kind, glm::vec3 at, SplitMix64& street);
// Gives the entity the far twin of its decor mesh, when that has one.
void add_far_twin(Run& run, eng::Entity e, const eng::Handle<eng::Mesh>& mesh);
// A glowing part that moves with its prop.
void add_lit_part(Run& run, eng::Entity parent, const eng::Handle<eng::Mesh>& mesh);

// The culture's item for a roll at a street spot, with the item's own draws.
void spawn_street_item(Run& run, std::uint8_t culture, glm::vec3 at, float yaw, SplitMix64& street);

// The extras of the second pass.
void add_snack_stands(Run& run, std::size_t town, SplitMix64& extras);
bool add_floating_bridge(Run& run, std::size_t town);

// A part of a compound collider, unturned.
eng::Collider one_part(glm::vec3 at, eng::Collider shape);
inline eng::Collider cuboid_at(glm::vec3 at, glm::vec3 half) {
    return one_part(at, eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z));
}
inline eng::Collider cylinder_at(glm::vec3 at, float half_height, float radius) {
    return one_part(at, eng::Collider::cylinder(radius, 2.0f * half_height));
}

// Sideways of a road direction in the ground plane, unit or zero.
glm::vec2 sideways(glm::vec3 d);

}  // namespace culture::pass
