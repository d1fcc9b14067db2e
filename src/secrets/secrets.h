#pragma once
// Thirty odd little scenes hidden across the island, placed anew from each world's seed: found
// by walking (or driving) up to them, sparkling while unfound and near, one of them a door that
// opens somewhere else; and the rumours pedestrians spread about them and the rest of the island.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "landmark_sites/landmark_sites.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "worldgen/layout.h"

namespace props {
struct PropAssets;
struct Tree;
}
namespace explore {
struct Discoveries;
}

namespace secrets {

enum class SitePlacement : std::uint8_t { Summit = 0, HighGround = 1, Beach = 2, Woods = 3, Field = 4, SeaEdge = 5 };

enum class SiteScenery : std::uint8_t {
    Chair = 0,
    Bottle = 1,
    Chest = 2,
    Door = 3,
    StoneCircle = 4,
    Desk = 5,
    Ufo = 6,
    Footprint = 7,
    TinyHouse = 8,
    OldCar = 9,
    Payphone = 10,
    TimeCapsule = 11,
    Totem = 12,
    UpsideDownTree = 13,
    Sheep = 14,
    Bench = 15,
    GnomeCouncil = 16,
    Snowman = 17,
    Hole = 18,
    CropCircle = 19,
    DuckPond = 20,
    Luggage = 21,
    BigHead = 22,
    Shrine = 23,
};
inline constexpr std::uint8_t kSceneryKinds = 24;

struct SiteDef {
    std::string_view name;
    std::string_view hint;  // what the pedestrians quote
    SitePlacement placement;
    SiteScenery scenery;
    std::string_view description;
};

inline constexpr std::size_t kSiteCount = 30;
// The row's index is the site: its bit in the found mask and its slot in the positions.
extern const std::array<SiteDef, kSiteCount> SITES;

// Where a row that found no place is kept: never within anybody's reach.
inline constexpr float kUnplaced = 99999.0f;

// What a scene covers of the ground: its x-z bounds in its own frame, turned by `yaw` about `centre`.
struct SiteBox {
    glm::vec2 centre{0.0f};
    float yaw = 0.0f;
    glm::vec2 lo{-0.5f}, hi{0.5f};
};
// Whether (x, z) lies within `margin` of the box.
bool in_site_box(const SiteBox& box, float x, float z, float margin);

struct SecretSites {
    std::vector<glm::vec3> positions;  // (x, ground, z) per row once spawned
    std::vector<SiteBox> boxes;        // one per placed row, in table order
    float sparkle_timer = 0.0f;
    bool spawned = false;  // the spawn pass ran; it never runs again
};

// On the door to nowhere: the player walks through it rather than into it.
struct Portal {};

// ---- placement ----

// The ground's flatness at (x, z): the upward part of its unit normal, from four samples 2 m off.
float flatness(const worldgen::IslandLayout& layout, float x, float z);

struct Candidate {
    SitePlacement placement = SitePlacement::Field;
    float x = 0.0f;
    float z = 0.0f;
};

// Everything the spawn pass decides, before any entity exists.
struct SitePlan {
    glm::vec2 summit{0.0f};
    std::vector<Candidate> candidates;
    std::vector<glm::vec3> positions;  // kSiteCount, unplaced rows at kUnplaced
    std::vector<float> yaws;           // per row; 0 for unplaced rows
    std::optional<std::size_t> tree;   // the tree model the upside-down tree shows
};

// Deterministic in the layout's seed; `tree_models` is how many tree models there are to pick from.
SitePlan plan_sites(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& landmarks,
                    std::size_t tree_models);

// ---- scenery ----

// The scene of one kind in its own frame (ground at the origin, front towards -Z); the two kinds
// drawn with shared prop models give an empty builder.
meshgen::MeshBuilder build_site_mesh(SiteScenery kind);

// ---- discovery ----

inline constexpr float kFindOnFoot = 9.0f;
inline constexpr float kFindInVehicle = 13.0f;
inline constexpr float kSparkleRadius = 90.0f;
inline constexpr float kSparkleEvery = 1.2f;

struct Discovery {
    std::vector<std::size_t> sparkles;  // rows that sparkle this frame
    std::vector<std::size_t> found;     // rows found this frame, in table order
};

// One frame of discovery from `at`: the timer runs, found rows get their bits in `mask`.
Discovery discover(SecretSites& sites, std::uint64_t& mask, glm::vec3 at, bool in_vehicle, float delta);
// $300 for the four treasures, $150 for the rest.
std::int64_t site_reward(std::size_t row);

// ---- the door ----

// Whether a point in the door's own frame stands in its doorway.
bool in_doorway(glm::vec3 local);
// Where the door sends a player standing at `from`, seeded from the game's elapsed seconds;
// none when 60 tries find no dry, flat spot over 400 m away.
std::optional<glm::vec3> door_destination(const worldgen::IslandLayout& layout, glm::vec3 from, double elapsed);

// ---- rumours ----

// "north", "north-east", ... and ", about 350 m" or ", a good 1.4 km" from the speaker to the target.
std::string place_phrase(glm::vec2 speaker, glm::vec2 target);
// The point of `points` nearest `to`, starting from `start`; the first of equals wins.
glm::vec3 nearest_point(std::vector<glm::vec3> points, glm::vec3 start, glm::vec3 to);

// What a pedestrian may know about, as read-only views of its owners' state.
struct GossipViews {
    std::uint64_t gnomes_found = 0;
    std::uint64_t stunts_done = 0;
    std::uint32_t sights_seen = 0;  // landmark kinds visited
    std::span<const glm::vec3> gnome_spots;
    const landmarks::LandmarkSites* landmarks = nullptr;
    std::span<const glm::vec3> stunt_sites;
    std::optional<glm::vec3> bounty;  // where the wanted person is, when there is one
    const SecretSites* sites = nullptr;
    std::uint64_t secrets_found = 0;
};

// One line pointing somewhere, drawn with one step of `state`; none (and `state` untouched) when
// nothing is left to point at.
std::optional<std::string> gossip_hint(glm::vec3 speaker, const GossipViews& views, std::uint64_t& state);

// ---- systems ----

void spawn_sites(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<landmarks::LandmarkSites>> landmarks,
                 std::optional<eng::Res<props::PropAssets>> assets, eng::ResMut<SecretSites> sites,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                 eng::Query<eng::Entity, const props::Tree&, const eng::Transform&> trees);
void discover_sites(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&> bodies, eng::ResMut<SecretSites> sites,
                    eng::ResMut<explore::Discoveries> found, eng::ResMut<economy::Stats> stats,
                    eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<common::SpawnFx> effects);
void use_portal(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::GlobalTransform&> bodies,
                eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Portal>> doors,
                eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<common::Notify> notices, eng::Local<float> cooldown);

struct SecretsPlugin {
    void build(eng::App& app) const;
};

}  // namespace secrets
