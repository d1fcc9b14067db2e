// The jobs board and the trophy case: the careers' ranks, pay and shift buttons, every
// trophy lit or dim by its bit, and the personal bests as the case writes them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "careers/careers.h"
#include "economy/economy.h"
#include "engine/render.h"
#include "menu/board_page.h"
#include "menu/record_pages.h"
#include "menu_widgets/menu_widgets.h"
#include "stunts_state/stunts_state.h"
#include "support/menu_tree.h"
#include "trophies/trophies.h"
#include "ui_kit/ui_kit.h"
#include "waypoint/waypoint.h"

namespace {

using menu::MenuAction;
using menu::MenuState;
using K = MenuAction::Kind;

struct Page : test::MenuPageApp {
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    std::multimap<std::string, MenuAction> buttons() {
        std::multimap<std::string, MenuAction> out;
        app.world().query<eng::Entity, const MenuAction&>().each(
            [&](eng::Entity e, const MenuAction& a) { out.emplace(tree.label(e), a); });
        return out;
    }
    std::optional<glm::vec4> colour_of(std::string_view text) {
        const std::optional<eng::Entity> e = this->text(text);
        if (!e) return std::nullopt;
        return app.world().get<eng::ui::TextColor>(*e)->color;
    }
};

TEST(MenuJobsPage, RanksPayAndProgressByTheCounter) {
    struct Case {
        std::uint8_t career;
        std::uint32_t calls;
        std::string line;
    };
    const Case cases[] = {
        {0, 0, "Trainee Bandage Holder | 0 calls | pay x1.50 | 4 more calls to Paramedic"},
        {0, 3, "Trainee Bandage Holder | 3 calls | pay x1.50 | 1 more call to Paramedic"},
        {0, 4, "Paramedic | 4 calls | pay x1.72 | 8 more calls to Senior Paramedic"},
        {4, 54, "Detective (Traffic) | 54 calls | pay x2.18 | 1 more call to Lieutenant"},
        {4, 55, "Lieutenant | 55 calls | pay x2.40 | 45 more calls to Chief of Police"},
        {0, 99, "Doctor (Probably) | 99 calls | pay x2.40 | 1 more call to Chief of Medicine"},
        // 1.75 x 1.5 is 2.625 exactly in f32: the tie goes to the even digit.
        {0, 100, "Chief of Medicine | 100 calls | pay x2.62 | top of the ladder"},
        {10, 5000, "Minister of Holes | 5000 calls | pay x2.62 | top of the ladder"},
    };
    for (const Case& c : cases) EXPECT_EQ(menu::career_line(c.career, c.calls), c.line);
}

TEST(MenuJobsPage, ElevenCardsAndTheShiftRunning) {
    Page idle;
    idle.show(MenuState::Jobs);
    std::vector<std::uint8_t> starts;
    for (const auto& [label, a] : idle.buttons())
        if (label == "START SHIFT") starts.push_back(a.first);
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(idle.buttons().count("END SHIFT"), 0u);
    EXPECT_EQ(idle.buttons().count("CLOSE (L)"), 1u);
    EXPECT_FALSE(idle.shows("ON ANOTHER SHIFT"));

    Page busy;
    careers::Careers jobs;
    jobs.shift.emplace();
    jobs.shift->career = 4;
    jobs.shift->calls = 2;
    jobs.shift->earned = 180;
    busy.app.insert_resource(std::move(jobs));
    busy.show(MenuState::Jobs);
    const std::string line = "ON SHIFT: Traffic Cop  (2 of 4 calls done, $180 so far)";
    EXPECT_TRUE(busy.shows(line));
    EXPECT_EQ(busy.colour_of(line), careers::hex_colour(0x1E88E5));
    EXPECT_EQ(busy.buttons().count("END SHIFT"), 2u) << "the line's and the card's";
    EXPECT_EQ(busy.buttons().count("START SHIFT"), 0u);
    EXPECT_EQ(busy.buttons().count("ON ANOTHER SHIFT"), 0u) << "disabled";
    std::size_t others = 0;
    for (const std::string& t : busy.texts()) others += t == "ON ANOTHER SHIFT" ? 1 : 0;
    EXPECT_EQ(others, 10u);
}

TEST(MenuTrophyCase, LitByTheirBitsAcrossTheTwoHalves) {
    struct Case {
        const char* what;
        std::array<unsigned __int128, 2> set;
        std::string badge;
        std::vector<std::uint64_t> lit;
    };
    const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
    const Case cases[] = {
        {"none", {0, 0}, "0/197 unlocked", {}},
        {"trophy 127, the low half's top bit", {static_cast<unsigned __int128>(1) << 127, 0}, "1/197 unlocked", {127}},
        {"trophy 128, the high half's first bit", {0, 1}, "1/197 unlocked", {128}},
        {"all", {all, (static_cast<unsigned __int128>(1) << 69) - 1}, "197/197 unlocked", {0, 127, 128, 196}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page p;
        p.stats().trophies = c.set;
        p.show(MenuState::TrophyCase);
        EXPECT_TRUE(p.shows(c.badge));
        std::size_t dim = 0;
        for (std::uint64_t j = 0; j < trophies::kTrophyCount; ++j) {
            const std::optional<glm::vec4> name = p.colour_of(trophies::trophy(j).name);
            ASSERT_TRUE(name) << j;
            const bool lit = std::find(c.lit.begin(), c.lit.end(), j) != c.lit.end();
            if (*name == menu::palette::kFaint) ++dim;
            if (lit) {
                EXPECT_EQ(*name, menu::palette::kNearWhite) << j;
                EXPECT_EQ(p.colour_of(trophies::trophy(j).description), menu::palette::kGold) << j;
            }
        }
        if (c.lit.empty()) {
            EXPECT_EQ(dim, trophies::kTrophyCount);
        } else if (c.lit.size() == 1) {
            EXPECT_EQ(dim, trophies::kTrophyCount - 1);
        }
        EXPECT_EQ(p.buttons().count("BACK (ESC)"), 1u);
    }
}

TEST(MenuTrophyCase, PersonalBestsAsTheCaseWritesThem) {
    economy::Stats s;
    s.topspeed = 87.6f;
    s.airtime = 2.0f;
    s.bestcombo = 7;
    s.soccer = 3;
    s.bowling = 10;
    s.personal_records.fourth = 88;
    s.personal_records.fifth = 2;
    s.races = {12.5f, 0.0f, 0.001f, -1.0f};
    s.stunts = 0b1011;
    s.sights = 0b10001;
    const auto bests = menu::personal_bests(s, 12);
    const std::vector<std::pair<std::string_view, std::string>> want{
        {"Top speed", "88 km/h"},      {"Airtime", "2.0s"},       {"Longest flop", "0 m"},
        {"Combo", "x7"},               {"Car Soccer", "3 goals"}, {"Cow Bowling", "10/10"},
        {"Parking", "88/100"},         {"Golden gnomes", "2"},    {"Time trials", "2/10 finished"},
        {"Stunt jumps", "3/12"},       {"Sights", "2/5"},
    };
    ASSERT_EQ(bests.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(bests[i].first, want[i].first);
        EXPECT_EQ(bests[i].second, want[i].second) << want[i].first;
    }
    s.personal_records.flop_height = 240.5f;
    EXPECT_EQ(menu::personal_bests(s, 0)[2].second, "240 m") << "a tie rounds to even";
    EXPECT_EQ(menu::personal_bests(s, 0)[9].second, "3/0") << "no stunt jumps on the island yet";
}

TEST(MenuTrophyCase, StuntJumpsCountTheSitesPlacedOnTheIsland) {
    Page none;
    none.stats().stunts = 0b1;
    none.show(MenuState::TrophyCase);
    EXPECT_TRUE(none.shows("1/0")) << "no sites resource: nothing placed";
    Page placed;
    placed.stats().stunts = 0b101;
    stunts::StuntSites sites;
    sites.sites.resize(7);
    placed.app.insert_resource(std::move(sites));
    placed.show(MenuState::TrophyCase);
    EXPECT_TRUE(placed.shows("2/7"));
}

}  // namespace

namespace {

TEST(MenuThingsToDo, DistancesInMetresThenKilometres) {
    struct Case {
        float metres;
        std::string text;
    };
    const Case cases[] = {{240.3f, "240 m"}, {0.0f, "0 m"},        {999.4f, "999 m"},
                          {999.6f, "1000 m"}, {1000.0f, "1.0 km"}, {1300.0f, "1.3 km"}};
    for (const Case& c : cases) EXPECT_EQ(menu::distance_text(c.metres), c.text) << c.metres;
}

activities::BoardEntry entry(std::string_view title, std::uint8_t screen, std::optional<activities::BoardTarget> at,
                             std::string line) {
    activities::BoardEntry e;
    e.title = title;
    e.help = "Somewhere to be.";
    e.screen = screen;
    e.target = std::move(at);
    e.line = std::move(line);
    return e;
}

TEST(MenuThingsToDo, CardsGoThereOrShowTheWay) {
    using activities::BoardEntry;
    Page p;
    activities::Board board;
    board.origin = {10.0f, 0.0f, 0.0f};
    board.entries = {
        entry("TOYS", 3, std::nullopt, ""),
        entry("STUNT JUMPS", BoardEntry::kNoScreen, activities::BoardTarget{{10.0f, 0.0f, 240.3f}, "a stunt jump"},
              "2 of 9 done"),
        entry("GNOMES", BoardEntry::kNoScreen, std::nullopt, "all found"),
        entry("JOURNAL", 4, activities::BoardTarget{{0.0f, 0.0f, 0.0f}, "ignored"}, ""),
    };
    p.app.insert_resource(std::move(board));
    p.show(MenuState::ThingsToDo);
    const auto b = p.buttons();
    ASSERT_EQ(b.count("GO THERE"), 2u);
    std::vector<K> opens;
    for (auto [it, end] = b.equal_range("GO THERE"); it != end; ++it) opens.push_back(it->second.kind);
    std::sort(opens.begin(), opens.end());
    EXPECT_EQ(opens, (std::vector<K>{K::OpenToys, K::OpenJournal}));
    ASSERT_EQ(b.count("SHOW ME  (240 m)"), 1u) << "only the row with a place and no page";
    EXPECT_EQ(b.find("SHOW ME  (240 m)")->second, (MenuAction{K::GoTo, 1, 0}));
    EXPECT_TRUE(p.shows("nearest: a stunt jump"));
    EXPECT_FALSE(p.shows("nearest: ignored"));
    EXPECT_TRUE(p.shows("all found")) << "a row without a place still says how it goes";
    std::size_t statuses = 0;
    for (const std::string& t : p.tree.texts(p.panel())) statuses += t.empty() ? 1 : 0;
    EXPECT_EQ(statuses, 0u) << "an empty status has no line";
    EXPECT_FALSE(p.shows("FORGET IT"));
    EXPECT_EQ(b.count("CLOSE (O)"), 1u);
}

TEST(MenuThingsToDo, TheWaypointLineWithItsDistance) {
    Page p;
    activities::Waypoint w;
    w.name = "the lighthouse";
    w.target = glm::vec3(0.0f, 0.0f, 999.6f);
    p.app.insert_resource(std::move(w));
    p.show(MenuState::ThingsToDo);
    EXPECT_TRUE(p.shows("HEADING FOR: the lighthouse (1000 m)"));
    EXPECT_EQ(p.buttons().count("FORGET IT"), 1u);
}

}  // namespace

// Every page's coloured badge is tinted in its palette colour: the kit's panel takes linear
// colour, so a page that hands it the sRGB palette unconverted draws a paler badge.
TEST(MenuBadges, EveryBadgeIsTintedInItsPaletteColour) {
    struct Case {
        std::uint8_t screen;
        std::string badge;
        glm::vec4 colour;
    };
    const Case cases[] = {
        {MenuState::TrophyCase, "0/197 unlocked", menu::palette::kGold},
        {MenuState::Garage, "$ 250", menu::palette::kMint},
        {MenuState::Wardrobe, "$ 250", menu::palette::kMint},
        {MenuState::Toys, "$ 250", menu::palette::kMint},
        {MenuState::Home, "$ 250", menu::palette::kMint},
        {MenuState::Home, "cosiness 1", menu::palette::kGold},
        {MenuState::KnownIssues, "0/11 found", menu::palette::kSky},
        {MenuState::Journal, "0.0% explored", menu::palette::kMint},
        {MenuState::PostcardAlbum, "0/17 collected", menu::palette::kGold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badge);
        Page p;
        p.show(c.screen);
        const std::optional<eng::Entity> text = p.text(c.badge);
        ASSERT_TRUE(text);
        const eng::ChildOf* pill = p.app.world().get<eng::ChildOf>(*text);
        ASSERT_NE(pill, nullptr);
        const eng::ui::BackgroundGradient* fill = p.app.world().get<eng::ui::BackgroundGradient>(pill->parent);
        ASSERT_NE(fill, nullptr);
        const auto [node, radius, want, border, shadow] =
            ui_kit::panel_node(eng::ui::Node{}, 14.0f, eng::srgb_to_linear(c.colour));
        ASSERT_EQ(fill->gradients.size(), 1u);
        ASSERT_EQ(fill->gradients[0].stops.size(), want.gradients[0].stops.size());
        for (std::size_t i = 0; i < want.gradients[0].stops.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(fill->gradients[0].stops[i].color[k], want.gradients[0].stops[i].color[k], 1e-4f)
                    << "stop " << i << " channel " << k;
        EXPECT_EQ(p.app.world().get<eng::ui::TextColor>(*text)->color, menu::badge_text(c.colour));
    }
}
