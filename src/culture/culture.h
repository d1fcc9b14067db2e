#pragma once
// Street culture: every town with a culture is dressed in its own style when play starts
// (torii and stone lanterns, bike racks and tulips, flamingos, cacti, snowmen, milk
// churns...), lettered snack stands sell the local food, and a Caribbean village by the
// water gets a floating bridge under coloured bulbs. Also the decor meshes themselves.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "juice/juice.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "worldgen/layout.h"

namespace culture {

// ---- the decor meshes ------------------------------------------------------------------
// Every prop stands on its own origin (footprint centre at ground level), +Y up, its front
// on -Z. Colours passed in are linear.

meshgen::MeshBuilder build_fruit_stand_mesh(glm::vec4 parasol_a, glm::vec4 parasol_b);
meshgen::MeshBuilder build_cactus_mesh(std::uint64_t seed);
meshgen::MeshBuilder build_market_stall_mesh(std::string_view name, glm::vec4 awning);
meshgen::MeshBuilder build_snowman_mesh(std::uint64_t seed);
// The far machine shows its goods' fronts alone: they stand a centimetre off its face.
meshgen::MeshBuilder build_vending_machine_mesh(glm::vec4 body, meshgen::Detail detail = meshgen::Detail::Near);
meshgen::MeshBuilder build_cafe_table_mesh();
meshgen::MeshBuilder build_flower_tub_mesh(std::uint32_t seed);
meshgen::MeshBuilder build_tumbleweed_mesh(std::uint64_t seed);
// The painted wooden horse, 1.12 m tall, head to -Z.
meshgen::MeshBuilder build_dala_horse_mesh();

// Mesh banks: one finished mesh per entry, appended to `out` in order.
using MeshHandles = std::vector<eng::Handle<eng::Mesh>>;
void vending_machine_meshes(eng::Assets<eng::Mesh>& meshes, std::span<const glm::vec4> colours, MeshHandles& out);
void fruit_stand_meshes(eng::Assets<eng::Mesh>& meshes, std::span<const std::pair<glm::vec4, glm::vec4>> pairs,
                        MeshHandles& out);
// Variants first..last-1, seeded (i + 51911) xor the world seed (wrapping).
void cactus_meshes(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed, std::uint64_t first,
                   std::uint64_t last, MeshHandles& out);
// Variants first..last-1, seeded (i + 1440) xor the world seed (wrapping).
void snowman_meshes(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed, std::uint64_t first,
                    std::uint64_t last, MeshHandles& out);

// ---- components ------------------------------------------------------------------------

// A tumbleweed rolling about the desert streets.
struct Tumbleweed {};

// A street-food stand; `sign` finds its row of the vendor table.
struct SnackStand {
    std::string sign;
};
// A snack stand is a place to use G at, within its selling reach.
inline constexpr common::UsePlace kSnackUse{4.5f, "snack stand"};

// ---- snack stands ----------------------------------------------------------------------

struct Snack {
    std::string_view sign;
    std::string_view item;
    std::int64_t price = 0;
    std::string_view cheer;
    std::array<std::string_view, 2> lines;
};

// The eleven rows every stand and the purchase share, in stand-list order.
std::span<const Snack> vendor_table();

struct SnackFind {
    std::size_t index = 0;  // where the walk stopped: the row found, or the table's end
    const Snack* row = nullptr;
};
// The first row from `from` on whose sign is exactly `name` (a prefix is not a match).
SnackFind find_snack(std::string_view name, std::size_t from = 0);

// "STROOPWAFELS: G for a stroopwafel ($2)".
std::string snack_prompt(const Snack& snack);

struct StandOffer {
    std::string_view sign;
    glm::vec4 awning;  // linear
};
// The stands a culture puts up, in order; empty for cultures without any.
std::span<const StandOffer> stands_of(std::uint8_t culture);

// ---- selling snacks ----------------------------------------------------------------------

// What a vendor asks of the buyer: the price to pay and, now and then, a word about it.
struct PriceAnswer {
    std::int64_t price = 0;
    std::optional<std::string> note;
};
// How a vendor sizes up the buyer: (the table price, the buyer's record, a roll in [0, 1)).
using PriceReaction = PriceAnswer (*)(std::int64_t price, const economy::Stats& buyer, float roll);
// A buyer nobody recognises pays the table price and hears nothing extra.
PriceAnswer table_price(std::int64_t price, const economy::Stats& buyer, float roll);
// What the island thinks of the buyer sets the price: free now and then for a hero, double
// for a menace.
PriceAnswer famous_price(std::int64_t price, const economy::Stats& buyer, float roll);
// Whether `money` pays `price`: what costs nothing is given even to a buyer in debt.
inline bool affords(std::int64_t money, std::int64_t price) { return price <= 0 || money >= price; }
// The roll a stand makes for its `purchases`-th sale, in [0, 1).
float sale_roll(std::uint64_t purchases);

// The stand the player can buy at: the nearest closer than 4.5 m, the first on a tie.
std::optional<std::size_t> stand_in_reach(glm::vec3 player, std::span<const glm::vec3> stands);

struct Sale {
    bool paid = false;
    std::vector<std::string> notices;  // in order, all shown as vendor notices
    std::optional<juice::Stamp> stamp;
    common::PlaySfx sound;
};
// One G at a stand selling row `row` of the vendor table: takes the money and marks the
// snack tasted, or refuses with the sum named. `purchases` alternates the lines of every
// stand together.
Sale sell_snack(std::size_t row, economy::Stats& stats, std::uint64_t& purchases, float roll,
                PriceReaction react = table_price);

// The purchase counter, shared by every stand.
struct SnackPurchases {
    std::uint64_t count = 0;
};

// Where G would buy a snack at this press (in `common::UseOffer`).
void offer_snack_stand(std::optional<eng::Res<common::UiFocus>> focus,
                       std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::Transform&> bodies,
                       eng::Query<const SnackStand&, const eng::GlobalTransform&> stands,
                       common::OfferedPlaces offered);
// G near a stand, on foot and with no screen open, buys its snack.
void serve_snacks(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                  std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                  eng::Query<const eng::Transform&> bodies,
                  eng::Query<const SnackStand&, const eng::GlobalTransform&> stands, common::UsePlaces uses,
                  eng::ResMut<economy::Stats> stats,
                  eng::Local<SnackPurchases> purchases, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<juice::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds);

// ---- the street catalogue -------------------------------------------------------------

enum class Item : std::uint8_t {
    Tree,
    StoneLantern,
    VendingMachine,
    FlowerPot,
    CafeTable,
    BikeRack,
    Tulips,
    MarketStall,
    Flamingos,
    FireHydrant,
    NewspaperBox,
    HotDogCart,
    Cactus,
    Barrel,
    HitchingPost,
    Tumbleweed,
    Snowman,
    Kicksled,
    DalaHorse,
    Geraniums,
    BeerGardenBench,
    MilkChurn,
    Nothing,  // a town without a culture
};

struct StreetPick {
    Item item = Item::Nothing;
    std::uint8_t tree_kind = 0;  // for trees
};

// What a culture puts on a street spot for the roll u; each bound is strict.
StreetPick pick_street_item(std::uint8_t culture, float u);

// ---- the dressing pass -----------------------------------------------------------------

struct Decorated {
    std::uint64_t things = 0;  // torii gates and street spots that got an item
    std::uint64_t extras = 0;  // floating bridges and snack stands
    bool ran = false;          // false when no town has a culture
};

// Dresses every culture town of the world; spawns through `commands`, adds meshes and
// materials to the stores at once.
Decorated decorate_world(const worldgen::IslandLayout& world, const worldgen::IslandOnly& island,
                         const props::PropAssets& assets, eng::Assets<eng::Mesh>& meshes,
                         eng::Assets<eng::StandardMaterial>& materials, eng::Commands& commands);

// The system: runs once on entering play, logs what it made.
void decorate_towns(eng::Commands commands, eng::Res<worldgen::IslandLayout> world,
                    eng::Res<worldgen::IslandOnly> island, eng::Res<props::PropAssets> assets,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

// The two posts of a torii gate.
std::vector<eng::ColliderPart> torii_post_colliders();

struct CulturePlugin {
    void build(eng::App& app) const;
};

}  // namespace culture
