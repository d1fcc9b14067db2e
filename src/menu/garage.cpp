#include "menu/garage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "delivery/delivery.h"
#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "noise/noise.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace menu {
namespace {

using K = MenuAction::Kind;
namespace up = economy::upgrade;

struct TuningStep {
    float share;
    std::int64_t minimum;
};
constexpr std::array<TuningStep, 3> kTuningSteps{{{0.12f, 800}, {0.25f, 2000}, {0.45f, 4500}}};
constexpr std::array<std::int64_t, 5> kPunchPrices{600, 1500, 3300, 7200, 15000};
constexpr std::int64_t kMinimumRepair = 40;

void play(GarageContext& ctx, common::Sfx sound) {
    ctx.sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, sound});
}

std::string dollars(std::int64_t n) { return "$" + format_thousands(n); }

std::optional<vehicles::VehicleSpec> spec_of(std::uint8_t kind) {
    const std::optional<vehicles::VehicleKind> k = vehicles::kind_from_byte(kind);
    if (!k) return std::nullopt;
    return vehicles::vehicle_spec(*k);
}

bool can_pay(const economy::Stats& stats, std::int64_t price) { return stats.money >= price; }

void buy_vehicle(std::uint8_t kind, GarageContext& ctx) {
    const std::optional<vehicles::VehicleSpec> spec = spec_of(kind);
    if (!spec || owns_kind(ctx.stats, kind)) return;
    const auto price = static_cast<std::int64_t>(std::min<std::uint64_t>(spec->price, INT64_MAX));
    if (!can_pay(ctx.stats, price)) return;
    ctx.stats.money -= price;
    ctx.stats.owned.push_back(kind);
    ctx.menu.message = fmt::format("Purchased: {}. Press SPAWN to have it delivered (somehow).", spec->name);
    play(ctx, common::Sfx::Success);
}

void order_delivery(std::uint8_t kind, GarageContext& ctx) {
    MenuState& m = ctx.menu;
    if (m.order_cooldown > 0.0f) {
        m.message = "The delivery guy needs a second.";
        return;
    }
    const std::optional<vehicles::VehicleSpec> spec = spec_of(kind);
    if (!spec) return;
    const std::int64_t fee = delivery_fee(spec->price);
    if (!can_pay(ctx.stats, fee)) {
        m.message = fmt::format("Delivery is {}. You have {}.", dollars(fee), dollars(ctx.stats.money));
        return;
    }
    ctx.stats.money -= fee;
    m.order_cooldown = kOrderCooldown;
    ctx.orders.write(delivery::OrderVehicle{kind});
    m.screen = MenuState::Closed;
    play(ctx, common::Sfx::Blip);
}

void tune_vehicle(std::uint8_t part, std::uint8_t kind, GarageContext& ctx) {
    if (part >= TUNING_PARTS.size()) return;
    const std::optional<vehicles::VehicleSpec> spec = spec_of(kind);
    if (!spec) return;
    const auto found = ctx.stats.tuning.find(kind);
    std::array<std::uint8_t, 4> levels = found == ctx.stats.tuning.end() ? std::array<std::uint8_t, 4>{} : found->second;
    const std::optional<std::int64_t> cost = tuning_price(spec->price, levels[part]);
    if (!cost || !can_pay(ctx.stats, *cost)) return;
    ctx.stats.money -= *cost;
    levels[part] += 1;
    ctx.stats.tuning[kind] = levels;
    ctx.menu.message = fmt::format("{} {} tuned to level {}. It feels faster already. (It is.)", spec->name,
                                   TUNING_PARTS[part], levels[part]);
    if (ctx.vehicle && ctx.vehicle_of) {
        if (vehicles::Vehicle* car = ctx.vehicle_of(*ctx.vehicle); car && eng::code_of(car->kind) == kind) {
            car->handling = vehicles::tuned_handling(car->kind, economy::tuning_levels(ctx.stats, kind));
            car->nitro = 1.0f + 0.2f * static_cast<float>(levels[3]);
        }
    }
    play(ctx, common::Sfx::Success);
}

void repair(GarageContext& ctx) {
    const std::optional<eng::Entity> which = ctx.vehicle ? ctx.vehicle : ctx.last_vehicle;
    if (!which || !ctx.vehicle_of) return;
    const vehicles::Vehicle* car = ctx.vehicle_of(*which);
    if (!car) return;
    const std::int64_t cost = repair_cost(vehicles::vehicle_spec(car->kind).price, vehicle_damage(*car), ctx.difficulty);
    if (!can_pay(ctx.stats, cost)) return;
    ctx.stats.money -= cost;
    ctx.repairs.write(vehicles::RepairVehicle{*which});
    ctx.menu.message = fmt::format("Repaired for {}. It's like it never happened. (It happened.)", dollars(cost));
}

void buy_punch(GarageContext& ctx) {
    const std::optional<std::int64_t> price = punch_price(ctx.stats.upgrade_level);
    if (!price || !can_pay(ctx.stats, *price)) return;
    ctx.stats.money -= *price;
    ctx.stats.upgrade_level += 1;
    ctx.menu.message = fmt::format("Punch Power is now level {}. Trees are nervous.", ctx.stats.upgrade_level);
}

void perk(const Perk& p, GarageContext& ctx) {
    economy::Stats& s = ctx.stats;
    const bool touches_vehicle = p.material.has_value();
    if (s.upgrades[p.owned] != 0) {
        s.upgrades[up::kSwitchedOff] ^= eng::code_of(p.feature);
        ctx.menu.message = std::string(economy::feature_active(s, p.feature) ? p.on : p.off);
    } else {
        if (!can_pay(s, p.price)) return;
        if (p.material && s.resources[*p.material] < 3) return;
        s.money -= p.price;
        if (p.material) s.resources[*p.material] -= 3;
        s.upgrades[p.owned] = 1;
        ctx.menu.message = std::string(p.bought);
    }
    if (touches_vehicle && ctx.vehicle_of) {
        player::PlayerState player;
        player.vehicle = ctx.vehicle;
        apply_vehicle_perks(player, s, ctx.vehicle_of);
    }
}

void buy_detector(GarageContext& ctx) {
    if (ctx.stats.detector != 0 || !can_pay(ctx.stats, kDetectorPrice)) return;
    ctx.stats.money -= kDetectorPrice;
    ctx.stats.detector = 1;
    ctx.menu.message =
        "A metal detector! Switch it on with V. It beeps faster near buried things; punch the ground to dig.";
}

void adopt_cow(GarageContext& ctx) {
    if (ctx.stats.pet || !can_pay(ctx.stats, kPetCowPrice)) return;
    ctx.stats.money -= kPetCowPrice;
    ctx.stats.pet = true;
    ctx.menu.message = fmt::format("You adopted {0}! {0} will follow you everywhere. Everywhere.", pet_name(ctx.seed));
    play(ctx, common::Sfx::Success);
}

void sell_resources(GarageContext& ctx) {
    const std::int64_t total = resources_value(ctx.stats);
    ctx.stats.resources.fill(0);
    if (total <= 0) return;
    ctx.earnings.write(economy::Earn{"SOLD RESOURCES", std::nullopt, total, false});
    ctx.menu.message = fmt::format("Sold everything for {}. The factory district thanks you.", dollars(total));
}

void order_disaster(GarageContext& ctx) {
    if (!can_pay(ctx.stats, kDisasterPrice)) return;
    ctx.stats.money -= kDisasterPrice;
    ctx.disasters.write(events::TriggerEvent{events::TriggerEvent::kRandom});
    ctx.menu.screen = MenuState::Closed;
}

void upgrade_industry(GarageContext& ctx) {
    if (!ctx.works) return;
    const std::optional<std::int64_t> cost = industry_price(ctx.works->efficiency);
    if (!cost || !can_pay(ctx.stats, *cost)) return;
    ctx.stats.money -= *cost;
    ctx.works->efficiency += 1;
    ctx.menu.message = fmt::format("Miner Efficiency is now level {}. The robots got a pep talk.",
                                   ctx.works->efficiency);
}

void buy_industry_flag(bool industry::Industry::*flag, std::int64_t price, std::string_view notice,
                       GarageContext& ctx) {
    if (!ctx.works || ctx.works->*flag || !can_pay(ctx.stats, price)) return;
    ctx.stats.money -= price;
    ctx.works->*flag = true;
    ctx.menu.message = std::string(notice);
}

}  // namespace

const std::array<Perk, 4> PERKS{{
    {K::SuperJump, economy::Feature::SuperJump, up::kSuperJump, 4500, std::nullopt,
     "Super Jump: hold Space to go high (tap for a dorvel jump)",
     "Super Jump acquired. Your knees filed a complaint.",
     "Super Jump ON. Tap Space for a dorvel jump, hold it to go high.", "Super Jump OFF. Regular legs."},
    {K::RocketBoost, economy::Feature::RocketBoost, up::kRocketBoost, 7500, kIron,
     "Rocket Boost: Shift becomes a rocket (all vehicles)", "Rocket Boost installed. Hold Shift. Hold on.",
     "Rocket Boost ON.", "Rocket Boost OFF. Shift is a dorvel boost again."},
    {K::AlienEngine, economy::Feature::AlienEngine, up::kAlienEngine, 6000, kAlienGoo,
     "Alien Engine: 2x power. Glows. Needs meteor goo.",
     "ALIEN ENGINE INSTALLED. 0-100 in 1.2 seconds. Please don't hit a tree.", "Alien Engine ON. It hums.",
     "Alien Engine OFF. Earth power only."},
    {K::AutoRepair, economy::Feature::AutoRepair, up::kAutoRepair, 3500, std::nullopt,
     "Auto-Repair: your vehicle slowly un-crumples (switch off to wreck it properly)",
     "Auto-Repair installed. Dents now heal like feelings.", "Auto-Repair ON. Dents heal.",
     "Auto-Repair OFF. Dents are forever. Go wild."},
}};

const Perk* perk_for(MenuAction::Kind kind) {
    for (const Perk& p : PERKS)
        if (p.action == kind) return &p;
    return nullptr;
}

std::int64_t delivery_fee(std::uint64_t price) {
    if (price < 1000) return 25;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(price / 40, 1500));
}

std::optional<std::int64_t> tuning_price(std::uint64_t price, std::uint8_t level) {
    if (level >= kMaxTuneLevel) return std::nullopt;
    const TuningStep& step = kTuningSteps[level];
    const auto share = eng::saturating_cast<std::int64_t>(static_cast<float>(price) * step.share);
    return std::max(share, step.minimum);
}

std::optional<std::int64_t> punch_price(std::uint32_t level) {
    if (level >= kPunchPrices.size()) return std::nullopt;
    return kPunchPrices[level];
}

std::optional<std::int64_t> industry_price(std::uint32_t level) {
    if (level >= industry::kTopEfficiency) return std::nullopt;
    return 900 * (static_cast<std::int64_t>(level) + 1);
}

std::int64_t repair_cost(std::uint64_t price, float damage, std::uint8_t difficulty) {
    const float factor = difficulty == 0 ? 0.5f : difficulty == 2 ? 1.0f : 0.8f;
    // A NaN damage stays NaN through the clamp and ends at the minimum below.
    const float d = std::clamp(damage, 0.0f, 1.0f);
    const float cost = d * (0.05f * static_cast<float>(price) + 120.0f) * factor;
    const std::int64_t whole = eng::round_to<std::int64_t>(cost);
    return std::isnan(cost) ? kMinimumRepair : std::max(whole, kMinimumRepair);
}

std::int64_t repair_cost(std::uint64_t price, float damage) { return repair_cost(price, damage, difficulty::level()); }

float vehicle_damage(const vehicles::Vehicle& vehicle) {
    return 1.0f - (vehicle.health + vehicle.engine_health) / 200.0f;
}

bool on_fire(const vehicles::Vehicle& vehicle) { return vehicle.fire_time > 0.0f && !vehicle.wrecked; }

std::int64_t resources_value(const economy::Stats& stats) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < RESOURCE_PRICES.size(); ++i)
        total += RESOURCE_PRICES[i] * static_cast<std::int64_t>(stats.resources[i]);
    return total;
}

std::string_view pet_name(std::uint64_t seed) { return pets::pet_name(seed); }

bool owns_kind(const economy::Stats& stats, std::uint8_t kind) {
    return std::find(stats.owned.begin(), stats.owned.end(), kind) != stats.owned.end();
}

bool is_garage_action(MenuAction::Kind kind) {
    switch (kind) {
    case K::BuyVehicle:
    case K::OrderDelivery:
    case K::TuneVehicle:
    case K::RepairVehicle:
    case K::BuyPunchPower:
    case K::SuperJump:
    case K::RocketBoost:
    case K::AlienEngine:
    case K::AutoRepair:
    case K::BuyMetalDetector:
    case K::AdoptCow:
    case K::WhistleForCow:
    case K::SellResources:
    case K::OrderDisaster:
    case K::UpgradeIndustry:
    case K::BuyLogistics:
    case K::BuyNightShift: return true;
    default: return false;
    }
}

void apply_garage_action(const MenuAction& action, GarageContext& ctx) {
    switch (action.kind) {
    case K::BuyVehicle: buy_vehicle(action.first, ctx); break;
    case K::OrderDelivery: order_delivery(action.first, ctx); break;
    case K::TuneVehicle: tune_vehicle(action.first, action.second, ctx); break;
    case K::RepairVehicle: repair(ctx); break;
    case K::BuyPunchPower: buy_punch(ctx); break;
    case K::SuperJump:
    case K::RocketBoost:
    case K::AlienEngine:
    case K::AutoRepair: perk(*perk_for(action.kind), ctx); break;
    case K::BuyMetalDetector: buy_detector(ctx); break;
    case K::AdoptCow: adopt_cow(ctx); break;
    case K::WhistleForCow:
        ctx.whistles.write(pets::WhistleForPet{});
        ctx.menu.screen = MenuState::Closed;
        break;
    case K::SellResources: sell_resources(ctx); break;
    case K::OrderDisaster: order_disaster(ctx); break;
    case K::UpgradeIndustry: upgrade_industry(ctx); break;
    case K::BuyLogistics:
        buy_industry_flag(&industry::Industry::logistics, kLogisticsPrice,
                          "Logistics Network: drones auto-sell output at 1.5x", ctx);
        break;
    case K::BuyNightShift:
        buy_industry_flag(&industry::Industry::night_shift, kNightShiftPrice,
                          "Night Shift: miners work twice as hard at night", ctx);
        break;
    default: break;
    }
}

void apply_vehicle_perks(const player::PlayerState& player, const economy::Stats& stats,
                         const std::function<vehicles::Vehicle*(eng::Entity)>& vehicle_of) {
    if (!player.vehicle || !vehicle_of) return;
    vehicles::Vehicle* car = vehicle_of(*player.vehicle);
    if (!car) return;
    car->alien_engine = economy::feature_active(stats, economy::Feature::AlienEngine);
    car->rocket_boost = economy::feature_active(stats, economy::Feature::RocketBoost);
}

}  // namespace menu
