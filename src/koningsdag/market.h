#pragma once
// The King's Day market's start: a road near the request, six blanket slots on alternate sides,
// a seller and goods on each blanket that fits, bunting across the road and ten shoppers, all
// drawn from one generator seeded by the place, so the same place gives the same market.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "happenings_state/happenings_state.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"
#include "worldgen/layout.h"

namespace koningsdag {

inline constexpr const char* kBlanketHint = "Vrijmarkt: G to buy something ($2)";
inline constexpr const char* kHowToBuy =
    "Everything must go: G at a blanket buys something for $2. (Wearing orange is not optional.)";
inline constexpr std::size_t kSlots = 6;
inline constexpr std::size_t kShoppers = 10;
inline constexpr glm::vec3 kSpotHalf{0.95f, 0.8f, 0.75f};  // the box a blanket's spot must keep clear

// ---- the road ----

struct MarketRoad {
    std::size_t road = 0;
    float along = 0.0f;     // m, of its nearest point
    float distance = 0.0f;  // m, horizontal
};
// Longer than 30 m, not a closed ring, nearer than 50 m.
bool market_road_fits(const worldgen::Road& road, float distance);
// The first road from index `from` on that fits; the search goes on after it.
std::optional<MarketRoad> first_market_road(std::span<const worldgen::Road> roads, std::size_t from, float x, float z);
// Over the roads from `from` on, a road replaces `best` only when strictly nearer.
MarketRoad nearest_market_road(std::span<const worldgen::Road> roads, std::size_t from, float x, float z,
                               MarketRoad best);
std::optional<MarketRoad> market_road(std::span<const worldgen::Road> roads, float x, float z);

// The Dutch village nearest the point, as the layout spells it; empty with none.
std::string market_town(std::span<const worldgen::Town> towns, glm::vec3 at);
std::uint64_t market_seed(glm::vec3 request, std::uint64_t world_seed);
// The higher of the ground and the road; the ground when that is no number.
float stand_height(float ground, float road);

// ---- the blankets' spots ----

// Whether anything but the ground stands in the spot's box (centre, turn).
using SpotBlocked = std::function<bool(glm::vec3 centre, glm::quat turn)>;
// How far down a ray from the point meets something within 3 m; none when nothing.
using GroundRay = std::function<std::optional<float>(glm::vec3 from)>;

struct Spot {
    std::size_t slot = 0;
    float along = 0.0f;      // m along the road, nudge included
    glm::vec3 at{0.0f};      // the blanket's centre on the ground
    glm::vec2 side{1.0f, 0.0f};  // unit, from the road out to the blanket (x, z)
    float yaw = 0.0f;        // about +y
    glm::vec3 box_centre{0.0f};  // of the clearance box that passed
};
// Each slot's first free nudge, in slot order; slots with none are left out.
std::vector<Spot> blanket_spots(const worldgen::IslandLayout& layout, const worldgen::Road& road, float along,
                                const SpotBlocked& blocked, const GroundRay& ray);

// ---- the draws ----

struct Item {
    std::size_t mesh = 0;  // into the goods meshes
    glm::vec3 at{0.0f};    // in the blanket's frame
    float yaw = 0.0f;
};
struct Stall {
    Spot spot;
    characters::Look seller_look;
    float shout_timer = 0.0f;
    std::vector<Item> goods;  // up to six
};
struct ShopperPlan {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    characters::Look look;
    float shout_timer = 0.0f;
    float wander = 0.0f;  // s before its first stroll
};
// The market's orange over any look: orange shirt, the fourth hat colour, a party hat, crown or
// none, and no vest. `rng` gives the hat.
characters::Look market_look(characters::Look look, SplitMix64& rng);
// The sellers' and their goods' draws, blanket by blanket.
std::vector<Stall> dress_stalls(std::span<const Spot> spots, std::size_t goods_meshes, SplitMix64& rng);
// The ten shoppers round the anchor, drawn after the stalls.
std::vector<ShopperPlan> plan_shoppers(const worldgen::IslandLayout& layout, glm::vec3 anchor, SplitMix64& rng);
// The along values of the crossings of bunting that fit on a road of `length`.
std::vector<float> bunting_spots(float along, float length);

// ---- the meshes ----

// The five goods in the goods table's numbering: oddments, lamp, vase, books, clog.
std::array<meshgen::MeshBuilder, 5> goods_meshes();
// A chequered cloth 1.6 m by 1.2 m in colour pair `pair` (0 red, 1 blue, 2 orange, 3 green).
meshgen::MeshBuilder blanket_mesh(std::size_t pair);
// Three orange balloons on strings tied to the blanket's corner, in its frame.
meshgen::MeshBuilder balloon_mesh();
// One string of pennants across the road at `along`, sagging in the middle, in world space.
meshgen::MeshBuilder bunting_mesh(const worldgen::Road& road, float along);

std::string headline(const std::string& town);
std::string log_line(std::size_t blankets, std::size_t road, const std::string& town);

// Turns the director's request into a market, or cancels the happening when no road is near
// or no blanket fits.
void spawn_market(eng::ResMut<Market> market, eng::ResMut<happenings::Happenings> director,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<characters::CharacterAssets>> people,
                  std::optional<eng::Res<props::PropAssets>> shared,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  site_search::Ground ground, site_search::Furniture furniture, site_search::Trunks trunks,
                  std::optional<eng::ResMut<site_search::KeptStanding>> kept,
                  std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices);

}  // namespace koningsdag
