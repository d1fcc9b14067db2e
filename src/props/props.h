#pragma once
// Props: the shared meshes and materials every prop of the island is drawn with, built
// once at start-up, the components of the props themselves, and the spawners that plant
// the trees and scatter the rock when play begins.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "wind/wind.h"

namespace landmarks {
struct LandmarkSites;
}
namespace worldgen {
struct IslandLayout;
}

namespace props {

// One tree mesh of the catalogue: species 0 to 9, its solid trunk for the collider and
// where the sway begins.
struct TreeVariant {
    eng::Handle<eng::Mesh> mesh;
    float trunk_radius = 0.0f;
    std::uint8_t species = 0;
    float trunk_height = 0.0f;
};

// A rock shape and its vertices, kept for the convex-hull collider.
struct BoulderVariant {
    eng::Handle<eng::Mesh> mesh;
    std::vector<glm::vec3> points;
};

// Inserted once at start-up and never changed; spawners anywhere clone its handles.
struct PropAssets {
    std::vector<TreeVariant> tree_variants;  // by species, then variant; species 8 has six
    std::vector<BoulderVariant> boulder_variants;
    std::vector<eng::Handle<eng::StandardMaterial>> block_materials;
    std::vector<glm::vec3> ramp_hull;
    std::vector<glm::vec3> stunt_ramp_hull;
    eng::Handle<wind::WindMaterial> tree_material;
    eng::Handle<eng::StandardMaterial> prop_material;  // white: vertex colours carry the look
    eng::Handle<eng::Mesh> lamp_pole;
    eng::Handle<eng::Mesh> lamp_head;
    eng::Handle<eng::StandardMaterial> lamp_light_material;
    eng::Handle<eng::Mesh> hydrant;
    eng::Handle<eng::Mesh> traffic_cone;
    eng::Handle<eng::Mesh> bench;
    eng::Handle<eng::Mesh> bin;
    eng::Handle<eng::Mesh> gas_pump;
    eng::Handle<eng::Mesh> mailbox;
    eng::Handle<eng::Mesh> cow;
    eng::Handle<eng::Mesh> moose;
    eng::Handle<eng::Mesh> block;
    eng::Handle<eng::Mesh> ramp;
    eng::Handle<eng::Mesh> stunt_ramp;
    eng::Handle<eng::Mesh> booster_pad;
    eng::Handle<eng::Mesh> trampoline;
    eng::Handle<eng::Mesh> tnt;
    eng::Handle<eng::Mesh> auto_miner;
    eng::Handle<eng::StandardMaterial> glow_material;
};

// One per tree entity. Ids are stable across runs: the save keeps the felled ones.
struct Tree {
    std::uint32_t id = 0;
    float wood = 0.0f;  // punching left before it falls
    float scale = 1.0f;
    std::uint32_t hits = 0;  // wood pieces still in it as a log
    std::uint8_t species = 0;
    bool fallen = false;
};

// The felled trees of this world. Saved ids are only matched against planted ones.
struct TreeEdits {
    std::vector<std::uint32_t> felled;          // written by the save
    std::vector<std::uint32_t> decor_removals;  // other modules' trees (2,000,000 ..) still to go
    std::optional<std::vector<std::uint32_t>> pending;  // read from the save, taken by the planting
};

// A planted tree's trunk while nobody is near it. Only the trunks round the player stand in the
// physics world: tens of thousands of static bodies would cost every step for trees no one touches.
struct TrunkBody {
    eng::Collider collider;
};

// Trunks within the wake radius of the player (the camera when there is none) get their bodies;
// those past the sleep radius lose them. The gap keeps a trunk at the edge from flickering.
inline constexpr float kTrunkWakeRadius = 150.0f;
inline constexpr float kTrunkSleepRadius = 180.0f;
inline constexpr float kTrunkCheckEvery = 0.25f;  // s

struct TrunkWake {
    float timer = 0.0f;  // s to the next check
};

// On every cow; the herd's walking reads and writes it.
struct Cow {
    float wander = 0.0f;   // s to the next change of heading
    float heading = 0.0f;  // the yaw the cow wants to face
    float moo = 0.0f;      // s to the next moo
};

// On a lasting item the player placed: its hotbar kind, 0 Block … 8 Balloon.
struct Placed {
    std::uint8_t kind = 0;
};

// Smashable street furniture; the kind picks its mesh (0 lamp post, 1 hydrant, 2 traffic
// cone, 3 bench, 4 bin, 5 gas pump, 6 mailbox).
struct StreetProp {
    std::uint8_t kind = 0;
};

// Drop me onto the ground below once, then forget me.
struct Settle {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};

// I may have landed inside something: check me once and move me or lose me.
struct Declutter {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};

// ---- mesh pieces ------------------------------------------------------------------------

// A tree's builder and the solid trunk its collider uses.
struct TreeMesh {
    meshgen::MeshBuilder builder;
    float trunk_radius = 0.0f;
    float trunk_height = 0.0f;
};

// Species 0 conifer, 1 broadleaf, 2 birch, 3 palm, 4 dead tree, 5 blossom, 6 olive,
// 7 snowy fir, 8 autumn tree, 9 old giant; the same species and seed give the same tree.
TreeMesh build_tree_mesh(std::uint8_t species, std::uint32_t seed);

// Appends 2n rim points round `centre`: the even ones tips at radius R sitting 0.08 h low,
// the odd ones notches at R (1 - k).
void star_rim_points(std::uint32_t n, float phase, float radius, float inner_fraction, float height,
                     glm::vec3 centre, std::vector<glm::vec3>& out);
// A low star-shaped tent of n drooping points: 4n triangles.
void add_star_layer(meshgen::MeshBuilder& mesh, glm::vec3 centre, float radius, float height, std::uint32_t points,
                    float inner_fraction, float phase, glm::vec4 a, glm::vec4 b);

// Writes the sway weight into every vertex alpha: 0 at or below `rigid_below`, easing to 1
// at the highest vertex (kept at least 0.01 m above it).
void set_sway_weights(meshgen::MeshBuilder& mesh, float rigid_below);

meshgen::MeshBuilder build_cow_mesh();
meshgen::MeshBuilder build_moose_mesh();
meshgen::MeshBuilder build_boulder_mesh(std::uint32_t variant);

// The light stand-ins for far old giants: one crown, four lobes, no sway.
meshgen::MeshBuilder build_big_tree_builder(std::uint32_t variant);
void make_big_tree_meshes(std::uint32_t first, std::uint32_t end, eng::Assets<eng::Mesh>& meshes,
                          std::vector<eng::Handle<eng::Mesh>>& out);

// Plain matte materials, one per 0xRRGGBB code (sRGB), in order.
void make_palette_materials(const std::vector<std::uint32_t>& codes, eng::Assets<eng::StandardMaterial>& materials,
                            std::vector<eng::Handle<eng::StandardMaterial>>& out);
eng::StandardMaterial palette_material(std::uint32_t code);

// Every shared prop mesh and material, built in a fixed order into the stores.
PropAssets make_prop_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials,
                            eng::Assets<wind::WindMaterial>& tree_materials);

void build_prop_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                       eng::ResMut<eng::Assets<wind::WindMaterial>> tree_materials);

// ---- places --------------------------------------------------------------------------

// Where the north's stunt ramp goes, from the seed; none when every candidate is too near
// a road or a town.
std::optional<glm::vec2> north_ramp_spot(const worldgen::IslandLayout& layout);

struct PropsPlugin {
    void build(eng::App& app) const;
};

}  // namespace props
