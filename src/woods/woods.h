#pragma once
// The autumn woods in play: the tunnel's gantry, the rails and the Old Woods' wolf warnings, the
// gingerbread house, and the forest dressing (toadstools, ferns, leaf piles, fallen leaves,
// boulders, boughs over the road, moss and roots), all built once as play begins. The woods'
// valley, towns and roads are generated in worldgen.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "props/props.h"
#include "solids/solids.h"
#include "worldgen/layout.h"
#include "worldgen/woods.h"

namespace woods {

// ---- components ------------------------------------------------------------------------

// The one Very Big Cuckoo Clock.
struct CuckooClock {};

// A moving part of the clock, a child of it.
struct ClockPart {
    enum class Kind : std::uint32_t { HourHand = 0, MinuteHand = 1, Pendulum = 2, Cuckoo = 3 };
    Kind kind = Kind::HourHand;
    glm::vec3 rest{0.0f};  // the bird's resting place in the clock's frame; unused by the others
};

struct Wolf {
    glm::vec2 home{0.0f};
    std::uint64_t line = 0;
    float heading = 0.0f;
    float timer = 0.0f;
    bool fallen = false;
};

struct Snackbar {};

// A kickable pile: seconds until a kicked one is back, 0 while it stands.
struct LeafPile {
    float cooldown = 0.0f;
};

struct Gingerbread {};

// The vendors' places to use G at, within each one's reach: the gingerbread house, the snack
// bar, and the named shops of the woods' towns.
inline constexpr std::string_view kVendorTaker = "woods vendor";
inline constexpr common::UsePlace kGingerbreadUse{7.0f, kVendorTaker}, kSnackbarUse{8.0f, kVendorTaker},
    kShopUse{10.0f, kVendorTaker};
inline constexpr std::array<std::string_view, 3> kShopNames{"Kurhaus (spa)", "Bakery (pretzels)", "Cuckoo clocks"};

// The woods' firsts, kept in `economy::Stats::woods`.
inline constexpr std::uint32_t kFirstDeepWoods = 1;
inline constexpr std::uint32_t kFirstBrezel = 2;
inline constexpr std::uint32_t kFirstFrikandel = 4;
inline constexpr std::uint32_t kFirstKurhaus = 8;
inline constexpr std::uint32_t kFirstCuckoo = 16;
inline constexpr std::uint32_t kFirstNibble = 32;
inline constexpr std::uint32_t kFirstRoadTrip = 64;

// ---- the pass --------------------------------------------------------------------------

// Columns east of this line are the woods'.
inline constexpr float kWoodsLine = 5120.0f;

// What the forest dressing placed, as the count line gives it.
struct WoodsCounts {
    std::int32_t toadstools = 0, ferns = 0, leaf_piles = 0, fallen_leaves = 0, boulders = 0, boughs = 0,
                 humps = 0, roots = 0;
    std::size_t solid_pieces = 0;
    std::size_t largest_bough_batch = 0;  // vertices
    std::size_t largest_edge_mesh = 0;    // vertices
};
std::string count_line(const WoodsCounts& c);

// 1 inside 0.9 of the ellipse, 0 beyond 1.06, smooth between.
float woods_weight(const worldgen::WoodsArea& area, float x, float z);
// The layout's roads without pavement that reach east of the woods line, by index, in order.
std::vector<std::size_t> woods_roads(const worldgen::IslandLayout& layout);

// Bough geometry relative to `origin`, one batch a stretch of road.
struct BoughsBatch {
    glm::vec3 origin{0.0f};
    std::optional<meshgen::MeshBuilder> builder;
};
// Spawns the batch as "Boughs over the road" when it holds any vertex and leaves it empty.
// Returns the vertices spawned.
std::size_t flush_boughs_batch(const props::PropAssets& materials, eng::Commands& commands,
                               eng::Assets<eng::Mesh>& meshes, BoughsBatch& batch);

// The region's static pieces, gathered through the pass.
struct Region {
    meshgen::MeshBuilder builder;
    std::vector<solids::SolidPiece> solids;
};

// The gantry out of the woods tunnel, then each road's rails and Old Woods signs.
void dress_woods_roads(Region& region, const worldgen::IslandLayout& layout, const std::vector<std::size_t>& roads);
// Whether an Old Woods sign may stand at (x, z) beside layout road `own`.
bool sign_spot_free(const worldgen::IslandLayout& layout, std::size_t own, glm::vec2 at);

// ---- the towns' sights and the campsite ----------------------------------------------

inline constexpr std::string_view kClockTown = "Bad Dorvel";
// The benches before the clock: (toward the town centre, across to the right), in metres.
inline constexpr std::array<glm::vec2, 4> kBenchSpots{{{9.0f, -8.0f}, {9.0f, 8.0f}, {15.0f, -3.5f}, {15.0f, 3.5f}}};

// 26 m out along each of the town's two axes: where the clock, and the maypole, stand.
glm::vec2 town_feature_spot(const worldgen::Town& town);
// The campsite's own stream: the world seed XOR its constant.
SplitMix64 campsite_stream(std::uint64_t world_seed);
// The clock in its own frame, its face toward +Z.
meshgen::MeshBuilder build_cuckoo_clock_mesh();
// Its collider in that frame: the plinth, the two pillars and the house, the roof left open.
const std::array<solids::SolidPiece, 4>& clock_pieces();
// The clock and its parts, the beer garden, the maypole and, with a site, the campsite; the static
// bits of the campsite go into `region`. Without `people` the campers' draws are taken but nobody
// stands there.
void raise_woods_features(Region& region, eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                          const eng::Handle<eng::StandardMaterial>& plain, const worldgen::IslandLayout& layout,
                          const characters::CharacterAssets* people, const std::optional<Campsite>& site);

// The house's turn at `spot`: its front toward the woods' centre (+X when at the centre).
float gingerbread_yaw(const worldgen::WoodsArea& area, glm::vec3 spot);
meshgen::MeshBuilder build_gingerbread_mesh();

// The population's stream: the world seed XOR its constant.
SplitMix64 population_stream(std::uint64_t world_seed);
inline float unit(SplitMix64& rng) { return rng.next_unit(); }

// Everything from the gingerbread house on, into `commands`; none when the world has no woods
// or fewer than two tunnels.
std::optional<WoodsCounts> populate(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                                    const props::PropAssets& assets, const worldgen::IslandLayout& layout,
                                    const characters::CharacterAssets* people = nullptr,
                                    const std::optional<Campsite>& site = std::nullopt);

void populate_woods(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                    eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    std::optional<eng::Res<characters::CharacterAssets>> people, eng::Local<bool> done);

// ---- meshes ----------------------------------------------------------------------------

struct HandRow {
    ClockPart::Kind part;
    float length, half_width;
};
inline constexpr std::array<HandRow, 2> kHands{{{ClockPart::Kind::HourHand, 1.5f, 0.14f},
                                                {ClockPart::Kind::MinuteHand, 2.2f, 0.09f}}};
// The hands, the pendulum and the bird as children of `clock`, in that order.
void spawn_clock_parts(eng::Commands& commands, eng::Entity clock, const std::array<HandRow, 2>& hands,
                       eng::Assets<eng::Mesh>& meshes, const eng::Handle<eng::StandardMaterial>& material);
meshgen::MeshBuilder build_maypole_mesh();
meshgen::MeshBuilder build_caravan_mesh(std::uint64_t seed);
std::array<eng::Handle<eng::Mesh>, 4> caravan_meshes(eng::Assets<eng::Mesh>& meshes,
                                                     const worldgen::IslandLayout& layout);
meshgen::MeshBuilder build_toadstool_mesh(std::uint64_t seed);
std::array<eng::Handle<eng::Mesh>, 3> toadstool_meshes(eng::Assets<eng::Mesh>& meshes);
std::array<glm::vec3, 6> fern_spine(float direction, float length, float rise);
meshgen::MeshBuilder build_fern_mesh(std::uint64_t seed);
std::array<eng::Handle<eng::Mesh>, 4> fern_meshes(eng::Assets<eng::Mesh>& meshes);
meshgen::MeshBuilder build_leaf_pile_mesh(std::uint64_t seed);
std::array<eng::Handle<eng::Mesh>, 3> leaf_pile_meshes(eng::Assets<eng::Mesh>& meshes);
struct BoulderVariant {
    eng::Handle<eng::Mesh> mesh;
    std::vector<glm::vec3> points;
};
// Two draws of the population's stream a variant.
std::array<BoulderVariant, 5> boulder_meshes(eng::Assets<eng::Mesh>& meshes, SplitMix64& rng);
// The same boulder's builder, its points taken before it is mossed.
meshgen::MeshBuilder build_boulder_mesh(std::uint32_t variant, float ry, float rz);

// ---- the wolves ------------------------------------------------------------------------

// The first unpaved closed road with three points or more wholly in the woods: the loop road.
std::optional<std::size_t> wolf_road(const worldgen::IslandLayout& layout);
meshgen::MeshBuilder build_wolf_mesh();

struct WoodsPlugin {
    void build(eng::App& app) const;
};

}  // namespace woods
