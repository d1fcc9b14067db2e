// The garage, wardrobe and paint shop pages: what their rows say and offer for a state, and
// the pages built whole the way the menu builds them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "economy/economy.h"
#include "industry_state/industry_state.h"
#include "menu/garage_page.h"
#include "menu/style_pages.h"
#include "menu_widgets/menu_widgets.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "support/menu_tree.h"
#include "vehicles/vehicle.h"
#include "wardrobe/wardrobe.h"

namespace {

using menu::CatalogueRow;
using menu::MenuAction;
using menu::MenuState;
using K = MenuAction::Kind;

struct Named {
    std::string name;
    std::string unlock;
};

std::vector<Named> named(const std::vector<CatalogueRow>& rows) {
    std::vector<Named> out;
    for (const CatalogueRow& r : rows) out.push_back({r.name, r.unlock_text});
    return out;
}

void expect_rows(const std::vector<CatalogueRow>& rows, const std::vector<Named>& want) {
    const std::vector<Named> got = named(rows);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].name) << i;
        EXPECT_EQ(got[i].unlock, want[i].unlock) << want[i].name;
    }
}

const CatalogueRow& row_named(const std::vector<CatalogueRow>& rows, std::string_view name) {
    for (const CatalogueRow& r : rows)
        if (r.name == name) return r;
    ADD_FAILURE() << "no row " << name;
    return rows.front();
}

TEST(MenuStylePages, TheCataloguesNamesAndPrices) {
    const economy::Stats s;
    const std::string crown = "rank: " + economy::rank_title(6);
    const std::string monocle = "rank: " + economy::rank_title(5);
    expect_rows(menu::hat_rows(s), {{"Hard Hat (Classic)", "free"}, {"No Hat (Brave)", "free"}, {"A Bucket", "$50"},
                                    {"Baseball Cap", "$150"}, {"Traffic Cone", "$250"}, {"Party Hat", "$400"},
                                    {"Top Hat (Fancy)", "$600"}, {"Chef's Hat", "$700"}, {"Cowboy Hat", "$900"},
                                    {"Viking Helmet", "$1,800"}, {"Propeller Beanie", "5 trophies"},
                                    {"Gnome Hat", "find 10 gnomes"}, {"The Crown", crown},
                                    {"Tyrolean Hat (Feather Included)", "$500"}});
    expect_rows(menu::glasses_rows(s), {{"Sunglasses (Cool)", "$300"}, {"Nerd Glasses", "$200"}, {"3D Glasses", "$450"},
                                        {"A Monocle", monocle}, {"Star Glasses", "8 trophies"}});
    expect_rows(menu::face_rows(s), {{"A Moustache", "free"}, {"A Big Beard", "free"},
                                     {"A Handlebar Moustache", "free"}, {"A Clown Nose", "free"}});
    expect_rows(menu::back_rows(s), {{"A Backpack", "$400"}, {"A Superhero Cape", "$1,500"},
                                     {"A Jetpack (Decorative)", "$3,000"}, {"A Guitar", "$900"},
                                     {"Angel Wings", "find 20 gnomes"}, {"Karnaval Feathers", "dance in the Gran Marcha"}});
    expect_rows(menu::paint_rows(s), {{"Factory Default", "free"}, {"Toy Red", "$200"}, {"Pool Blue", "$200"},
                                      {"Mint Condition", "$300"}, {"Bubblegum", "$300"}, {"Sunshine", "$300"},
                                      {"Grape Soda", "$400"}, {"Midnight Matte", "$800"}, {"Chrome", "$3,000"},
                                      {"Solid Gold", "$5,000"}, {"Glow in the Dark", "10 trophies"},
                                      {"Missing Texture", "find 5 Known Issues"}, {"Rainbow (Animated)", "find 25 gnomes"}});
    expect_rows(menu::underglow_rows(s), {{"No Underglow", "free"}, {"Hot Pink", "$1,500"}, {"Cyber Cyan", "$1,500"},
                                          {"Toxic Green", "$1,500"}, {"Sunset Orange", "$1,500"},
                                          {"Disco (Animated)", "15 trophies"}});
    expect_rows(menu::horn_rows(s), {{"Dorvel Horn", "free"}, {"Clown Horn", "$300"}, {"Train Horn", "$800"},
                                     {"A Cow", "$500"}, {"La Cucaracha", "$1,200"}});
}

std::uint64_t gnomes(int n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

TEST(MenuStylePages, UnlocksByProgressAndWhatTheButtonsSay) {
    struct Case {
        const char* what;
        std::vector<CatalogueRow> (*rows)(const economy::Stats&);
        std::string_view item;
        void (*set)(economy::Stats&);
        std::string label;
        bool enabled;
    };
    const Case cases[] = {
        {"The Crown at rank 6, never bought", menu::hat_rows, "The Crown", [](economy::Stats& s) { s.rank = 6; }, "WEAR", true},
        {"The Crown at rank 5", menu::hat_rows, "The Crown", [](economy::Stats& s) { s.rank = 5; }, "LOCKED", false},
        {"Angel Wings at 20 gnomes", menu::back_rows, "Angel Wings", [](economy::Stats& s) { s.gnomes = gnomes(20); }, "WEAR", true},
        {"Angel Wings at 19", menu::back_rows, "Angel Wings", [](economy::Stats& s) { s.gnomes = gnomes(19); }, "LOCKED", false},
        {"Rainbow at 25 gnomes", menu::paint_rows, "Rainbow (Animated)", [](economy::Stats& s) { s.gnomes = gnomes(25); }, "USE", true},
        {"Rainbow at 24", menu::paint_rows, "Rainbow (Animated)", [](economy::Stats& s) { s.gnomes = gnomes(24); }, "LOCKED", false},
        {"a face piece is always yours", menu::face_rows, "A Clown Nose", [](economy::Stats&) {}, "WEAR", true},
        {"glasses worn come off", menu::glasses_rows, "Nerd Glasses",
         [](economy::Stats& s) { s.owned_glasses = 2; s.glasses = 2; }, "TAKE OFF", true},
        {"a hat worn is never taken off", menu::hat_rows, "A Bucket",
         [](economy::Stats& s) { s.owned_hats = 4; s.hat = 2; }, "WEARING", true},
        {"a price with the money", menu::paint_rows, "Pool Blue", [](economy::Stats& s) { s.money = 200; }, "BUY $200", true},
        {"a price without", menu::paint_rows, "Pool Blue", [](economy::Stats& s) { s.money = 199; }, "BUY $200", false},
        {"the paint in use", menu::paint_rows, "Factory Default", [](economy::Stats&) {}, "IN USE", true},
        {"the first horn comes with the car", menu::horn_rows, "Dorvel Horn", [](economy::Stats& s) { s.horn = 3; }, "USE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        economy::Stats s;
        c.set(s);
        const std::vector<CatalogueRow> rows = c.rows(s);
        const CatalogueRow& r = row_named(rows, c.item);
        const menu::RowButton b = menu::catalogue_button(r);
        EXPECT_EQ(b.label, c.label);
        EXPECT_EQ(b.enabled, c.enabled);
        if (c.enabled) {
            EXPECT_TRUE(b.action);
        }
    }
    economy::Stats s;
    s.owned_glasses = 2;
    s.glasses = 2;
    const CatalogueRow nerd = row_named(menu::glasses_rows(s), "Nerd Glasses");
    EXPECT_EQ(menu::catalogue_button(nerd).action, (MenuAction{K::ChangeLook, 9, 2})) << "the wear action takes them off";
    s.rank = 5;
    EXPECT_EQ(row_named(menu::hat_rows(s), "The Crown").unlock_text, "rank: " + economy::rank_title(6));
}

TEST(MenuStylePages, PaintShopChipsAndTitle) {
    EXPECT_EQ(menu::paint_name(200), "Rainbow (Animated)") << "past the table: the last row";
    EXPECT_EQ(menu::underglow_name(9), "Disco (Animated)");
    EXPECT_EQ(menu::horn_name(77), "La Cucaracha");
    EXPECT_EQ(menu::paint_name(2), "Pool Blue");
    EXPECT_EQ(menu::paint_shop_title(std::nullopt), "(no car yet: here's a pickup to look at)");
    EXPECT_EQ(menu::paint_shop_title(menu::PlayersCar{2}), "YOUR HATCHBACK OF MILD REGRET");
    for (const CatalogueRow& r : menu::horn_rows({})) {
        ASSERT_TRUE(r.sound) << r.name << " has HEAR";
        EXPECT_EQ(r.sound->first, 17);
    }
}

// ---- the pages whole ----

struct ShopPageApp : test::MenuPageApp {
    ShopPageApp() {
        app.insert_resource(player::PlayerState{});
        app.insert_resource(industry::Industry{});
    }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    // The label of every pressable button, with its action.
    std::multimap<std::string, MenuAction> buttons() {
        std::multimap<std::string, MenuAction> out;
        app.world().query<eng::Entity, const MenuAction&>().each(
            [&](eng::Entity e, const MenuAction& a) { out.emplace(tree.label(e), a); });
        return out;
    }
    bool pressable(const std::string& label) { return buttons().count(label) > 0; }
};

TEST(MenuShopPages, TheGarageShowsTheStateOfTheMoment) {
    ShopPageApp t;
    t.stats().money = 1000;
    t.stats().tuning[0] = {2, 0, 0, 3};
    t.state().message = "Purchased: nothing yet.";
    t.show(MenuState::Garage);
    EXPECT_TRUE(t.shows("GARAGE & SHOP"));
    EXPECT_TRUE(t.shows("$ 1,000"));
    EXPECT_TRUE(t.shows("Purchased: nothing yet.")) << "the garage shows the notice";
    EXPECT_TRUE(t.shows("Pickup Truck of Destiny")) << "nothing selected shows kind 0";
    EXPECT_TRUE(t.shows("ENGINE  ##-"));
    EXPECT_TRUE(t.shows("TYRES  ---"));
    EXPECT_TRUE(t.shows("NITRO  ###"));
    EXPECT_FALSE(t.pressable("LEVEL 3  $4,500")) << "$1,000 does not pay the engine's third level";
    EXPECT_TRUE(t.shows("LEVEL 3  $4,500"));
    EXPECT_TRUE(t.pressable("LEVEL 1  $800"));
    EXPECT_TRUE(t.pressable("DELIVER IT  $25"));
    EXPECT_TRUE(t.shows("REPAIR: NO VEHICLE"));
    EXPECT_TRUE(t.shows("SELL ALL RESOURCES (+$29)")) << "the starting 4 wood, 6 stone and 5 stuff";
    const std::string pet = "ADOPT A PET COW ($2,500)";
    EXPECT_TRUE(t.shows(pet));
    EXPECT_FALSE(t.pressable(pet));
    EXPECT_TRUE(t.shows("OWNED")) << "the pickup's tile";
    EXPECT_EQ(t.buttons().count("MAXED"), 0u) << "a maxed track is a disabled button";
    EXPECT_TRUE(t.shows("MAXED"));

    const std::string hatchback = "BUY  $" + format_thousands(vehicles::vehicle_spec(vehicles::VehicleKind::Hatchback).price);
    t.state().selected_vehicle = 2;
    t.state().rebuild = true;
    t.app.update();
    EXPECT_TRUE(t.shows(hatchback));
    EXPECT_FALSE(t.pressable(hatchback)) << "$1,000 is short";
    t.stats().money = 1'000'000;
    t.state().rebuild = true;
    t.app.update();
    EXPECT_TRUE(t.pressable(hatchback));
    EXPECT_FALSE(t.shows("TUNING")) << "no tuning before it is yours";
    t.state().selected_vehicle = 28;
    t.state().rebuild = true;
    t.app.update();
    EXPECT_TRUE(t.shows("NEEDS RANK: " + economy::rank_title(4)));
}

TEST(MenuShopPages, TheGaragePlayerPanelReadsUpgradesAndIndustry) {
    ShopPageApp t;
    economy::Stats& s = t.stats();
    s.money = 15000;
    s.upgrade_level = 4;
    s.upgrades[economy::upgrade::kSuperJump] = 1;
    s.upgrades[economy::upgrade::kSwitchedOff] = 1;
    s.resources = {0, 0, 2, 0, 0, 0};
    s.pet = true;
    t.app.world().resource_mut<industry::Industry>()->efficiency = 5;
    t.app.world().resource_mut<industry::Industry>()->logistics = true;
    t.show(MenuState::Garage);
    EXPECT_TRUE(t.pressable("UPGRADE $15,000"));
    EXPECT_TRUE(t.pressable("OFF  (switch on)"));
    EXPECT_TRUE(t.shows("BUY $7,500 + 3 Iron"));
    EXPECT_FALSE(t.pressable("BUY $7,500 + 3 Iron")) << "2 iron";
    EXPECT_FALSE(t.pressable("BUY $6,000 + 3 Goo"));
    EXPECT_TRUE(t.pressable("BUY $3,500"));
    EXPECT_TRUE(t.shows("OWNED"));
    EXPECT_FALSE(t.pressable("BUY $6,000")) << "the Logistics Network is owned";
    EXPECT_TRUE(t.pressable("BUY $3,600"));
    EXPECT_TRUE(t.shows("Miner Efficiency (level 5/5): +40% output"));
    EXPECT_TRUE(t.pressable("WHISTLE FOR COWRTNEY")) << "no island: seed 0 names the cow";
}

TEST(MenuShopPages, TheWardrobeAndThePaintShop) {
    ShopPageApp t;
    t.stats().money = 150;
    t.state().message = "a notice from before";
    t.show(MenuState::Wardrobe);
    EXPECT_TRUE(t.shows("WARDROBE"));
    EXPECT_FALSE(t.shows("a notice from before")) << "only the garage shows the notice";
    EXPECT_TRUE(t.pressable("HI-VIS VEST: ON"));
    EXPECT_TRUE(t.pressable("SURPRISE ME"));
    const auto buttons = t.buttons();
    const auto cap = buttons.find("BUY $150");
    ASSERT_NE(cap, buttons.end());
    EXPECT_EQ(cap->second, (MenuAction{K::ChangeLook, 0, 3})) << "the Baseball Cap's purchase";
    EXPECT_TRUE(t.pressable("WEARING"));
    EXPECT_TRUE(t.shows("LOCKED"));

    t.show(MenuState::PaintShop);
    EXPECT_TRUE(t.shows("PAINT SHOP"));
    EXPECT_TRUE(t.shows("(no car yet: here's a pickup to look at)"));
    EXPECT_TRUE(t.shows("Factory Default"));
    EXPECT_EQ(t.buttons().count("HEAR"), 5u) << "every horn";
    EXPECT_TRUE(t.pressable("IN USE"));

    vehicles::Vehicle car;
    car.kind = vehicles::VehicleKind::Hatchback;
    t.app.world().resource_mut<player::PlayerState>()->last_vehicle = t.app.world().spawn(car);
    t.state().rebuild = true;
    t.app.update();
    EXPECT_TRUE(t.shows("YOUR HATCHBACK OF MILD REGRET"));
}

}  // namespace
