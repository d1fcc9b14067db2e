#pragma once
// Props: the shared meshes and materials every prop of the island is drawn with, built
// once at start-up, the components of the props themselves, and the spawners that plant
// the trees and scatter the rock when play begins.
#include <cstdint>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "wind/wind.h"

namespace economy {
struct Stats;
}
namespace landmarks {
struct LandmarkSites;
}
namespace worldgen {
struct IslandLayout;
struct Lot;
}

namespace props {

// One tree mesh of the catalogue: species 0 to 9, its solid trunk for the collider and
// where the sway begins.
struct TreeVariant {
    eng::Handle<eng::Mesh> mesh;
    float trunk_radius = 0.0f;
    std::uint8_t species = 0;
    float trunk_height = 0.0f;
    eng::Handle<eng::Mesh> far_mesh;  // the same tree cut coarse, shared by every far one
};

// The far mesh of a tree of this variant (its own mesh where the variant has none), and
// the distance it takes over from.
eng::FarMesh tree_far_mesh(const TreeVariant& variant);

// A rock shape and its vertices, kept for the convex-hull collider, and the same rock cut coarse.
struct BoulderVariant {
    eng::Handle<eng::Mesh> mesh;
    std::vector<glm::vec3> points;
    eng::Handle<eng::Mesh> far_mesh;
};

// Past this a boulder is drawn with its variant's far mesh.
constexpr float kBoulderFarFrom = 150.0f;
constexpr float kBoulderFarMargin = 10.0f;

// Inserted once at start-up and never changed; spawners anywhere clone its handles.
struct PropAssets {
    std::vector<TreeVariant> tree_variants;  // by species, then variant; species 8 has six
    std::vector<BoulderVariant> boulder_variants;
    std::vector<eng::Handle<eng::StandardMaterial>> block_materials;
    std::vector<glm::vec3> ramp_hull;
    std::vector<glm::vec3> stunt_ramp_hull;
    // The hulls of the two point lists, built once: every placed ramp would build its own.
    std::optional<eng::Collider> ramp_collider;
    std::optional<eng::Collider> stunt_ramp_collider;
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
    eng::Handle<eng::Mesh> far_cow, far_moose;  // the same beasts cut coarse, for the far herds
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
    // The trunk's cylinder in the tree's own frame, standing on its origin: what a later
    // placement keeps clear of, whether the body is in the physics world or not.
    float radius = 0.0f;
    float height = 0.0f;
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

// What the player can place; the number is the hotbar slot's and the save's.
enum class ItemKind : std::uint8_t {
    Block = 0,
    Ramp = 1,
    BoosterPad = 2,
    Trampoline = 3,
    Tnt = 4,
    FuelPump = 5,
    Cow = 6,
    AutoMiner = 7,
    Balloon = 8,
};
constexpr bool known_kind(ItemKind k) { return static_cast<std::uint8_t>(k) <= 8; }

// "Block", "Ramp" … "Balloon".
std::string_view item_display_name(ItemKind kind);

// On a lasting item the player placed: the asked-for point and kind of its list entry.
struct Placed {
    ItemKind kind = ItemKind::Block;
    glm::vec3 pos{0.0f};
};

// One lasting placement, kept for the save: the asked-for point, not where the body sits.
struct PlacedEntry {
    glm::vec3 pos{0.0f};
    ItemKind kind = ItemKind::Block;
    float yaw = 0.0f;
};

// Every lasting item placed this run, the save's replays included, in placing order.
struct PlacedItems {
    std::vector<PlacedEntry> items;
    std::uint32_t miners = 0;  // auto-miners placed since the start; they are numbered by it
};

// An auto-miner; the industry's work advances its timer and flag.
struct AutoMiner {
    std::uint32_t number = 0;
    float timer = 0.0f;
    bool flag = false;
};

// Smashable street furniture; the kind picks its mesh (0 lamp post, 1 hydrant, 2 traffic
// cone, 3 bench, 4 bin, 5 gas pump, 6 mailbox).
struct StreetProp {
    std::uint8_t kind = 0;
};

enum class StreetKind : std::uint8_t { Lamp = 0, Hydrant = 1, Cone = 2, Bench = 3, Bin = 4, GasPump = 5, Mailbox = 6 };

// Every bench is a place to use G at: within the park's reach to sit down.
inline constexpr common::UsePlace kBenchUse{2.4f, "bench"};

// On every gas pump, the placed fuel pump among them.
struct FuelPump {};

// A lit charge: seconds before it goes off.
struct Tnt {
    float fuse = 3.2f;
};

// A booster pad (kind 2) or trampoline (kind 3) and the bodies it launched in the last second.
struct Pad {
    std::vector<std::pair<eng::Entity, float>> riders;  // seconds before each may go again
    glm::vec3 dir{0.0f, 0.0f, -1.0f};
    std::uint8_t kind = 2;
};

// In flight after a punch or a hit, until it comes to rest.
struct Launched {
    std::string_view name;
    glm::vec3 origin{0.0f};
    float age = 0.0f;
};

// A bin or mailbox that has already thrown its contents about.
struct Spilled {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};

// A frightened cow, running along `away` (x and z) until the fright wears off.
struct Spooked {
    glm::vec3 away{0.0f};
    float remaining = 0.0f;
};

// A struck tree's shudder about the rotation it stood at.
struct Wobble {
    glm::quat base{1.0f, 0.0f, 0.0f, 0.0f};
    float remaining = 0.0f;
};

// The water column over a burst hydrant.
struct Fountain {
    std::vector<eng::Entity> lifted;  // each rewarded once
    float remaining = 12.0f;
};

// The body of standing street furniture while nobody is near it: thousands of lamps along the
// roads would cost every physics step, as the trunks would.
struct StreetBody {
    eng::Collider collider;
    eng::RigidBody kind = eng::RigidBody::Static;
};

inline constexpr float kStreetWakeRadius = 150.0f;
inline constexpr float kStreetSleepRadius = 180.0f;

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
// 7 snowy fir, 8 autumn tree, 9 old giant; the same species and seed give the same tree,
// cut coarser for the far view at Detail::Far.
TreeMesh build_tree_mesh(std::uint8_t species, std::uint32_t seed, meshgen::Detail detail = meshgen::Detail::Near);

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

meshgen::MeshBuilder build_cow_mesh(meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder build_moose_mesh(meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder build_boulder_mesh(std::uint32_t variant, meshgen::Detail detail = meshgen::Detail::Near);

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

// ---- cows ------------------------------------------------------------------------------

// A cow at `at` turned by `yaw`; the caller may add its own components to the entity at once.
eng::EntityCommands spawn_cow(eng::Commands& commands, const PropAssets& assets, glm::vec3 at, float yaw);

// A cow's start values: the moo countdown staggered by its x so neighbours do not moo together.
Cow new_cow(glm::vec3 at, float yaw);

// One herd member the seed puts down.
struct HerdSpot {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    bool moose = false;
};
}  // namespace props
namespace worldgen {
// Makes a cow just spawned by `props::spawn_cow` a moose: bigger, heavier, named so.
void spawn_moose(eng::Commands& commands, const props::PropAssets& assets, eng::Entity cow);
}  // namespace worldgen
namespace props {

// The north, where cows come out as moose.
bool moose_country(float x);
std::vector<HerdSpot> plan_herds(const worldgen::IslandLayout& layout);

// What a calm or spooked cow does in one frame, without the world: its countdowns, heading,
// wanted velocity and spin. `draw` gives the frame's next unit draw.
struct CowStep {
    glm::vec3 velocity{0.0f};
    glm::vec3 spin{0.0f};
    bool mooed = false;
    float moo_pitch = 1.0f;
    bool calm_again = false;  // the fright ran out this frame
};
CowStep step_cow(Cow& cow, Spooked* spooked, std::uint64_t entity_bits, const glm::quat& rotation, glm::vec3 velocity,
                 glm::vec3 spin, float dt, SplitMix64& draws);
// `error` wrapped into [-pi, pi] by whole turns; NaN stays NaN.
float wrap_angle(float error);

// ---- street furniture -------------------------------------------------------------------

// One piece of furniture along the roads or at a gas station.
struct StreetSpot {
    StreetKind kind = StreetKind::Lamp;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};
std::vector<StreetSpot> plan_street_props(const worldgen::IslandLayout& layout);
// The three pumps of a gas-station lot standing on `base_height`.
std::array<glm::vec3, 3> pump_spots(const worldgen::Lot& lot, float base_height);

eng::EntityCommands spawn_street_prop(eng::Commands& commands, const PropAssets& assets, StreetKind kind,
                                      glm::vec3 at, float yaw);
void spawn_street_lamp(eng::Commands& commands, const PropAssets& assets, glm::vec3 at, float yaw);

// The upright cylinder round the collider of a piece of `kind`, standing on its origin: what a
// later placement keeps clear of, so a bench reaches a little beyond its corners.
struct StreetRound {
    float radius = 0.0f;
    float height = 0.0f;
};
StreetRound street_round(StreetKind kind);

// How dark the lamps see it at time of day `a` (0 midnight, 0.5 noon): 0 by day, 1 at night.
float lamp_darkness(float a);

// ---- upkeep -----------------------------------------------------------------------------

// What the declutter pass knows of one entity that met the prop under test.
struct DeclutterNeighbour {
    eng::Entity entity;
    bool alive = true;
    bool ground = false;  // the terrain's or a road's own collider
    std::optional<eng::RigidBody> body;
    bool decluttering = false;  // carries `Declutter` itself
};
// Whether `prop` came down inside `h`; the pass takes the first neighbour that answers yes.
bool declutter_next(const DeclutterNeighbour& h, const std::vector<eng::Entity>& removed, eng::Entity prop);

// ---- play -------------------------------------------------------------------------------

// Fells and throws a tree along `dir` (horizontal part) with `strength`.
void launch_prop(eng::Commands& commands, eng::Entity e, Tree& tree, const eng::GlobalTransform& at, glm::vec3 dir,
                 float strength);

// A booster pad's push along its direction: at most 70 m/s along it, 22 m/s more when slower.
glm::vec3 boost(glm::vec3 velocity, glm::vec3 dir);
// A trampoline's bounce: up at 15 m/s at least, a little more than it came down.
glm::vec3 bounce(glm::vec3 velocity);

// The scale a burning charge swells to with `fuse` seconds left.
float fuse_pulse(float fuse);

// ---- places --------------------------------------------------------------------------

// Where the north's stunt ramp goes, from the seed; none when every candidate is too near
// a road or a town.
std::optional<glm::vec2> north_ramp_spot(const worldgen::IslandLayout& layout);

// ---- placed items -----------------------------------------------------------------------

// Builds the item of `kind` at `pos` turned by `yaw` and records nothing; none for a balloon,
// which is not the props' to build.
std::optional<eng::Entity> spawn_placed_item(eng::Commands& commands, const PropAssets& assets, ItemKind kind,
                                             glm::vec3 pos, float yaw);
// Which of the six block materials a block at (x, z) gets.
std::size_t block_material_index(float x, float z);

// The first list entry of `placed`'s kind within 0.05 m of its point.
std::optional<std::size_t> find_placed_entry(const std::vector<PlacedEntry>& items, const Placed& placed);

// Credits what a picked-up item gives back and returns the text that says so ("+3 Wood").
std::string refund_placed_item(ItemKind kind, economy::Stats& stats);

// The big ramp at `pos`; nothing when its hull cannot be built.
void spawn_stunt_ramp(eng::Commands& commands, const PropAssets& assets, glm::vec3 pos, float yaw);

struct PropsPlugin {
    void build(eng::App& app) const;
};

}  // namespace props
