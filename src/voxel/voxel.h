#pragma once
// Voxel bodies: buildings, signs, props and the chunks broken off them. Each body owns a
// small grid of material bytes, shown as four greedy meshes (plain, two glasses, bright)
// and held by a compound of boxes. Damage carves cells out, throws debris and lets go of
// whatever no longer reaches the ground; the damage of saved structures is remembered.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "props/planting.h"
#include "worldgen/layout.h"

namespace voxel {

// ---- grids -----------------------------------------------------------------------------

// x runs fastest, then z, then y: each layer is contiguous and layer 0 is the bottom.
// Coordinates outside the grid read as empty.
struct VoxelGrid {
    std::vector<std::uint8_t> cells;
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    std::int32_t sz = 0;

    static VoxelGrid sized(std::int32_t sx, std::int32_t sy, std::int32_t sz);
    bool inside(std::int32_t x, std::int32_t y, std::int32_t z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < sx && y < sy && z < sz;
    }
    std::size_t index(std::int32_t x, std::int32_t y, std::int32_t z) const {
        return (std::size_t(y) * std::size_t(sz) + std::size_t(z)) * std::size_t(sx) + std::size_t(x);
    }
    glm::ivec3 coords(std::size_t i) const {
        const std::size_t layer = std::size_t(sx) * std::size_t(sz);
        return {std::int32_t(i % std::size_t(sx)), std::int32_t(i / layer), std::int32_t((i % layer) / std::size_t(sx))};
    }
    std::uint8_t at(std::int32_t x, std::int32_t y, std::int32_t z) const { return inside(x, y, z) ? cells[index(x, y, z)] : 0; }
    std::size_t solid_count() const;
};

// Sets every cell of the inclusive box, clipped to the grid, to `material` (0 empties).
void fill_box(VoxelGrid& grid, std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1, std::int32_t y1,
              std::int32_t z1, std::uint8_t material);
// One window column at (x, z): glass in layers 2..3 (mostly the lighter pane), frame below and above.
void place_window(VoxelGrid& grid, std::uint8_t frame_material, std::int32_t x, std::int32_t z, std::uint64_t& rng);

// A two-layer sign: the letters (3 × 5 pixels each) in front at z 0, the backing plate at z 1.
// Read from the z 0 side the first character stands at the highest x.
VoxelGrid voxel_text_sign(std::string_view text, std::uint8_t letter_material, std::uint8_t backing_material);

// ---- town buildings -------------------------------------------------------------------

// A voxel text sign with where it hangs: x across the front from the middle, y its bottom
// above the base point, z (negative) how far it stands out in tenths of a metre.
struct SignPiece {
    VoxelGrid grid;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint8_t flag = 0;
};

// One lot's building at 1 m a cell: x along the street, z 0 the front wall, layer 0 the
// foundation; its signs at 0.4 m a cell.
struct BuildingBlueprint {
    VoxelGrid grid;
    std::vector<SignPiece> pieces;
    std::string name;
};

// The walls of the box 0..x1 × 0..z1 over layers y0..y1: front, back, left, right.
void four_walls(VoxelGrid& grid, std::int32_t x1, std::int32_t z1, std::int32_t y0, std::int32_t y1,
                std::uint8_t material);
// Empties a doorway in the front wall: `width` cells from x, layers 1..height.
void cut_door(VoxelGrid& grid, std::int32_t x, std::int32_t width, std::int32_t height);
// Windows between piers on the four walls (corners untouched); a storey line every
// `storey_period` layers takes the band when `band` is set.
void add_windows(VoxelGrid& grid, SplitMix64& rng, std::int32_t y_first, std::int32_t y_last,
                 std::int32_t storey_period, std::int32_t window_period, std::uint8_t wall_material, bool band,
                 std::uint8_t band_material);

// The same lot, culture and state always give the same building: saved damage and the
// renovation address its cells by index.
BuildingBlueprint plan_lot_building(const worldgen::Lot& lot, std::uint8_t culture, SplitMix64& rng);
// The culture's own building for the lot, or none without a draw.
std::optional<BuildingBlueprint> culture_building(const worldgen::Lot& lot, std::uint8_t culture, SplitMix64& rng);
// A gabled cottage under snow; sizes already clamped to 5..40.
VoxelGrid build_cottage(std::int32_t width, std::int32_t depth, SplitMix64& rng, std::uint8_t wall, bool shop);
// A two-storey timber-framed house; sizes already clamped to 5..40.
VoxelGrid build_timber_house(std::int32_t width, std::int32_t depth, SplitMix64& rng, bool shop);
// The generator state of lot `index` of the world `world_seed`.
SplitMix64 lot_stream(std::uint64_t index, std::uint64_t world_seed);
// The lot's town culture: 0 for a town index outside the list.
std::uint8_t lot_culture(const worldgen::IslandLayout& layout, const worldgen::Lot& lot);

// ---- the palette -----------------------------------------------------------------------

inline constexpr std::uint8_t kMaterials = 44;
inline constexpr std::uint8_t kDarkGlass = 13;
inline constexpr std::uint8_t kLightGlass = 14;
inline constexpr std::uint8_t kGasTank = 38;

enum class Group : std::uint8_t { Main = 0, Glass = 1, NightGlass = 2, Bright = 3 };

inline bool is_glass(std::uint8_t m) { return m == kDarkGlass || m == kLightGlass; }
Group group_of(std::uint8_t material);
// The damage that breaks a cell; 20 for any number outside the palette.
float material_strength(std::uint8_t material);
// Linear, alpha 1; magenta for anything outside the palette.
glm::vec4 palette_colour(std::uint8_t material);

// ---- shared render assets ------------------------------------------------------------

// Made at start-up. `palette` holds one material per byte (debris and rubble); the four
// body meshes draw with base, glass (13), night glass (14, glowing after dusk) and bright.
struct VoxelMaterials {
    std::vector<eng::Handle<eng::StandardMaterial>> palette;
    eng::Handle<eng::StandardMaterial> base;
    eng::Handle<eng::StandardMaterial> glass;
    eng::Handle<eng::StandardMaterial> night_glass;
    eng::Handle<eng::StandardMaterial> bright;
    eng::Handle<eng::Mesh> cube;

    const eng::Handle<eng::StandardMaterial>& of(Group g) const;
};

// Appends one debris material per number first..end - 1.
void build_palette_materials(eng::Assets<eng::StandardMaterial>& store, std::uint8_t first, std::uint8_t end,
                             std::vector<eng::Handle<eng::StandardMaterial>>& out);
VoxelMaterials make_voxel_materials(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);
void load_voxel_assets(eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                       eng::Commands commands);

// ---- bodies --------------------------------------------------------------------------

struct VoxelBody {
    VoxelGrid grid;
    std::vector<std::uint32_t> removed;  // since the grid was generated, in order
    std::string name;
    std::unordered_map<std::uint64_t, float> damage;  // punch damage of cells not broken yet
    std::array<std::optional<eng::Entity>, 4> meshes;  // children per group
    std::int32_t structure_id = -1;                   // -1: never saved
    float voxel_size = 1.0f;
    glm::vec3 offset{0.0f};  // local position of cell corner (0, 0, 0)
    float impact_cooldown = 0.5f;
    bool anchored = false;  // stands fixed; layer 0 is its foundation
    bool dirty = true;      // the meshes lag behind the grid
    std::uint8_t kind = 0;  // 0 town building or sign, 1 event object, 2 prop, 3 other reality
};

// A town building proper: anchored, of kind 0, and not one of the signs on their walls.
inline bool regular_building(const VoxelBody& body) { return body.anchored && body.kind == 0 && body.name != "Sign"; }

// The lot a town building stands on.
struct BuildingLot {
    std::uint64_t lot = 0;
};

// The building cells that hold a sign up.
struct SignOf {
    std::vector<std::uint64_t> support;
    eng::Entity building;
    std::uint64_t support_total = 0;
};

using BodyMeshes = std::array<meshgen::MeshBuilder, 4>;

// Greedy quads per group (M, G13, G14, B): faces toward empty space and from solid onto glass.
BodyMeshes mesh_voxel_body(const VoxelGrid& grid, float voxel_size, glm::vec3 offset);
// A run of solid cells from (x, y, z), lx × ly × lz cells.
struct CellBox {
    std::int32_t x = 0, y = 0, z = 0;
    std::int32_t lx = 0, ly = 0, lz = 0;
};
// Solid cells merged greedily into boxes: grown along x, then z, then y, in scan order.
std::vector<CellBox> collider_boxes(const VoxelGrid& grid);
// The boxes as one compound; none without a solid cell.
std::optional<eng::Collider> body_collider(const VoxelGrid& grid, float voxel_size, glm::vec3 offset);

// What the town build may have made ahead, so the spawn need not make it again.
struct Prebuilt {
    BodyMeshes meshes;
    std::optional<eng::Collider> collider;
};

// None (and nothing spawned) when the grid has no solid cell.
std::optional<eng::Entity> spawn_voxel_body(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                                            const VoxelMaterials& materials, VoxelGrid grid, float voxel_size,
                                            glm::vec3 offset, const eng::Transform& transform, std::uint8_t kind,
                                            bool anchored, std::int32_t structure_id, std::string name,
                                            glm::vec3 velocity, std::vector<std::uint32_t> removed,
                                            std::optional<Prebuilt> prebuilt = std::nullopt);
// Brings the four mesh children in line with the grid and clears `dirty`.
void refresh_body_meshes(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const VoxelMaterials& materials,
                         eng::Entity body_entity, VoxelBody& body);
void refresh_body_meshes(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const VoxelMaterials& materials,
                         eng::Entity body_entity, VoxelBody& body, BodyMeshes built);

// ---- damage --------------------------------------------------------------------------

struct RemovedVoxel {
    std::int32_t x = 0, y = 0, z = 0;
    std::uint8_t material = 0;
};

// The removed cells of every damaged saved structure; `pending` is what a save brought in,
// for the town build to put back.
struct StructureEdits {
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> structures;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> pending;
    bool design_changed = false;
};

// Debris and rubble, oldest first.
struct DebrisQueue {
    std::deque<eng::Entity> entities;
};

struct CrumbleEntry {
    eng::Entity body;
    std::int32_t x = 0, y = 0, z = 0;
    float due = 0.0f;  // game seconds
    float strength = 0.0f;
};
// Cells beside a gash that give way a moment later.
struct Crumble {
    std::vector<CrumbleEntry> entries;
};

struct Blast {
    glm::vec3 at{0.0f};
    float radius = 0.0f;
};
// Gas tanks waiting to go off: any system that breaks cells may add to it, from any
// worker, so it keeps its own lock and is shared read-only.
class PendingBlasts {
public:
    // False, dropping it, once eight are waiting.
    bool push(Blast blast) const;
    std::vector<Blast> take() const;

private:
    // Behind a pointer so the resource can move into the world.
    struct Shared {
        std::mutex mutex;
        std::vector<Blast> blasts;
    };
    std::unique_ptr<Shared> shared_ = std::make_unique<Shared>();
};

inline constexpr std::size_t kMaxDebris = 260;
inline constexpr std::size_t kMaxPendingBlasts = 8;
inline constexpr float kGasTankRadius = 7.0f;

// Everything a removal touches beyond the body itself.
struct DamageContext {
    eng::Commands& commands;
    eng::Assets<eng::Mesh>& meshes;
    const VoxelMaterials& materials;
    DebrisQueue& debris;
    StructureEdits& edits;
    const PendingBlasts& blasts;
    eng::MessageWriter<common::SpawnFx>& fx;
    eng::MessageWriter<common::GameEvent>& events;
    eng::MessageWriter<common::PlaySfx>& sounds;
};

// Empties the cells within reach of the segment a–b (body frame); the reach depends on the
// material, the outer band goes by chance, and a foundation needs strength 1.5.
std::vector<RemovedVoxel> carve_segment(VoxelBody& body, glm::vec3 a, glm::vec3 b, float radius, float strength,
                                        std::uint64_t& rng);
// Debris for the first 18 cells that are not glass, dust, glass and sound, then the split.
void crumble_into_debris(DamageContext& ctx, eng::Entity entity, VoxelBody& body, const eng::GlobalTransform& world,
                         std::vector<RemovedVoxel> removed, glm::vec3 velocity, std::uint64_t& rng);
// Lets go of what the emptied cells cut off, records the damage and rebuilds the collider.
void remove_and_split(DamageContext& ctx, eng::Entity entity, VoxelBody& body, const eng::GlobalTransform& world,
                      glm::vec3 velocity, glm::vec3 impact_position, const glm::ivec3* cells, std::size_t count);
// Refused once eight are waiting.
void queue_gas_tank_blast(const PendingBlasts& blasts, glm::vec3 position);
void drain_debris_queue(eng::ResMut<DebrisQueue> queue, eng::Commands commands);

// ---- the town build ---------------------------------------------------------------------

// The tops of the north's chimneys, for their smoke.
struct Chimneys {
    std::vector<glm::vec3> points;
};

// One structure of the town build ready to spawn: its cells as they stand after the saved
// damage, and the mesh and collider made ahead on a worker.
struct PlannedBody {
    VoxelGrid grid;
    std::vector<std::uint32_t> removed;
    bool keeps_edit = false;  // its saved damage goes back into `structures`
    eng::Transform transform;
    glm::vec3 offset{0.0f};
    float voxel_size = 1.0f;
    std::string name;
    std::optional<Prebuilt> prebuilt;
    glm::vec2 hang{0.0f};                // signs: across the front from the middle, up from the base
    std::vector<std::uint64_t> anchors;  // signs: the building cells that hold it up
};

struct PlannedLot {
    std::uint64_t lot = 0;
    std::uint8_t culture = 0;
    worldgen::BuildingKind kind = worldgen::BuildingKind::Tower;
    std::uint32_t key = 0;  // the building's; its signs take the next ones
    bool shop_redesigned = false;
    PlannedBody building;
    std::vector<PlannedBody> signs;
    std::vector<glm::vec3> chimneys;
};

// The phases of the town build, each on up to `workers` threads, one lot a task.
std::vector<PlannedLot> plan_town_lots(const worldgen::IslandLayout& layout, std::size_t workers);
// Keys in lot order, then the saved damage (taken out of `edits`) put back per lot; the
// count of shops whose damage was dropped for their new design.
std::size_t replay_saved_damage(std::vector<PlannedLot>& lots, const StructureEdits& saved, std::size_t workers);
void prebuild_town_meshes(std::vector<PlannedLot>& lots, std::size_t workers);
void prebuild_town_colliders(std::vector<PlannedLot>& lots, std::size_t workers);
// On this thread, in lot order: the bodies, their lot and sign links, the kept edits.
void spawn_town_lots(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const VoxelMaterials& materials,
                     std::vector<PlannedLot>& lots, StructureEdits& edits);
// Run on entering play: every lot of the layout, with `Chimneys` and the log of what stands.
void build_towns(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 eng::Res<VoxelMaterials> materials, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<StructureEdits> edits);
// The ore deposits the props planned: anchored bodies of kind 2 under their own keys.
void spawn_ore_deposits(eng::Commands commands, eng::ResMut<props::OreDeposits> deposits,
                        eng::Res<VoxelMaterials> materials, eng::ResMut<eng::Assets<eng::Mesh>> meshes);
// A shop of the older design keeps its saved damage when the designs changed.
bool has_previous_shop_design(const VoxelGrid& grid);

// ---- random draws --------------------------------------------------------------------

std::uint64_t next_draw(std::uint64_t& state);
// Top 24 bits over 2^24: [0, 1).
float unit_draw(std::uint64_t& state);
// The generator seed of a system run: t × scale saturated into 64 bits, xor the system's own bits.
std::uint64_t clock_seed(float elapsed, float scale, std::uint64_t salt);

// ---- standing sites -------------------------------------------------------------------

// A place in front of a building with a roof layer at layer 6 (a gas station's canopy):
// `width` and `depth` are the building's whole metres across and along its frame.
struct StandingSite {
    std::optional<eng::Entity> body;
    std::int32_t width = 0;
    std::int32_t depth = 0;
    glm::vec3 front{0.0f};
};

// The roof cell (column, layer 6, row) is solid; false outside the grid or below 7 layers.
bool roof_cell_solid(const VoxelGrid& grid, std::int32_t column, std::int32_t row);
// The middle of the roof still stands: column width / 2, row (depth − 6) / 2.
bool site_stands(const VoxelGrid& grid, std::int32_t width, std::int32_t depth);

// The front of the standing site nearest to `point` (3D; the earlier site on ties), none when
// no site stands. `sites` holds records with `body`, `width`, `depth` and `front` (as
// `StandingSite`); `body_of(entity)` answers the building's `VoxelBody` or null when it is gone.
template <typename Sites, typename BodyOf>
std::optional<glm::vec3> nearest_standing_site(const Sites& sites, BodyOf&& body_of, glm::vec3 point) {
    std::optional<glm::vec3> best;
    float best_distance = 0.0f;
    for (const auto& site : sites) {
        if (!site.body) continue;
        const VoxelBody* body = body_of(*site.body);
        if (!body || !site_stands(body->grid, site.width, site.depth)) continue;
        const glm::vec3 d = site.front - point;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!best || distance < best_distance) {
            best = site.front;
            best_distance = distance;
        }
    }
    return best;
}

// ---- play ----------------------------------------------------------------------------

// The night glow of the lighter panes for the day fraction `a` (0 by day, 1 at night).
float night_factor(float a);

struct VoxelPlugin {
    void build(eng::App& app) const;
};

}  // namespace voxel
