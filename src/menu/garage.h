#pragma once
// The garage's shop: its prices, and what its buttons do to the player's money, vehicles,
// upgrades and industry. The page shows the prices these charge.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs.h"
#include "events_state/events_state.h"
#include "industry_state/industry_state.h"
#include "menu_state/menu_state.h"
#include "pets/pets.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"

namespace delivery {
struct OrderVehicle;
}

namespace menu {

// ---- prices ----

inline constexpr std::int64_t kMaxPunchLevel = 5;
inline constexpr std::uint8_t kMaxTuneLevel = 3;
inline constexpr std::int64_t kDisasterPrice = 150;
inline constexpr std::int64_t kPetCowPrice = 2500;
inline constexpr std::int64_t kDetectorPrice = 1200;
inline constexpr std::int64_t kLogisticsPrice = 6000;
inline constexpr std::int64_t kNightShiftPrice = 3600;
inline constexpr float kOrderCooldown = 3.0f;  // s between deliveries

inline constexpr std::array<std::string_view, 4> TUNING_PARTS{"engine", "tyres", "brakes", "nitro"};
// The cow the garage sells is the pets module's; its name follows the one rule.
inline constexpr const auto& PET_COW_NAMES = pets::PET_NAMES;

// Wood, stone, iron, gold, alien goo, stuff: what one unit sells for.
inline constexpr std::array<std::int64_t, 6> RESOURCE_PRICES{2, 1, 6, 25, 60, 3};
inline constexpr std::size_t kIron = 2;
inline constexpr std::size_t kAlienGoo = 4;

// A perk of the garage: where its owned byte and switch bit live, and what it costs and says.
struct Perk {
    MenuAction::Kind action;
    economy::Feature feature;
    std::size_t owned;  // its byte in `Stats::upgrades`
    std::int64_t price;
    std::optional<std::size_t> material;  // three of this resource are also taken
    std::string_view description;
    std::string_view bought;
    std::string_view on;
    std::string_view off;
};
extern const std::array<Perk, 4> PERKS;
// The perk a press of `kind` buys or switches; none for other kinds.
const Perk* perk_for(MenuAction::Kind kind);

// Delivery of a kind of this catalogue price: $25 under $1,000, else a 40th, at most $1,500.
std::int64_t delivery_fee(std::uint64_t price);
// The price of tuning a part from `level` to the next, none from level 3 on.
std::optional<std::int64_t> tuning_price(std::uint64_t price, std::uint8_t level);
// The next punch power level's price, none at level 5 and above.
std::optional<std::int64_t> punch_price(std::uint32_t level);
// The next Miner Efficiency level's price, none at the top level.
std::optional<std::int64_t> industry_price(std::uint32_t level);
// The repair of a vehicle of this price at this damage (0 whole, 1 wrecked), at the difficulty.
std::int64_t repair_cost(std::uint64_t price, float damage, std::uint8_t difficulty);
// The repair as the garage charges it: at the difficulty of the world being played.
std::int64_t repair_cost(std::uint64_t price, float damage);
// How damaged a vehicle is by its two condition values (100 each when whole).
float vehicle_damage(const vehicles::Vehicle& vehicle);
bool on_fire(const vehicles::Vehicle& vehicle);
// All six resources at their prices.
std::int64_t resources_value(const economy::Stats& stats);
// The adopted cow's name on an island of this seed.
std::string_view pet_name(std::uint64_t seed);
bool owns_kind(const economy::Stats& stats, std::uint8_t kind);

// ---- presses ----

// Everything a garage press may touch. The optional parts are null when the game runs
// without them.
struct GarageContext {
    MenuState& menu;
    economy::Stats& stats;
    industry::Industry* works = nullptr;
    std::uint64_t seed = 0;
    std::uint8_t difficulty = 1;
    std::optional<eng::Entity> vehicle;       // the one the player is in
    std::optional<eng::Entity> last_vehicle;  // the one the player used last
    // The `Vehicle` of an entity, marked changed, or null.
    std::function<vehicles::Vehicle*(eng::Entity)> vehicle_of;

    eng::MessageWriter<common::PlaySfx> sounds;
    eng::MessageWriter<delivery::OrderVehicle> orders;
    eng::MessageWriter<vehicles::RepairVehicle> repairs;
    eng::MessageWriter<economy::Earn> earnings;
    eng::MessageWriter<events::TriggerEvent> disasters;
    eng::MessageWriter<pets::WhistleForPet> whistles;
};

// Whether a press of this kind is the garage's business.
bool is_garage_action(MenuAction::Kind kind);
// Carries out a garage press; the click, the rebuild and the pulse are the caller's.
void apply_garage_action(const MenuAction& action, GarageContext& ctx);

// The current vehicle's alien engine and rocket boost as the player's perks have them.
void apply_vehicle_perks(const player::PlayerState& player, const economy::Stats& stats,
                         const std::function<vehicles::Vehicle*(eng::Entity)>& vehicle_of);

}  // namespace menu
