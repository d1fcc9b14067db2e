#pragma once
// The other realities far below the island: the Backrooms, the Pool Rooms, the Void and the
// synthwave zone, each built once on its first visit, each with a portal home; and what keeps
// them alive (the hum and the light of the level the camera is in, flickering tubes, things
// that bob, prizes to find).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "realities_state/realities_state.h"

namespace voxel {
struct VoxelMaterials;
}
namespace props {
struct PropAssets;
}

namespace realities {

// The box of the level volume holding `p`: 0 the developer room, 1 to 4 the levels; kNoRoom
// outside them.
std::uint8_t room_index_at(glm::vec3 p);

inline constexpr std::uint8_t kLevelCount = 5;

// Where a level's portal home stands and how big it is.
struct PortalPlace {
    glm::vec3 centre{0.0f};
    float scale = 1.0f;
};
inline constexpr std::array<PortalPlace, kLevelCount> kPortals{{
    {{0.0f, -416.4f, -40.0f}, 1.0f},
    {{324.0f, -418.45f, -24.0f}, 0.45f},
    {{-300.0f, -416.4f, -32.0f}, 1.0f},
    {{0.0f, -416.4f, 268.0f}, 1.0f},
    {{0.0f, -416.4f, -432.0f}, 1.0f},
}};

// What the builders draw with; the glitch layer hands in its own meshes and materials.
struct LevelKit {
    eng::Assets<eng::Mesh>& meshes;
    eng::Assets<eng::StandardMaterial>& materials;
    const voxel::VoxelMaterials* voxels = nullptr;  // no signs without them
    const props::PropAssets* props = nullptr;        // no cow without them
    eng::Handle<eng::Mesh> portal_ring;
    eng::Handle<eng::Mesh> portal_disc;
    eng::Handle<eng::StandardMaterial> surface;
    eng::Handle<eng::StandardMaterial> glow;
    eng::Handle<eng::StandardMaterial> portal;
    eng::Handle<eng::StandardMaterial> placeholder;
};

// Builds `level` unless its bit of `built` is set, then sets it; levels 1 to 4 get their
// portal. Level 0 (the developer room, the glitch layer's own) only sets its bit.
void build_level(eng::Commands& commands, LevelKit& kit, std::uint8_t level, std::uint8_t& built);

// A static body of boxes named `name` at `at`, parent of a level's meshes and lights.
eng::Entity spawn_level_root(eng::Commands& commands, std::string_view name, glm::vec3 at,
                             std::vector<eng::ColliderPart> parts);
// One of a level's meshes under its root, casting shadows or not.
void spawn_level_part(eng::Commands& commands, LevelKit& kit, eng::Entity root, const meshgen::MeshBuilder& mesh,
                      const eng::Handle<eng::StandardMaterial>& material, bool shadows);
// Letters of voxels centred on `at`, turned by `yaw`; nothing without the voxel materials.
void spawn_voxel_sign(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const voxel::VoxelMaterials* voxels,
                      std::string_view text, std::uint8_t letter_material, glm::vec3 at, float yaw, float voxel_size,
                      std::uint32_t sign_id);
void spawn_portal(eng::Commands& commands, const LevelKit& kit, PortalPlace place);
// A prize with its warm light, bobbing and turning.
void spawn_prize(eng::Commands& commands, eng::Handle<eng::Mesh> mesh, eng::Handle<eng::StandardMaterial> material,
                 glm::vec3 at, std::string_view label, std::uint64_t amount);

// Lines each way of a glow grid: trunc(half / spacing), saturating, NaN 0.
std::uint32_t glow_grid_half_lines(float half_extent, float spacing);
// A floor grid of glowing lines, 2n + 1 each way, 16 pieces a line; with `fade` they dim
// to black at `half_extent`.
void add_glow_grid(meshgen::MeshBuilder& mesh, float half_extent, float spacing, float line_width, glm::vec3 colour,
                   bool fade);

// A sky box of four banded walls and a ceiling, dotted with glowing cubes.
struct Enclosure {
    float half_width = 0.0f;
    float height_scale = 0.0f;
    std::array<glm::vec3, 5> stops{};  // linear, at 0, 0.04, 0.14, 0.35 and 1
    std::uint32_t cubes = 0;
    std::uint64_t seed = 0;
    float cube_low = 0.0f;    // lowest cube centre on the walls
    float cube_range = 0.0f;  // and how far above that they go
};
meshgen::MeshBuilder build_enclosure(const Enclosure& e);
// The unlit white an enclosure (and the synthwave sun) is drawn in.
eng::StandardMaterial enclosure_look();

// ---- the Backrooms
inline constexpr int kMazeSize = 9;
struct Step {
    bool set = false;
    std::int32_t dr = 0, dc = 0;
};
struct Maze {
    bool between_rows[kMazeSize][kMazeSize];
    bool between_columns[kMazeSize][kMazeSize];
    std::int64_t distance[kMazeSize][kMazeSize];
    Step toward_exit[kMazeSize][kMazeSize];
};
// Whether (r + dr, c + dc) is in the maze with no wall between it and (r, c).
bool passage_open(const Maze& maze, int r, int c, int dr, int dc);
// The carved maze with its loops and its route to the exit; draws from `rng`.
Maze carve_maze(::SplitMix64& rng);
// The cell of the almond water: the dead end (not the exit) with the most row minus column.
std::pair<int, int> prize_cell(const Maze& maze);
void add_backrooms_wall(glm::vec4 skirting, glm::vec4 stripe, meshgen::MeshBuilder& walls,
                        std::vector<eng::ColliderPart>& parts, ::SplitMix64& rng, glm::vec3 centre, float length,
                        bool along_x);
// Stripes on a wall of `length` m: trunc(2L), saturating, none below 1.
std::uint32_t wall_stripes(float length);

// The levels' mesh builders, for their builders and for the pins of their looks.
struct BackroomsMeshes {
    meshgen::MeshBuilder walls, carpet, ceiling, panels, arrows;
    std::vector<eng::ColliderPart> parts;
    std::vector<glm::vec3> flickers;
    std::array<glm::vec3, 3> wet_signs{};
    std::pair<int, int> prize{8, 8};
};
BackroomsMeshes backrooms_meshes();
void build_backrooms(eng::Commands& commands, LevelKit& kit);

// ---- the Pool Rooms
bool in_pool(float x, float z);
struct PoolRoomsMeshes {
    meshgen::MeshBuilder floor, walls, props, panels;
    std::vector<eng::ColliderPart> parts;
};
PoolRoomsMeshes pool_rooms_meshes();
// The noodle lies down across the water, turned half a radian.
glm::quat noodle_turn();
void build_pool_rooms(eng::Commands& commands, LevelKit& kit);

// ---- the Void
struct DriftPiece {
    std::uint8_t shape = 0;  // 0 chunk, 1 road, 2 lamp, 3 block
    glm::vec3 local{0.0f};
    glm::quat turn{1.0f, 0.0f, 0.0f, 0.0f};
    float amplitude = 0.0f, phase = 0.0f;
    glm::vec3 spin{0.0f};
};
std::array<DriftPiece, 8> drift_pieces();
Enclosure void_enclosure();
void build_void(eng::Commands& commands, LevelKit& kit);

// ---- the synthwave zone
// Whether sun strip k (of 64) is drawn.
bool sun_strip_drawn(int k);
Enclosure synthwave_enclosure();
struct SynthwaveMeshes {
    meshgen::MeshBuilder sun, floor, glow, mountains, palms, mixtape;
};
SynthwaveMeshes synthwave_meshes();
void build_synthwave(eng::Commands& commands, LevelKit& kit);

// ---- the live systems
// The hum of each box and outside (index 5), and the image light there.
struct LevelAir {
    float volume = 0.0f, speed = 1.0f, light = 1300.0f;
};
LevelAir level_air(std::uint8_t room);

void track_room(eng::ResMut<Ambience> ambience, eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                eng::Query<eng::Mut<eng::GeneratedEnvironmentMapLight>, eng::With<common::MainCamera>> lights);
void bob_floaties(eng::Res<eng::Time> time, eng::Query<const Floaty&, eng::Mut<eng::Transform>> floaties);
void flicker_lights(eng::Res<eng::Time> time, eng::Res<Ambience> ambience,
                    eng::Query<Flicker&, eng::PointLight*, eng::Visibility*> flickers,
                    eng::Local<std::optional<::SplitMix64>> rng);
void collect_prizes(std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<eng::Entity, const Prize&, const eng::GlobalTransform&> prizes,
                    eng::Query<const eng::GlobalTransform&> placed, eng::MessageWriter<economy::Earn> earnings,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> effects,
                    eng::Commands commands);

struct RealitiesPlugin {
    void build(eng::App& app) const;
};

}  // namespace realities
