#pragma once
// The north in play: the tunnels' linings, lamps and portals, the road dressing (the gantry,
// snow banks, guard rails and moose signs), the frozen lake and its huts, the ski jump's gate
// and boards and Lagom's giant horse, all built once as play begins; and every frame the
// tunnels' gloom and pooled lights, snowballs and snowmen, saunas and fika, chimney smoke and
// the north's firsts. The generation of the north itself lives in worldgen.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "culture/culture.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "snowman/snowman.h"
#include "solids/solids.h"
#include "worldgen/layout.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"
#include "worldgen/road_cells.h"

namespace north {

using snowman::Snowman;

// A snowball made in the hands or thrown: seconds out of the hands.
struct Snowball {
    float age = 0.0f;
};

// One of the eight pooled lights that follow the player along the nearest tunnel.
struct TunnelLight {
    std::uint32_t slot = 0;
};

// Everything of a region's static scenery: one mesh of all its pieces, one of the tunnels'
// lamps, one collider list.
struct Scenery {
    meshgen::MeshBuilder main;
    meshgen::MeshBuilder lamps;
    std::vector<solids::SolidPiece> solids;
};

// ---- roadside rails --------------------------------------------------------------------

// 0 island, 1 mainland, 2 north, 3 woods; a boundary belongs to the lower one.
std::uint32_t region_of_x(float x);
// Guard rails in 4 m sections on both sides wherever the road runs over a drop, for the
// sections that start in `region`.
void add_roadside_rails(meshgen::MeshBuilder& builder, std::vector<solids::SolidPiece>& solids,
                        const worldgen::IslandLayout& layout, const worldgen::Road& road, std::uint32_t region);

// ---- tunnels -----------------------------------------------------------------------------

// A lamp every 12 m: the sections of a tunnel this long (saturating, NaN none).
std::uint32_t segment_count(float length);
// The sign over the portal at the tunnel's start (`at_start`) or at its end.
std::string portal_text(std::size_t tunnel, bool at_start, float km);
// One tunnel's tube, lamps, panels, colliders and portals.
void add_tunnel(Scenery& scenery, const worldgen::Tunnel& tunnel, std::size_t index);

// ---- road dressing -----------------------------------------------------------------------

// The layout's roads the north dresses, by index: no pavement, a point in 3472 < x <= 5120.
std::vector<std::size_t> north_roads(const worldgen::IslandLayout& layout);
// The widest road margin the north's dressing and ice ask of the layout's road cells.
inline constexpr float kRoadReach = 2.0f;
// Per segment of the road, whether a snow bank runs along it on that side; `cells` are the
// layout's roads, filed with kRoadReach or more.
std::vector<bool> snow_bank_mask(const worldgen::Road& road, float side, const worldgen::IslandLayout& layout,
                                 const worldgen::RoadCells& cells, float offset);
// The bank's inner edge, crest and outer foot at road point `point`.
std::array<glm::vec3, 3> snow_bank_profile(const worldgen::Road& road, std::size_t point, float side, float offset,
                                           const worldgen::IslandLayout& layout, const std::vector<bool>& mask,
                                           std::uint32_t road_index);
// The crest's jitter, 0..1, from the road and the bank point.
float bank_jitter(std::uint32_t road, std::uint32_t k);
// An upright triangle, apex up, its normal along `reference`.
void add_sign_triangle(meshgen::MeshBuilder& builder, glm::vec3 centre, glm::vec3 facing, glm::vec3 right,
                       float size, float offset, glm::vec4 colour, glm::vec3 reference);
// Where along the road moose signs stand (distance, facing sign).
std::vector<std::pair<float, float>> moose_sign_spots(const worldgen::IslandLayout& layout, const worldgen::Road& road);
// The gantry's road point, when the north has a main road and a tunnel.
std::optional<worldgen::RoadPoint> gantry_spot(const worldgen::IslandLayout& layout);
void dress_north_roads(Scenery& scenery, const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells);

// ---- frozen lake -------------------------------------------------------------------------

inline constexpr float kIceLevel = 106.6585f;
inline constexpr float kIceRadiusX = 69.31811f;
inline constexpr float kIceRadiusZ = 190.06578f;
inline constexpr std::size_t kHuts = 5;

// The lake's centre x, on the valley line.
float lake_x(std::uint64_t world_seed);
// Whether the basin at (x, z) carries ice; the same from the layout's road cells.
bool lake_cell(const worldgen::IslandLayout& layout, float x, float z);
bool lake_cell(const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells, float x, float z);
// The ice in the lake's frame (centre at the origin, the ice level at 0): cells only.
meshgen::MeshBuilder build_ice_cells(const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells,
                                     float lake_centre_x);
// Turns every triangle up and every normal to +Y.
void face_up(meshgen::MeshBuilder& ice);
std::vector<std::array<std::uint32_t, 3>> collect_triangles(const std::vector<std::uint32_t>& indices);
// One straight stretch of a crack, in the lake's frame (x, z); drawn only where both ends lie on ice.
struct CrackSegment {
    glm::vec2 from{0.0f}, to{0.0f};
    std::uint32_t crack = 0;
    bool drawn = false;
};
std::vector<CrackSegment> crack_segments(const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells,
                                         float lake_centre_x);
// The cracks, drawn where they lie on ice.
void add_cracks(meshgen::MeshBuilder& ice, const worldgen::IslandLayout& layout, const worldgen::RoadCells& cells,
                float lake_centre_x);
struct HutPlace {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};
std::array<HutPlace, kHuts> hut_places(std::uint64_t world_seed, float lake_centre_x);
meshgen::MeshBuilder build_hut_mesh();
void add_ice_sign(Scenery& scenery, const worldgen::IslandLayout& layout, float lake_centre_x);

// ---- ski jump and horse --------------------------------------------------------------------

// The hill size for a jump that long: 10 round(L / 10) + 20.
std::int32_t hill_size(float jump_length);
std::string banner_line(std::int32_t k);
// 20, 40, ... while below the jump length + 10.
std::vector<float> board_distances(float jump_length);
void add_ski_jump(Scenery& scenery, const worldgen::IslandLayout& layout, const SkiSlope& slope);
const worldgen::Town* first_town_named(const worldgen::IslandLayout& layout, std::string_view name);
// Where the horse stands by its town, and its yaw.
HutPlace horse_place(const worldgen::IslandLayout& layout, const worldgen::Town& town);

// ---- tunnel gloom and lights ---------------------------------------------------------------

inline constexpr std::uint32_t kPooledLights = 8;
inline constexpr std::string_view kTunnelNotice = "You are now inside a mountain. Please don't honk. (Honk.)";

// How dark the sky should be this far inside a tunnel.
float gloom_target(float depth);
// The deepest a point is inside any tunnel, 0 outside.
float deepest(const std::vector<worldgen::Tunnel>& tunnels, glm::vec3 at);
struct GloomMemory {
    bool was_inside = false;
    bool told = false;
};
// Whether this frame shows the notice; remembers the frame's depth.
bool gloom_notice(GloomMemory& memory, float depth);

// Which lamp slots of which tunnel the pool lights, and how bright.
struct LightWindow {
    std::size_t tunnel = 0;
    float fade = 0.0f;
    std::uint32_t count = 0;
    std::int64_t first = 0;
};
LightWindow light_window(const std::vector<worldgen::Tunnel>& tunnels, glm::vec3 player);
// Where the light of that lamp hangs.
glm::vec3 lamp_light_at(const worldgen::Tunnel& tunnel, std::int64_t lamp);

// ---- snowballs, snowmen --------------------------------------------------------------------

// Snow to scoop at the spot: far enough east, snow ground, not in a tunnel.
bool snow_to_scoop(const worldgen::IslandLayout& layout, glm::vec3 at);
std::string_view shout_line(float elapsed);
// Whether a ball out of the hands this long with these pedestrian contacts bursts.
bool snowball_bursts(float age, bool hit_someone);
inline constexpr float kSnowmanStrength = 3.0f;
// The powder's throw for a blow.
glm::vec3 powder_velocity(float strength, glm::vec3 dir);

// ---- sauna and fika ------------------------------------------------------------------------

enum class Treat : std::uint8_t { Sauna, Fika };
inline constexpr std::array<std::string_view, 1> kSaunaNames{"Sauna"};
inline constexpr std::array<std::string_view, 3> kFikaNames{"Fika café", "Bakery (cinnamon buns)", "Coffee (strong)"};
// A sauna or a café is a place to use G at, within its serving reach.
inline constexpr common::UsePlace kTreatUse{10.0f, "sauna and fika"};
inline constexpr std::uint32_t kFirstReached = 1, kFirstFika = 2, kFirstSlope = 8, kFirstSauna = 16;

// A roll in [0, 1) from the play-time counter.
float treat_roll(std::uint32_t v);
struct TreatSale {
    bool paid = false;
    std::vector<std::string> notices;
    std::optional<feedback::Stamp> stamp;
};
// One G at a sauna or café, for the price the vendor asks.
TreatSale buy_treat(Treat treat, culture::PriceAnswer offer, economy::Stats& stats, std::uint32_t& visits);

// ---- chimney smoke and firsts --------------------------------------------------------------

// The next two chimneys of `count` near ones to puff, moving the round-robin index.
std::pair<std::size_t, std::size_t> smoke_pair(std::uint32_t& index, std::size_t count);
float segment_distance_2d(glm::vec2 p, glm::vec2 a, glm::vec2 b);
// Within 30 m of the slope's lower half and 40 m on past the bottom.
bool near_ski_slope(const SkiSlope& slope, glm::vec2 at);
// Counts the time driven near the slope; true once it is past a second.
bool slope_time(float& timer, bool driving_near, float dt);

struct NorthPlugin {
    void build(eng::App& app) const;
};

}  // namespace north
