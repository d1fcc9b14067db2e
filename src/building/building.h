#pragma once
// Houses the player builds: the five designs, build mode's panel, the house and scaffold
// meshes, sampling the ground under a footprint, and the builders who stand at the corners
// while a house goes up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace building {

struct HouseDesign {
    std::string_view name;
    std::uint64_t price = 0;  // dollars
    float half_width = 0.0f;  // m, along the house's own x
    float half_depth = 0.0f;  // m, along its own z
    std::uint32_t wood = 0;
    std::uint32_t stone = 0;
    float height = 0.0f;  // m, of the body
};

// Not in order of price: every part of build mode addresses a design by its place here.
inline constexpr std::array<HouseDesign, 5> HOUSE_DESIGNS{{
    {"Tiny Cabin", 250, 3.0f, 2.5f, 15, 0, 2.6f},
    {"Kunuku House", 600, 4.2f, 3.2f, 20, 15, 3.0f},
    {"Dutch Canal House", 1400, 3.0f, 4.5f, 25, 45, 8.5f},
    {"Dorvel Bungalow", 1000, 5.5f, 4.2f, 30, 30, 3.0f},
    {"Villa Dorvele (with Pool)", 3500, 7.5f, 5.5f, 50, 80, 6.2f},
}};

// Designs above the table's last row (from a save) are read as the last.
std::size_t clamp_design(std::uint64_t design);

// ---- geometry ----

// One box of a house's collider, in the house's own frame.
struct ColliderBox {
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};
};

struct HouseMesh {
    meshgen::MeshBuilder mesh;
    // Back wall, left, right, the two front pieces, the lintel and the lid: always seven.
    std::vector<ColliderBox> colliders;
};

// The finished house of a design, centred on its footprint on the ground, door toward -z.
HouseMesh house_mesh(std::size_t design);
// Where a design's windows go: the row heights, the front columns' x (the door's columns are
// left out on the ground floor) and the side columns' z.
struct WindowLayout {
    std::vector<float> rows;
    std::vector<float> front;
    std::vector<float> side;
};
WindowLayout window_layout(std::size_t design);
// The x of each front pane of the ground floor, the door's columns dropped.
std::vector<float> front_panes_on_ground_floor(std::size_t design);
// The heights of the scaffolding's plank levels.
std::vector<float> scaffold_levels(std::size_t design);

// Poles and planks 0.9 m outside the footprint, in the same frame.
meshgen::MeshBuilder scaffold_mesh(std::size_t design);

// ---- built houses and the save text ----

// A house the player has finished, at the centre of its footprint on the ground.
struct HouseRecord {
    std::size_t design = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float yaw = 0.0f;  // about +y
};

// A saved record this run could not put up (a value that is not finite): written back as read.
struct KeptRecord {
    std::uint32_t design = 0;
    std::array<float, 4> values{};
};

struct BuiltHouses {
    std::vector<HouseRecord> houses;  // in the order they were finished or rebuilt
    // Paid for and still going up, each with its body: saved as finished, so a reload keeps them.
    std::vector<std::pair<eng::Entity, HouseRecord>> going_up;
    std::vector<KeptRecord> kept;
};

// One "house" line per finished house, then per house going up, then per kept record.
std::string houses_text(const BuiltHouses& built);
// Publishes `houses_text` into the save's house slot.
void houses_save_text(const BuiltHouses& built);

// A saved record as a house to put up; none (with a warning) for a value that is not finite.
std::optional<HouseRecord> saved_house(std::uint32_t design, const std::array<float, 4>& values);

// The yaw about +y of a rotation, as the y angle of its y-x-z decomposition.
float yaw_of(glm::quat rotation);

// ---- build mode ----

struct BuildMode {
    std::string reason;  // why the ghost's spot is refused; empty when it is fine
    std::size_t selected = 0;
    std::optional<eng::Entity> ghost;
    glm::vec3 ghost_pos{0.0f};
    float ghost_yaw = 0.0f;
    bool active = false;
    bool valid = false;
    bool place_requested = false;  // the BUILD HERE button
    bool done_requested = false;   // the DONE button
    std::uint8_t quarter_turns = 0;
};

struct BuildAssets {
    std::vector<eng::Handle<eng::Mesh>> house_meshes;
    std::vector<eng::Handle<eng::Mesh>> scaffold_meshes;
    eng::Handle<eng::StandardMaterial> ghost_ok;
    eng::Handle<eng::StandardMaterial> ghost_bad;
};

// On a house going up.
struct Construction {
    std::vector<eng::Entity> builders;
    eng::Entity scaffold;
    std::size_t design = 0;
    float elapsed = 0.0f;
    float duration = 0.0f;
    float hammer = 0.0f;  // s to the next blow
};

// Spawned with the default material: the shared vertex-colour one is swapped in next frame.
struct UsesVc {};
struct BuiltHouse {
    std::size_t design = 0;
};
struct HouseBed {};
// The bed is a place to use G at, within its reach.
inline constexpr common::UsePlace kBedUse{2.4f, "house bed"};

// How far ahead of the player the ghost stands: the villa's pool lies in front of its door.
float ghost_distance(std::size_t design);
// The view's flat unit direction from the camera's eye and focus, else its yaw, else -z.
glm::vec2 view_direction(glm::vec3 eye, glm::vec3 look, float yaw);

struct GhostSpot {
    glm::vec3 centre{0.0f};  // on the half-metre grid, y 0
    float yaw = 0.0f;
};
GhostSpot ghost_spot(std::size_t design, glm::vec2 player, glm::vec2 forward, std::uint8_t quarter_turns);

// The nine ground samples under a footprint: corners, centre, then the edge middles.
std::array<glm::vec3, 9> footprint_samples(std::size_t design, glm::vec3 centre, glm::quat rotation);

// What the spot's test saw, in the order the reasons are tried.
struct SiteCheck {
    std::array<float, 9> heights{};
    bool on_road = false;
    bool blocked = false;
};
// Empty when the design can go up here and the player can pay for it.
std::string build_reason(std::size_t design, const SiteCheck& site, std::int64_t money, std::uint32_t wood,
                         std::uint32_t stone);

// The design of the highest of the keys 1-5 pressed (the flags in key order), else `selected`.
std::size_t picked_design(const std::array<bool, 5>& keys, std::size_t selected);

// The seed the crew's looks are drawn from.
std::uint64_t crew_seed(float ghost_x, std::int64_t money_after);

// ---- construction ----

inline float build_duration(std::size_t design) { return 10.0f + 1.2f * HOUSE_DESIGNS[clamp_design(design)].height; }
// The body's y scale at `elapsed` of `duration`: a smoothstep out of the ground.
float rise_scale(float elapsed, float duration);
// At a hammer tick, whether builder i swings.
bool builder_swings(std::size_t i, float elapsed);
// The hammer's sound number at a tick.
common::Sfx hammer_sound(float elapsed);

// ---- sleeping ----

// The clock after G at a bed: a nap by day (never past 19:00), else a night to 07:00 with the
// night's key (today's number and which half of the game day it began in).
struct SleepStep {
    float time = 0.0f;
    bool night = false;
    std::uint64_t key = 0;
};
SleepStep sleep_step(float time_of_day, std::uint64_t day);
// Whether the night pays the bonus; remembers its key when it does.
bool pays_well_rested(std::optional<std::uint64_t>& last_key, std::uint64_t key);

// ---- build mode's panel ----

struct BuildPanel {};
struct BuildText {};  // the status line
struct BuildCard {
    std::uint64_t design = 0;
};
struct CardCost {
    std::uint64_t design = 0;
    std::uint8_t line = 0;  // 0 price, 1 wood, 2 stone
};
struct BuildButton {
    std::uint8_t action = 0;  // 0 turn, 1 build here, 2 done
};

// A card's three cost lines: "$250", "15 wood", "no stone".
std::string price_line(const HouseDesign& design);
std::string wood_line(const HouseDesign& design);
std::string stone_line(const HouseDesign& design);

// Fills the panel root `panel` (hidden until build mode shows it): the header with the status
// line, a card per design, the three buttons and the help line.
void fill_build_panel(eng::Commands& commands, eng::Entity panel);

// ---- meshes, ground, crew ----

// Builds a design's model (a design index 0..4).
using ModelFn = std::function<meshgen::MeshBuilder(std::size_t design)>;

// For each design of `indices`, in order: its finished house from `model` as a mesh in
// `meshes`, the handle appended to `out`.
void make_house_meshes(std::span<const std::size_t> indices, const ModelFn& model, eng::Assets<eng::Mesh>& meshes,
                       std::vector<eng::Handle<eng::Mesh>>& out);
// The same for the scaffolding.
void make_scaffold_meshes(std::span<const std::size_t> indices, const ModelFn& model, eng::Assets<eng::Mesh>& meshes,
                          std::vector<eng::Handle<eng::Mesh>>& out);

// The ground height under each point (its y ignored), in order.
std::vector<float> ground_heights(std::span<const glm::vec3> points, const worldgen::IslandLayout& layout);

// Adds every entity the query yields to `set`.
template <typename Query>
void collect_entities(Query& query, std::unordered_set<eng::Entity>& set) {
    for (eng::Entity e : query) set.insert(e);
}

// Where a builder stands for one corner (sx, sz) of a footprint and which way it faces.
struct BuilderSpot {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
};
BuilderSpot builder_spot(glm::vec2 corner, glm::vec3 site, glm::quat rotation, float half_width, float half_depth);
// The builders' outfit, two draws from `rng`.
characters::Look builder_look(std::uint64_t& rng);

// One builder per corner sign pair, in order, each standing as a pedestrian at home 1.8 m
// outside the footprint and facing the site; appended to `out`.
void spawn_builders(std::span<const glm::vec2> corners, glm::vec3 site, glm::quat rotation, float half_width,
                    float half_depth, eng::Commands& commands, const characters::CharacterAssets& assets,
                    std::uint64_t& rng, std::vector<eng::Entity>& out);

struct BuildingPlugin {
    void build(eng::App& app) const;
};

}  // namespace building
