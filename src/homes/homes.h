#pragma once
// Homes for sale: the three kinds on the market, the houses as placed, and their map pins.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "careers/careers.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "hud/hud.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"
#include "worldgen/segment_index.h"

namespace homes {

struct HomeSpec {
    std::string_view name;
    std::uint64_t price = 0;       // dollars
    glm::vec2 half_extents{0.0f};  // m: half width along local x, half depth along local z
};

inline constexpr std::array<HomeSpec, 3> HOME_KINDS{{
    {"The Shed", 2400, {3.4f, 2.8f}},
    {"Semi-Detached Dorvelity", 12000, {4.8f, 3.8f}},
    {"The Mansion (Suspiciously Cheap)", 45000, {7.2f, 5.4f}},
}};

// One placed house on the market.
struct HomeForSale {
    eng::Entity sign;
    eng::Entity roof;
    std::uint64_t kind = 0;  // row of HOME_KINDS
    glm::vec3 pos{0.0f};     // centre at ground level
    float yaw = 0.0f;        // the front (+z) turned toward the nearest road
    glm::vec3 sign_pos{0.0f};
};

// What the current furnishing was built from: a change of any of it builds it again.
struct FurnishedSignature {
    std::uint64_t home = 0;  // the best home's kind
    std::uint32_t furniture = 0;
    std::uint32_t trophies = 0;
    std::uint32_t gnomes = 0;
    bool operator==(const FurnishedSignature&) const = default;
};

struct Homes {
    std::optional<FurnishedSignature> furnished;
    std::optional<std::uint64_t> last_night;  // the key of the last night slept in a home bed
    std::vector<HomeForSale> for_sale;  // in placement order
    float timer = 0.0f;  // s waited before placing
    bool placed = false;
    bool pins_added = false;
};

// ---- the houses ----

struct HouseMeshes {
    meshgen::MeshBuilder body;
    meshgen::MeshBuilder roof;
    // Floor, back, left, right, front left, front right, lintel: (centre, half extents).
    std::vector<std::pair<glm::vec3, glm::vec3>> boxes;
};
HouseMeshes build_house_meshes(std::uint64_t kind);
meshgen::MeshBuilder sign_mesh();

// "FOR SALE: The Shed ($2,400). G to buy"
std::string for_sale_prompt(const HomeSpec& spec);

// A spot 0.75 m inside the walls on the floor: a and b in -1..1 across and along the house.
glm::vec3 spot_in_home(const HomeForSale& home, float a, float b);
// The owned placed house of the greatest kind.
std::optional<HomeForSale> best_home(const Homes& homes, const economy::Stats& stats);
// Inside the walls and below 4 m over the floor.
bool inside_home(const HomeForSale& home, glm::vec3 player);

// ---- furniture ----

struct FurnitureItem {
    std::string_view name;
    std::string_view blurb;
    std::uint64_t price = 0;
    std::uint32_t cosiness = 0;
};
extern const std::array<FurnitureItem, 12> FURNITURE;

// The bought item's name, or why not.
struct Bought {
    bool ok = false;
    std::string text;
};
Bought buy_furnishing(economy::Stats& stats, std::size_t item);
// 1 and the weight of every piece owned: 1 with nothing, 28 with everything.
std::uint32_t cosiness(const economy::Stats& stats);
std::uint32_t trophy_count(const economy::Stats& stats);
std::uint32_t gnome_count(const economy::Stats& stats);
FurnishedSignature signature_of(const HomeForSale& best, const economy::Stats& stats);

// Each sign's prompt, in `for_sale` order, once the best home is known.
std::string sign_prompt(const HomeForSale& home, const std::optional<HomeForSale>& best, const economy::Stats& stats);

// The mesh of a furniture piece; the cabinet, shelf and tank fill with `count` things.
meshgen::MeshBuilder furniture_mesh(std::size_t item, std::uint32_t count);
meshgen::MeshBuilder bed_mesh();
meshgen::MeshBuilder catalogue_mesh();

// The lamp's light at a time of day: bright while the sun is low.
float lamp_intensity(float time_of_day);

// On every entity of the furnishing; on the lamp's light.
struct Furniture {};
struct HomeLamp {};

// ---- G at a home ----

enum class HomeUse : std::uint8_t { Nothing, Sign, Bed, Catalogue };
// What G does where the player stands: a sign within 2.6 m first, then the best home's bed
// within 2.2 m, then its catalogue within 2.0 m. `sign` is the record's index.
struct HomeAction {
    HomeUse use = HomeUse::Nothing;
    std::size_t sign = 0;
    glm::vec3 at{0.0f};  // where the sign, bed or catalogue is
};
// The signs, the best home's bed and its catalogue are places to use G at, within those reaches.
inline constexpr common::UsePlace kSignUse{2.6f, "home"}, kHomeBedUse{2.2f, "home"}, kCatalogueUse{2.0f, "home"};
HomeAction home_action(const Homes& homes, const economy::Stats& stats, glm::vec3 player);
// The well-rested pay of a home bed.
inline std::int64_t home_bonus(std::uint32_t cosy) { return 20 + 12 * static_cast<std::int64_t>(cosy); }

// ---- placing them ----

// Where a kind may stand, from the pure tests; the physics tests are asked through `clear`.
struct Candidate {
    glm::vec3 pos{0.0f};
    glm::vec2 road_point{0.0f};  // the nearest road's nearest point (x, z)
};

// On a home's map pin: the site (x, z) and its kind.
struct HomeDot {
    float x = 0.0f, z = 0.0f;
    std::uint64_t flags = 0;  // none yet
    std::uint64_t kind = 0;
};

// What a spot test needs besides the layout: the road index, the points to keep away from,
// and the two physics questions (asked last, as they cost most).
struct PlaceContext {
    const worldgen::IslandLayout* layout = nullptr;
    const worldgen::RoadSegmentIndex* roads = nullptr;
    std::vector<glm::vec3> keep_away;
    std::function<bool(glm::vec3 centre, glm::vec3 half)> box_clear;
    std::function<bool(glm::vec3 from, glm::vec3 dir, float length)> way_clear;
};
// The spot test at (x, z) for a kind, given the houses placed before it.
std::optional<Candidate> try_spot(std::uint64_t kind, float x, float z, std::span<const glm::vec3> placed,
                                  const PlaceContext& ctx);
// The slope test's factor: 1 on the flat.
float slope_factor(const worldgen::IslandLayout& layout, float x, float z);
inline bool level_enough(float factor) { return !(factor < 0.96f); }

struct PlacedHome {
    std::uint64_t kind = 0;
    glm::vec3 pos{0.0f};
    float yaw = 0.0f;
};
// Up to 400 seeded tries per kind near its town; a kind without room is left out with a warning.
std::vector<PlacedHome> place_homes(const PlaceContext& ctx);

std::string home_pin_label(const HomeSpec& spec);
careers::PinLook home_pin_look();

// Pins every home for sale on the map once, as soon as they are placed and the map exists.
void add_home_pins(eng::ResMut<Homes> homes, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                   eng::Commands commands);

struct HomesPlugin {
    void build(eng::App& app) const;
};

}  // namespace homes
