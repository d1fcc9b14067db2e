#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "delivery/delivery.h"
#include "economy/economy.h"
#include "engine/ecs.h"
#include "menu/garage.h"
#include "menu/garage_page.h"
#include "menu_widgets/menu_widgets.h"
#include "noise/noise.h"
#include "support/sent.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace {

using menu::MenuAction;
using menu::MenuState;
using K = MenuAction::Kind;
using vehicles::VehicleKind;

using test::sent;

std::uint8_t code(VehicleKind k) { return eng::code_of(k); }
std::int64_t price(VehicleKind k) { return static_cast<std::int64_t>(vehicles::vehicle_spec(k).price); }

// The stores a garage press reaches, and a world for the player's vehicles.
struct Garage {
    MenuState menu;
    economy::Stats stats;
    industry::Industry works;
    eng::World world;
    eng::Messages<common::PlaySfx> sounds;
    eng::Messages<delivery::OrderVehicle> orders;
    eng::Messages<vehicles::RepairVehicle> repairs;
    eng::Messages<economy::Earn> earnings;
    eng::Messages<events::TriggerEvent> disasters;
    eng::Messages<pets::WhistleForPet> whistles;
    menu::GarageContext ctx{menu,
                            stats,
                            &works,
                            1337,
                            1,
                            std::nullopt,
                            std::nullopt,
                            [this](eng::Entity e) { return world.get_mut<vehicles::Vehicle>(e); },
                            eng::MessageWriter<common::PlaySfx>(&sounds),
                            eng::MessageWriter<delivery::OrderVehicle>(&orders),
                            eng::MessageWriter<vehicles::RepairVehicle>(&repairs),
                            eng::MessageWriter<economy::Earn>(&earnings),
                            eng::MessageWriter<events::TriggerEvent>(&disasters),
                            eng::MessageWriter<pets::WhistleForPet>(&whistles)};

    Garage() { menu.screen = MenuState::Garage; }
    void press(MenuAction action) { menu::apply_garage_action(action, ctx); }
    eng::Entity drive(VehicleKind kind) {
        vehicles::Vehicle v;
        v.kind = kind;
        const eng::Entity e = world.spawn(v);
        ctx.vehicle = e;
        return e;
    }
    vehicles::Vehicle& car() { return *world.get_mut<vehicles::Vehicle>(*ctx.vehicle); }
    bool played(common::Sfx sfx) const {
        for (const common::PlaySfx& s : sent(sounds))
            if (s.sound == sfx) return true;
        return false;
    }
};

TEST(MenuGaragePrices, DeliveryFeesByPrice) {
    struct Case { std::uint64_t price; std::int64_t fee; };
    for (const Case c : {Case{0, 25}, Case{999, 25}, Case{1000, 25}, Case{4500, 112}, Case{25000, 625},
                         Case{60000, 1500}, Case{80000, 1500}}) {
        EXPECT_EQ(menu::delivery_fee(c.price), c.fee) << c.price;
    }
}

TEST(MenuGaragePrices, TuningPunchAndIndustryTables) {
    struct Tune { const char* what; std::uint64_t price; std::uint8_t level; std::optional<std::int64_t> cost; };
    for (const Tune& c : {Tune{"the go-kart's first level: the minimum", vehicles::vehicle_spec(VehicleKind::GoKart).price, 0, 800},
                          Tune{"level 2 of a $10,000 kind", 10000, 2, 4500},
                          Tune{"level 2 of a $20,000 kind", 20000, 2, 9000},
                          Tune{"level 3 of a $30,000 kind", 30000, 2, 13500},
                          Tune{"a share above the minimum", 30000, 1, 7500},
                          Tune{"a part at level 3", 10000, 3, std::nullopt}}) {
        EXPECT_EQ(menu::tuning_price(c.price, c.level), c.cost) << c.what;
    }
    EXPECT_GT(menu::tuning_price(std::numeric_limits<std::uint64_t>::max(), 2).value_or(0), 8'000'000'000'000'000'000)
        << "the dearest price still costs, never wrapping below zero";
    struct Level { std::uint32_t level; std::optional<std::int64_t> punch, industry; };
    for (const Level& c : {Level{0, 600, 900}, Level{3, 7200, 3600}, Level{4, 15000, 4500},
                           Level{5, std::nullopt, std::nullopt}, Level{9, std::nullopt, std::nullopt}}) {
        EXPECT_EQ(menu::punch_price(c.level), c.punch) << c.level;
        EXPECT_EQ(menu::industry_price(c.level), c.industry) << c.level;
    }
}

TEST(MenuGaragePrices, RepairCostByDamageAndDifficulty) {
    struct Case { const char* what; std::uint64_t price; float damage; std::uint8_t difficulty; std::int64_t cost; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{"a wrecked pickup, middle difficulty", 0, 1.0f, 1, 96},
                          Case{"the same on easy", 0, 1.0f, 0, 60},
                          Case{"the same on hard", 0, 1.0f, 2, 120},
                          Case{"an unknown difficulty counts as the middle", 0, 1.0f, 7, 96},
                          Case{"a whole vehicle still costs the minimum", 30000, 0.0f, 2, 40},
                          Case{"damage past 1 is clamped", 10000, 5.0f, 2, 620},
                          Case{"negative damage is clamped", 10000, -3.0f, 2, 40},
                          Case{"NaN damage", 10000, nan, 1, 40},
                          Case{"62.5 rounds half away from zero", 100, 0.5f, 2, 63}}) {
        EXPECT_EQ(menu::repair_cost(c.price, c.damage, c.difficulty), c.cost) << c.what;
    }
}

TEST(MenuGaragePrices, PetNamesBySeedAndResourceValue) {
    EXPECT_EQ(menu::pet_name(0x5EED), "Moozart");
    EXPECT_EQ(menu::pet_name(0x5EED ^ 9), "Captain Moo");
    EXPECT_EQ(menu::pet_name(0x5EEDull ^ 0xFFFF'0000'0000'0000ull), menu::PET_COW_NAMES[(0xFFFF'0000'0000'0000ull) % 10])
        << "the whole 64-bit seed counts";
    economy::Stats s;
    s.resources = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(menu::resources_value(s), 2 + 1 + 6 + 25 + 60 + 3);
}

TEST(MenuGarageActions, BuyingAVehicle) {
    const std::uint8_t hatchback = code(VehicleKind::Hatchback);
    {
        SCOPED_TRACE("exactly the price leaves $0");
        Garage g;
        g.stats.money = price(VehicleKind::Hatchback);
        g.press({K::BuyVehicle, hatchback, 0});
        EXPECT_EQ(g.stats.money, 0);
        EXPECT_EQ(g.stats.owned, (std::vector<std::uint8_t>{0, hatchback}));
        EXPECT_EQ(g.menu.message, "Purchased: Hatchback of Mild Regret. Press SPAWN to have it delivered (somehow).");
        EXPECT_TRUE(g.played(common::Sfx::Success));
    }
    {
        SCOPED_TRACE("an owned kind again costs nothing");
        Garage g;
        g.stats.money = 10000;
        g.press({K::BuyVehicle, 0, 0});
        EXPECT_EQ(g.stats.money, 10000);
        EXPECT_EQ(g.stats.owned.size(), 1u);
        EXPECT_TRUE(g.menu.message.empty());
    }
    {
        SCOPED_TRACE("a dollar short, or a kind byte naming no vehicle");
        Garage g;
        g.stats.money = price(VehicleKind::Hatchback) - 1;
        g.press({K::BuyVehicle, hatchback, 0});
        g.press({K::BuyVehicle, 200, 0});
        EXPECT_EQ(g.stats.owned.size(), 1u);
        EXPECT_FALSE(g.played(common::Sfx::Success));
    }
}

TEST(MenuGarageActions, DeliveryTakesTheFeeClosesAndWaits) {
    Garage g;
    const std::uint8_t jet = code(VehicleKind::PrivateJet);
    g.stats.owned.push_back(jet);
    g.stats.money = 2000;
    g.press({K::OrderDelivery, jet, 0});
    EXPECT_EQ(g.stats.money, 500) << "the fee stops at $1,500";
    ASSERT_EQ(sent(g.orders).size(), 1u);
    EXPECT_EQ(sent(g.orders)[0].kind, jet);
    EXPECT_EQ(g.menu.screen, MenuState::Closed);
    EXPECT_FLOAT_EQ(g.menu.order_cooldown, 3.0f);
    EXPECT_TRUE(g.played(common::Sfx::Blip));

    g.menu.screen = MenuState::Garage;
    g.press({K::OrderDelivery, jet, 0});
    EXPECT_EQ(g.menu.message, "The delivery guy needs a second.");
    EXPECT_EQ(g.stats.money, 500) << "money unchanged while the cooldown runs";
    EXPECT_EQ(sent(g.orders).size(), 1u);

    g.menu.order_cooldown = 0.0f;
    g.press({K::OrderDelivery, jet, 0});
    EXPECT_EQ(g.menu.message, "Delivery is $1,500. You have $500.");
    EXPECT_EQ(g.menu.screen, MenuState::Garage);
    EXPECT_EQ(sent(g.orders).size(), 1u);
}

TEST(MenuGarageActions, TuningStepsTheLevelAndRetunesTheCarDriven) {
    Garage g;
    g.stats.money = 100000;
    const std::uint8_t kart = code(VehicleKind::GoKart);
    g.drive(VehicleKind::GoKart);
    g.press({K::TuneVehicle, 0, kart});
    EXPECT_EQ(g.stats.money, 100000 - 800);
    EXPECT_EQ(g.stats.tuning[kart], (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(g.menu.message, "Go-Kart of Questionable Safety engine tuned to level 1. It feels faster already. (It is.)");
    EXPECT_EQ(g.car().handling, vehicles::tuned_handling(VehicleKind::GoKart, 1));
    g.press({K::TuneVehicle, 3, kart});
    g.press({K::TuneVehicle, 3, kart});
    EXPECT_FLOAT_EQ(g.car().nitro, 1.4f);
    g.press({K::TuneVehicle, 3, kart});
    const std::int64_t before = g.stats.money;
    g.press({K::TuneVehicle, 3, kart});
    EXPECT_EQ(g.stats.money, before) << "a part at level 3 is refused";
    EXPECT_EQ(g.stats.tuning[kart][3], 3);

    const std::uint8_t tank = code(VehicleKind::Tank);
    const vehicles::Handling kart_handling = g.car().handling;
    g.press({K::TuneVehicle, 1, tank});
    EXPECT_EQ(g.stats.tuning[tank][1], 1);
    EXPECT_EQ(g.car().handling, kart_handling) << "another kind's tuning leaves the car driven alone";
}

TEST(MenuGarageActions, RepairChargesForTheCarDrivenElseTheLastOne) {
    Garage g;
    g.stats.money = 100;
    vehicles::Vehicle wreck;
    wreck.health = 0.0f;
    wreck.engine_health = 0.0f;
    g.ctx.last_vehicle = g.world.spawn(wreck);
    g.press({K::RepairVehicle});
    EXPECT_EQ(g.stats.money, 4);
    ASSERT_EQ(sent(g.repairs).size(), 1u);
    EXPECT_EQ(sent(g.repairs)[0].vehicle, *g.ctx.last_vehicle);
    EXPECT_EQ(g.menu.message, "Repaired for $96. It's like it never happened. (It happened.)");

    g.press({K::RepairVehicle});
    EXPECT_EQ(sent(g.repairs).size(), 1u) << "$4 does not pay for another";
    g.ctx.last_vehicle = g.world.spawn(eng::Name{"a crater"});  // no longer a vehicle
    g.stats.money = 1000;
    g.press({K::RepairVehicle});
    EXPECT_EQ(sent(g.repairs).size(), 1u);
}

TEST(MenuGarageActions, PunchPowerUpToLevelFive) {
    Garage g;
    g.stats.upgrade_level = 4;
    g.stats.money = 15000;
    g.press({K::BuyPunchPower});
    EXPECT_EQ(g.stats.upgrade_level, 5u);
    EXPECT_EQ(g.stats.money, 0);
    EXPECT_EQ(g.menu.message, "Punch Power is now level 5. Trees are nervous.");
    g.stats.money = 1'000'000;
    g.press({K::BuyPunchPower});
    EXPECT_EQ(g.stats.upgrade_level, 5u);
    EXPECT_EQ(g.stats.money, 1'000'000);
}

TEST(MenuGarageActions, PerksAreBoughtOnThenToggled) {
    for (const menu::Perk& perk : menu::PERKS) {
        SCOPED_TRACE(std::string(perk.bought));
        Garage g;
        g.drive(VehicleKind::PickupTruck);
        g.stats.money = perk.price;
        g.stats.resources = {0, 0, 3, 0, 3, 0};
        g.press({perk.action});
        EXPECT_EQ(g.stats.money, 0);
        EXPECT_EQ(g.stats.upgrades[perk.owned], 1);
        EXPECT_TRUE(economy::feature_active(g.stats, perk.feature)) << "a new perk is on";
        EXPECT_EQ(g.menu.message, perk.bought);
        if (perk.material) {
            EXPECT_EQ(g.stats.resources[*perk.material], 0u);
        }

        g.press({perk.action});
        EXPECT_FALSE(economy::feature_active(g.stats, perk.feature));
        EXPECT_EQ(g.menu.message, perk.off);
        EXPECT_EQ(g.stats.upgrades[economy::upgrade::kSwitchedOff], eng::code_of(perk.feature))
            << "only this perk's switch bit";
        g.press({perk.action});
        EXPECT_TRUE(economy::feature_active(g.stats, perk.feature));
        EXPECT_EQ(g.menu.message, perk.on);
        EXPECT_EQ(g.stats.money, 0) << "toggling is free";
    }
}

TEST(MenuGarageActions, PerksReachTheCarDrivenOnlyForTheEngineAndTheRocket) {
    Garage g;
    g.drive(VehicleKind::PickupTruck);
    g.stats.money = 100000;
    g.stats.resources = {0, 0, 2, 0, 3, 0};
    g.press({K::RocketBoost});
    EXPECT_EQ(g.stats.upgrades[economy::upgrade::kRocketBoost], 0) << "2 Iron is not enough";
    EXPECT_EQ(g.stats.money, 100000);
    g.stats.resources[menu::kIron] = 3;
    g.press({K::RocketBoost});
    EXPECT_TRUE(g.car().rocket_boost);
    g.press({K::RocketBoost});
    EXPECT_FALSE(g.car().rocket_boost) << "switched off while driving";
    g.press({K::AlienEngine});
    EXPECT_TRUE(g.car().alien_engine);

    g.car().alien_engine = false;
    g.car().rocket_boost = true;
    g.press({K::SuperJump});
    g.press({K::SuperJump});
    EXPECT_FALSE(g.car().alien_engine) << "Super Jump touches no vehicle";
    EXPECT_TRUE(g.car().rocket_boost);
}

TEST(MenuGarageActions, ServicesDetectorCowDisasterAndSale) {
    Garage g;
    g.stats.money = 1200 + 2500 + 150;
    g.press({K::BuyMetalDetector});
    g.press({K::BuyMetalDetector});
    EXPECT_EQ(g.stats.detector, 1u);
    g.press({K::AdoptCow});
    g.press({K::AdoptCow});
    EXPECT_TRUE(g.stats.pet);
    const std::string name(menu::pet_name(1337));
    EXPECT_EQ(g.menu.message, "You adopted " + name + "! " + name + " will follow you everywhere. Everywhere.");
    EXPECT_EQ(g.stats.money, 150) << "each bought once";
    g.press({K::OrderDisaster});
    EXPECT_EQ(g.stats.money, 0);
    ASSERT_EQ(sent(g.disasters).size(), 1u);
    EXPECT_EQ(sent(g.disasters)[0].kind, 255);
    EXPECT_EQ(g.menu.screen, MenuState::Closed);
    g.menu.screen = MenuState::Garage;
    g.press({K::WhistleForCow});
    EXPECT_EQ(sent(g.whistles).size(), 1u);
    EXPECT_EQ(g.menu.screen, MenuState::Closed);

    g.menu.message.clear();
    g.stats.resources = {};
    g.press({K::SellResources});
    EXPECT_TRUE(sent(g.earnings).empty()) << "selling nothing pays nothing";
    EXPECT_TRUE(g.menu.message.empty());
    g.stats.resources = {10, 0, 0, 1, 0, 0};
    g.press({K::SellResources});
    ASSERT_EQ(sent(g.earnings).size(), 1u);
    EXPECT_EQ(sent(g.earnings)[0].amount, 45);
    EXPECT_EQ(sent(g.earnings)[0].reason, "SOLD RESOURCES");
    EXPECT_EQ(g.stats.money, 0) << "the economy pays the Earn, not the garage";
    EXPECT_EQ(g.stats.resources, (std::array<std::uint32_t, 6>{}));
    EXPECT_EQ(g.menu.message, "Sold everything for $45. The factory district thanks you.");
}

TEST(MenuGarageActions, IndustryRows) {
    Garage g;
    g.works.efficiency = 4;
    g.stats.money = 4500 + 6000 + 3600;
    g.press({K::UpgradeIndustry});
    EXPECT_EQ(g.works.efficiency, 5u);
    g.press({K::UpgradeIndustry});
    EXPECT_EQ(g.works.efficiency, 5u) << "the top level";
    g.press({K::BuyLogistics});
    g.press({K::BuyNightShift});
    EXPECT_TRUE(g.works.logistics && g.works.night_shift);
    EXPECT_EQ(g.stats.money, 0);
    g.stats.money = 10000;
    g.press({K::BuyLogistics});
    EXPECT_EQ(g.stats.money, 10000) << "owned once";
}

// ---- the page's pieces ----

TEST(MenuGaragePage, TilesOwnedOverLockedFaintWhenUnaffordable) {
    economy::Stats s;
    s.money = price(VehicleKind::Sofa);
    s.owned = {0, code(VehicleKind::Tank)};
    const std::string sofa = "$" + format_thousands(price(VehicleKind::Sofa));
    struct Case { const char* what; VehicleKind kind; std::string state; glm::vec4 colour; };
    for (const Case& c : {Case{"owned, though the rank is short", VehicleKind::Tank, "OWNED", menu::palette::kMint},
                          Case{"locked by rank", VehicleKind::Helicopter, "RANK 4", menu::palette::kCoral},
                          Case{"affordable with exactly its price", VehicleKind::Sofa, sofa, menu::palette::kGold},
                          Case{"a rank-1 kind at rank 0", VehicleKind::Bathtub, "RANK 1", menu::palette::kCoral}}) {
        SCOPED_TRACE(c.what);
        const menu::VehicleTile tile = menu::vehicle_tile(code(c.kind), s);
        EXPECT_EQ(tile.state, c.state);
        EXPECT_EQ(tile.state_colour, c.colour);
    }
    s.money = price(VehicleKind::Sofa) - 1;
    const menu::VehicleTile dear = menu::vehicle_tile(code(VehicleKind::Sofa), s);
    EXPECT_EQ(dear.state, sofa);
    EXPECT_EQ(dear.state_colour, menu::palette::kFaint) << "neither owned nor affordable nor locked";
}

TEST(MenuGaragePage, FillsLevelBarsAndStatRows) {
    EXPECT_FLOAT_EQ(menu::bar_fill(0.0f), 0.02f);
    EXPECT_FLOAT_EQ(menu::bar_fill(-1.0f), 0.02f);
    EXPECT_FLOAT_EQ(menu::bar_fill(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(menu::bar_fill(3.0f), 1.0f);
    EXPECT_EQ(menu::level_bar(0), "---");
    EXPECT_EQ(menu::level_bar(2), "##-");
    EXPECT_EQ(menu::level_bar(3), "###");
    EXPECT_EQ(menu::level_bar(9), "###");

    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(VehicleKind::Supercar);
    const auto plain = menu::stat_rows(spec, 0);
    for (const menu::StatRow& r : plain) EXPECT_FLOAT_EQ(r.base, r.upgraded) << r.label << ": no tuning, no gold";
    const auto tuned = menu::stat_rows(spec, 0x00030202u);  // engine 2, tyres 2, brakes 3
    EXPECT_FLOAT_EQ(tuned[0].upgraded, tuned[0].base * 1.1f);
    EXPECT_FLOAT_EQ(tuned[1].upgraded, tuned[1].base * 1.28f);
    EXPECT_FLOAT_EQ(tuned[2].upgraded, tuned[2].base * 1.14f);
    EXPECT_FLOAT_EQ(tuned[3].upgraded, tuned[3].base * 1.6f);
    EXPECT_FLOAT_EQ(tuned[4].upgraded, tuned[4].base);
    EXPECT_EQ(tuned[5].value, fmt::format("{:.0f} kg", spec.handling.mass));
    const vehicles::Handling driven = vehicles::tuned_handling(VehicleKind::Supercar, 0x00030202u);
    EXPECT_FLOAT_EQ(tuned[0].upgraded * 80.0f, driven.top_speed) << "the bar is the speed the car gets";
}

TEST(MenuGaragePage, RepairButton) {
    using menu::PlayersCar;
    struct Case { const char* what; std::optional<PlayersCar> car; std::int64_t money; std::string label; bool enabled; };
    for (const Case& c : {Case{"no car", std::nullopt, 1000, "REPAIR: NO VEHICLE", false},
                          Case{"whole", PlayersCar{0, 100.0f, 100.0f, false}, 1000, "REPAIR: NOTHING TO FIX", false},
                          Case{"whole but burning", PlayersCar{0, 100.0f, 100.0f, true}, 1000,
                               "REPAIR YOUR PICKUP TRUCK OF DESTINY ($40)", true},
                          Case{"wrecked", PlayersCar{0, 0.0f, 0.0f, false}, 1000,
                               "REPAIR YOUR PICKUP TRUCK OF DESTINY ($96)", true},
                          Case{"wrecked and broke", PlayersCar{0, 0.0f, 0.0f, false}, 95,
                               "REPAIR YOUR PICKUP TRUCK OF DESTINY ($96)", false}}) {
        SCOPED_TRACE(c.what);
        const menu::PanelButton b = menu::repair_button(c.car, c.money, 1);
        EXPECT_EQ(b.label, c.label);
        EXPECT_EQ(b.action.has_value(), c.enabled);
    }
}

}  // namespace
