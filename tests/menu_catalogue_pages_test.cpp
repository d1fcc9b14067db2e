// The toy catalogue, the home's furniture and the known-issues tracker: what the pages offer
// for a state, and what their buttons do to the money, the furniture and the glitch switches.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "homes/homes.h"
#include "known_issues/known_issues.h"
#include "menu/catalogue_pages.h"
#include "support/menu_tree.h"
#include "support/sent.h"
#include "toys/toys.h"

namespace {

using menu::MenuAction;
using menu::MenuState;
using K = MenuAction::Kind;

using test::sent;

struct Page : test::MenuPageApp {
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    // Pressable buttons by label.
    std::multimap<std::string, MenuAction> buttons() {
        std::multimap<std::string, MenuAction> out;
        app.world().query<eng::Entity, const MenuAction&>().each(
            [&](eng::Entity e, const MenuAction& a) { out.emplace(tree.label(e), a); });
        return out;
    }
    std::vector<MenuAction> of_kind(K kind) {
        std::vector<MenuAction> out;
        for (const auto& [label, a] : buttons())
            if (a.kind == kind) out.push_back(a);
        return out;
    }
    // The panel's texts in tree order.
    std::vector<std::string> in_order() { return tree.texts(panel()); }
};

std::size_t index_of(const std::vector<std::string>& texts, std::string_view t) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == t) return i;
    ADD_FAILURE() << "no text " << t;
    return texts.size();
}

TEST(MenuToysPage, TheCatalogueSellsTwentyToysAtTheirPrices) {
    struct Row {
        std::size_t i;
        std::string_view name;
        std::int64_t price;
    };
    const Row rows[] = {{0, "Beach Ball", 5},   {5, "Explosive Barrel", 25}, {6, "Piano", 40},
                        {8, "Watermelon", 3},    {15, "Toilet", 5},           {16, "Bouncy Castle", 45},
                        {19, "Garden Gnome (Fake)", 5}};
    ASSERT_EQ(menu::TOY_CATALOGUE.size(), 20u);
    for (const Row& r : rows) {
        EXPECT_EQ(menu::TOY_CATALOGUE[r.i].name, r.name);
        EXPECT_EQ(menu::TOY_CATALOGUE[r.i].price, r.price) << r.name;
    }
    EXPECT_EQ(&menu::TOY_CATALOGUE, &toys::catalogue()) << "one table for the page and the toys";
}

TEST(MenuToysPage, BuyButtonsOpenAtThePriceExactly) {
    struct Case {
        std::int64_t money;
        std::vector<std::uint8_t> enabled;
    };
    std::vector<std::uint8_t> all;
    for (std::uint8_t i = 0; i < 20; ++i) all.push_back(i);
    const Case cases[] = {{4, {8}}, {2, {}}, {45, all}, {1'000'000, all}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.money);
        Page p;
        p.stats().money = c.money;
        p.show(MenuState::Toys);
        std::vector<std::uint8_t> got;
        for (const MenuAction& a : p.of_kind(K::BuyToy)) got.push_back(a.first);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.enabled);
        EXPECT_TRUE(p.shows("BUY  $45")) << "a disabled button still shows its price";
        EXPECT_EQ(p.buttons().count("CLOSE (B)"), 1u);
    }
}

TEST(MenuToysPage, TheMoneyBadgeAndTheRefusalLine) {
    struct Case {
        std::int64_t money;
        std::string badge;
    };
    for (const Case& c : {Case{1250, "$ 1,250"}, Case{-20, "$ -20"}, Case{0, "$ 0"}}) {
        Page p;
        p.stats().money = c.money;
        p.show(MenuState::Toys);
        EXPECT_TRUE(p.shows(c.badge)) << c.money;
    }
    const std::string intro = "Buy it and it lands right in front of you. No refunds. No questions. Some questions.";
    Page p;
    p.show(MenuState::Toys);
    std::vector<std::string> texts = p.in_order();
    EXPECT_EQ(texts[index_of(texts, intro) + 1], "Beach Ball") << "no notice line with no notice";
    p.state().message = "Piano costs $40. You have $4. The catalogue is disappointed in you.";
    p.state().rebuild = true;
    p.app.update();
    texts = p.in_order();
    EXPECT_EQ(texts[index_of(texts, intro) + 1], p.state().message);
}

TEST(MenuHomePage, CosinessPricesAndWhatIsOwned) {
    struct Case {
        const char* what;
        std::int64_t money;
        std::uint32_t furniture;
        std::vector<std::string> shown;
        std::vector<std::string> pressable;
        std::vector<std::string> not_pressable;
    };
    const Case cases[] = {
        {"nothing yet", 0, 0, {"cosiness 1", "$ 0", "Home"}, {"CLOSE (ESC)"}, {"BUY  $120"}},
        {"everything", 0, 0xFFF, {"cosiness 28"}, {}, {"BUY  $450"}},
        {"exactly the arcade", 2400, 0, {"BUY  $2400", "$ 2,400"}, {"BUY  $2400", "BUY  $1200", "BUY  $1500"}, {}},
        {"a dollar short", 2399, 0, {"$ 2,399"}, {"BUY  $1500"}, {"BUY  $2400"}},
        {"separators only in the badge", 12345, 0, {"$ 12,345", "BUY  $1200"}, {}, {}},
        {"a sofa and a rug", 0, 0b101, {"cosiness 6", "A Sofa", "A Rug"}, {}, {"BUY  $450", "BUY  $240"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        p.stats().money = c.money;
        p.stats().furniture = c.furniture;
        p.show(MenuState::Home);
        for (const std::string& t : c.shown) EXPECT_TRUE(p.shows(t)) << t;
        const auto b = p.buttons();
        for (const std::string& t : c.pressable) EXPECT_EQ(b.count(t), 1u) << t;
        for (const std::string& t : c.not_pressable) EXPECT_EQ(b.count(t), 0u) << t;
    }
    Page owned;
    owned.stats().furniture = 0b1;
    owned.show(MenuState::Home);
    const std::vector<std::string> texts = owned.in_order();
    const std::size_t sofa = index_of(texts, "A Sofa");
    EXPECT_EQ(texts[sofa + 2], "IN YOUR HOME") << "the owned card has no buy button";
}

TEST(MenuHomePage, TheHeadingNamesTheBestOwnedHomeOnTheIsland) {
    homes::Homes island;
    for (std::uint64_t kind : {0u, 2u, 1u}) island.for_sale.push_back(homes::HomeForSale{{}, {}, kind});
    struct Case {
        const char* what;
        const homes::Homes* homes;
        std::uint32_t owned;
        std::string_view heading;
    };
    homes::Homes sheds;
    sheds.for_sale.push_back(homes::HomeForSale{{}, {}, 0});
    const Case cases[] = {
        {"no houses placed", nullptr, 0b111, "Home"},
        {"nothing owned", &island, 0, "Home"},
        {"the shed and the mansion", &island, 0b101, "The Mansion (Suspiciously Cheap)"},
        {"the semi alone", &island, 0b010, "Semi-Detached Dorvelity"},
        {"a mansion owned but none on the island", &sheds, 0b100, "Home"},
    };
    for (const Case& c : cases) {
        economy::Stats s;
        s.homes = c.owned;
        EXPECT_EQ(menu::home_heading(c.homes, s), c.heading) << c.what;
    }
}

TEST(MenuKnownIssuesPage, FoundAndSwitchedOffAcrossTheRows) {
    struct Case {
        const char* what;
        std::uint32_t found;
        std::uint32_t off;
        std::string badge;
        std::vector<std::string> titles;  // rows 0, 1, 9, 10
        std::vector<std::string> switches;
    };
    const Case cases[] = {
        {"nothing found", 0, 0, "0/11 found", {"#001  ???", "#002  ???", "#010  ???", "#011  ???"}, {}},
        {"disabled but not found", 0, 0x7FF, "0/11 found", {"#001  ???", "#002  ???", "#010  ???", "#011  ???"}, {}},
        {"all found, none off", 0x7FF, 0, "11/11 found",
         {"#001  VOLUNTARY RAGDOLL   [WORKING AS INTENDED]", "#002  NOCLIP (TRIAL VERSION)   [WON'T FIX]",
          "#010  BIG HEAD MODE   [WORKING AS INTENDED]", "#011  DEVELOPER CONSOLE   [WON'T FIX]"},
         {"ON", "ON", "ON", "ON", "ON", "ON", "ON", "ON", "ON"}},
        {"all found, all off", 0x7FF, 0xFFFFFFFF, "11/11 found", {},
         {"OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF"}},
        {"bits past the table", 0xFFFFF800, 0, "0/11 found", {"#001  ???", "#011  ???"}, {}},
        {"the two that never switch", 0b100'0000'0001, 0b100'0000'0001, "2/11 found",
         {"#001  VOLUNTARY RAGDOLL   [WORKING AS INTENDED]", "#011  DEVELOPER CONSOLE   [WON'T FIX]"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        p.stats().features = {c.found, c.off};
        p.show(MenuState::KnownIssues);
        EXPECT_TRUE(p.shows(c.badge));
        for (const std::string& t : c.titles) EXPECT_TRUE(p.shows(t)) << t;
        std::vector<std::string> switches;
        for (const auto& [label, a] : p.buttons())
            if (a.kind == K::ToggleKnownIssue) {
                switches.push_back(label);
                EXPECT_GE(a.first, 1) << "row 0 never switches";
                EXPECT_LE(a.first, 9) << "row 10 never switches";
            }
        EXPECT_EQ(switches, c.switches);
        EXPECT_EQ(p.buttons().count("REPORT A BUG"), 1u);
        EXPECT_EQ(p.buttons().count("BACK (ESC)"), 1u);
    }
    Page hint;
    hint.show(MenuState::KnownIssues);
    EXPECT_TRUE(hint.shows("Hint: press Enter."));
    EXPECT_FALSE(hint.shows("Press Enter and type things. Try HELP. You didn't hear it from us."));
}

TEST(MenuKnownIssuesPage, TitlesAlwaysCarryThreeDigits) {
    EXPECT_EQ(menu::known_issue_title(10, false), "#011  ???");
    EXPECT_EQ(menu::known_issue_title(3, false), "#004  ???");
    EXPECT_EQ(menu::known_issue_title(0, true), "#001  VOLUNTARY RAGDOLL   [WORKING AS INTENDED]");
    for (std::size_t i = 0; i < known_issues::kIssueCount; ++i)
        EXPECT_EQ(known_issues::KNOWN_ISSUES[i].switchable, i >= 1 && i <= 9) << i;
}

TEST(MenuKnownIssuesPage, TheBugReplyFollowsThePlayTime) {
    struct Case {
        float playtime;
        std::size_t reply;
    };
    const Case cases[] = {{0.0f, 0},  {-3.0f, 0}, {-0.01f, 0}, {0.1f, 0}, {0.15f, 1},
                          {1.0f, 2},  {0.43f, 3}, {0.58f, 4},  {3e30f, 0}};
    for (const Case& c : cases) EXPECT_EQ(menu::bug_reply_index(c.playtime), c.reply) << c.playtime;
}

// The page's presses on a bare state, with the messages they send kept.
struct Presses {
    MenuState menu;
    economy::Stats stats;
    eng::Messages<toys::SpawnToy> toys;
    eng::Messages<common::PlaySfx> sounds;
    menu::CatalogueContext ctx{menu, stats, eng::MessageWriter<toys::SpawnToy>(&toys),
                               eng::MessageWriter<common::PlaySfx>(&sounds)};
    Presses() { menu.screen = MenuState::Toys; }
    void press(MenuAction a) { menu::apply_catalogue_action(a, ctx); }
};

TEST(MenuCataloguePresses, BuyingAToyPaysDropsItAndCloses) {
    Presses p;
    p.stats.money = 4;
    p.press({K::BuyToy, 6, 0});
    EXPECT_EQ(p.menu.message, "Piano costs $40. You have $4. The catalogue is disappointed in you.");
    EXPECT_EQ(p.menu.screen, MenuState::Toys);
    EXPECT_TRUE(sent(p.toys).empty());
    p.press({K::BuyToy, 8, 0});
    EXPECT_EQ(p.stats.money, 1);
    ASSERT_EQ(sent(p.toys).size(), 1u);
    EXPECT_EQ(sent(p.toys)[0].kind, 8u);
    EXPECT_EQ(p.menu.screen, MenuState::Closed);
    EXPECT_EQ(p.menu.message, "");

    Presses past;
    past.stats.money = 1000;
    past.press({K::BuyToy, 20, 0});
    EXPECT_EQ(past.stats.money, 1000);
    EXPECT_TRUE(sent(past.toys).empty());
    EXPECT_EQ(past.menu.screen, MenuState::Toys);
}

TEST(MenuCataloguePresses, FurnitureIsDeliveredOnceAndOnlyWithTheMoney) {
    Presses p;
    p.stats.money = 500;
    p.press({K::BuyFurnishing, 0, 0});
    EXPECT_EQ(p.menu.message, "A Sofa: delivered. It looks great. You look great.");
    EXPECT_EQ(p.stats.money, 50);
    EXPECT_EQ(p.stats.furniture, 1u);
    p.press({K::BuyFurnishing, 0, 0});
    EXPECT_EQ(p.stats.money, 50) << "owned already";
    EXPECT_NE(p.menu.message.find("One is plenty"), std::string::npos) << p.menu.message;
    p.press({K::BuyFurnishing, 9, 0});
    EXPECT_EQ(p.menu.message, "An Arcade Machine costs $2400. You have $50.");
    p.menu.message.clear();
    p.press({K::BuyFurnishing, 12, 0});
    EXPECT_EQ(p.menu.message, "") << "past the catalogue";
    EXPECT_EQ(p.stats.furniture, 1u);
}

TEST(MenuCataloguePresses, SwitchesFlipTheDisabledSetAndReportsAnswer) {
    Presses p;
    p.stats.features = {0x7FF, 0};
    p.press({K::ToggleKnownIssue, 2, 0});
    EXPECT_EQ(p.stats.features[1], 0b100u);
    EXPECT_EQ(p.menu.message, "THE KRAKEN: disabled. QA is sad.");
    p.press({K::ToggleKnownIssue, 2, 0});
    EXPECT_EQ(p.stats.features[1], 0u);
    EXPECT_EQ(p.menu.message, "THE KRAKEN: re-enabled. As intended.");
    p.press({K::ToggleKnownIssue, 11, 0});
    EXPECT_EQ(p.stats.features[1], 0u) << "no row 11";
    EXPECT_EQ(p.stats.features[0], 0x7FFu) << "the found set is the glitches' to write";

    p.stats.playtime = 0.0f;
    p.press({K::ReportBug, 0, 0});
    EXPECT_EQ(p.menu.message, "Thank you! Your bug has been reclassified as a feature.");
    ASSERT_EQ(sent(p.sounds).size(), 1u);
    EXPECT_EQ(sent(p.sounds)[0].sound, common::Sfx::NoticeChime);
    p.stats.playtime = 1.0f;
    p.press({K::ReportBug, 0, 0});
    EXPECT_EQ(p.menu.message, "Duplicate of #001: 'Everything is fine.' Closed.");
}

TEST(MenuCataloguePresses, APressedButtonReachesThePlayersStats) {
    eng::App app;
    app.insert_resource(MenuState{});
    app.insert_resource(economy::Stats{});
    app.add_message<toys::SpawnToy>();
    app.add_message<common::PlaySfx>();
    app.add_systems(eng::Update, eng::systems<menu::handle_catalogue_presses>());
    app.world().resource_mut<economy::Stats>()->money = 45;
    app.world().resource_mut<MenuState>()->screen = MenuState::Toys;
    app.world().spawn(eng::ui::Interaction::Pressed, MenuAction{K::BuyToy, 16, 0});
    app.world().spawn(eng::ui::Interaction::Hovered, MenuAction{K::BuyToy, 8, 0});
    app.update();
    EXPECT_EQ(app.world().resource<economy::Stats>()->money, 0);
    EXPECT_EQ(app.world().resource<MenuState>()->screen, MenuState::Closed);
}

}  // namespace
