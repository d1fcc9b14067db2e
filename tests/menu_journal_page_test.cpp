// The island journal: the explored share, towns by their bit, the singular and plural
// headings, the overheard log and the catchphrases looked up in the running-gag catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "economy/economy.h"
#include "explore/explore.h"
#include "menu/journal_page.h"
#include "menu_widgets/menu_widgets.h"
#include "support/menu_tree.h"
#include "worldgen/layout.h"

namespace {

using menu::MenuState;

struct Journal : test::MenuPageApp {
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    std::size_t count(std::string_view t) {
        std::size_t n = 0;
        for (const std::string& s : texts()) n += s == t ? 1 : 0;
        return n;
    }
};

TEST(MenuJournal, ExploredShareAndTownLines) {
    EXPECT_EQ(menu::explored_percent(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(menu::explored_percent(1, 8), 12.5f);
    struct Case {
        std::string_view name;
        std::uint8_t culture;
        bool found;
        std::string line;
    };
    const Case cases[] = {
        {"Hanamura", 1, true, "+ Hanamura  (Japanese town)"}, {"Hanamura", 1, false, "? ???  (a Japanese town)"},
        {"Quillby", 0, true, "+ Quillby"},                    {"Quillby", 0, false, "? ???"},
        {"Big Dorvel", 5, false, "? ???  (a the big city)"},  {"Odd", 9, true, "+ Odd"},
    };
    for (const Case& c : cases) EXPECT_EQ(menu::town_line(c.name, c.culture, c.found), c.line);
}

TEST(MenuJournal, CareersAndHeartsByTheirCounters) {
    struct Calls {
        std::uint32_t calls;
        std::string progress;
    };
    for (const Calls& c : {Calls{3, "3 calls, 1 to the next rank"}, Calls{4, "4 calls, 8 to the next rank"},
                           Calls{99, "99 calls, 1 to the next rank"}, Calls{100, "100 calls. The top."}})
        EXPECT_EQ(menu::career_journal_progress(c.calls), c.progress);
    struct Hearts {
        std::uint32_t points;
        std::string shown;
    };
    for (const Hearts& h : {Hearts{0, "....."}, Hearts{29, "....."}, Hearts{30, "*...."}, Hearts{150, "*****"},
                            Hearts{100000, "*****"}})
        EXPECT_EQ(menu::hearts(h.points), h.shown) << h.points;
    Journal j;
    j.stats().friend0 = 30;
    j.stats().friend1 = 29;
    j.stats().jobcop = 4;
    j.show(MenuState::Journal);
    EXPECT_TRUE(j.shows("Traffic Cop: Officer"));
    EXPECT_TRUE(j.shows("   4 calls, 8 to the next rank  (at Dorvel Police Department)"));
    const std::optional<eng::Entity> gary = j.text("Gary the Jogger  *....");
    const std::optional<eng::Entity> pam = j.text("Mayor Pam  .....");
    ASSERT_TRUE(gary && pam);
    EXPECT_EQ(j.app.world().get<eng::ui::TextColor>(*gary)->color, menu::palette::kNearWhite);
    EXPECT_EQ(j.app.world().get<eng::ui::TextColor>(*pam)->color, menu::palette::kMuted) << "pale below 30";
}

TEST(MenuJournal, HeadingsCountInTheSingularAndPlural) {
    EXPECT_EQ(menu::overheard_heading(1, 1), "OVERHEARD (1 line, 1 conversation)");
    EXPECT_EQ(menu::overheard_heading(2, 0), "OVERHEARD (2 lines, 0 conversations)");
    EXPECT_EQ(menu::speaker_description(30), "Gary the Jogger");
    EXPECT_EQ(menu::speaker_description(39), "DJ Wub");
    EXPECT_EQ(menu::speaker_description(40), "");
}

TEST(MenuJournal, AnEmptyIslandShowsItsEmptyStates) {
    Journal j;
    explore::Discoveries none;
    j.app.insert_resource(std::move(none));
    j.show(MenuState::Journal);
    EXPECT_EQ(j.count("0.0% explored"), 1u) << "the badge";
    EXPECT_TRUE(j.shows("0.0% explored. The fog on the map clears as you go (higher up, further)."));
    EXPECT_TRUE(j.shows("0/30 secrets"));
    EXPECT_TRUE(j.shows("SIGHTINGS 0/5"));
    EXPECT_EQ(j.count("? ???"), 5u) << "every sighting unseen";
    EXPECT_TRUE(j.shows("Nothing yet this time. Walk about town and listen: people say the most dorvel things."));
    EXPECT_TRUE(j.shows("Everybody has a running gag. Listen long enough and you'll hear it. Then again. Then again."));
    EXPECT_TRUE(j.shows("CATCHPHRASES (0 of 0)"));
}

TEST(MenuJournal, TownsPastTheSixtyFourthShareTheLastBit) {
    struct Case {
        std::uint64_t visited;
        std::size_t found;
    };
    worldgen::IslandLayout layout;
    for (int i = 0; i < 70; ++i) layout.towns.push_back(worldgen::Town{fmt::format("Town {}", i)});
    for (const Case c : {Case{1ull << 63, 7}, Case{1ull, 1}, Case{~0ull, 70}}) {
        Journal j;
        j.app.insert_resource(layout);
        explore::Discoveries d;
        d.visited = c.visited;
        j.app.insert_resource(std::move(d));
        j.show(MenuState::Journal);
        std::size_t shown = 0;
        for (const std::string& t : j.texts()) shown += t.starts_with("+ Town ") ? 1 : 0;
        EXPECT_EQ(shown, c.found) << c.visited;
        EXPECT_EQ(j.shows("+ Town 69"), (c.visited >> 63) != 0);
    }
}

TEST(MenuJournal, OverheardNewestFirstAndCatchphrasesByTheirHash) {
    Journal j;
    chatter::Overheard log;
    log.lines = {{"Is that a cow on a roof?", "a tourist"}, {"Nice weather for it.", "a local"}};
    j.app.insert_resource(std::move(log));
    chatter::ChatterState talk;
    talk.rows = {chatter::LineRow{{"Have you seen my duck?"}, 0, 30, chatter::kAnyCulture, 1},
                 chatter::LineRow{{"Lovely day."}, 0, 0, chatter::kAnyCulture, 0}};
    j.app.insert_resource(std::move(talk));
    j.stats().overheard = 2;
    j.stats().conversations = 1;
    j.stats().catchphrases = {0xDEADBEEF, chatter::identity_hash("Have you seen my duck?")};
    j.show(MenuState::Journal);
    EXPECT_TRUE(j.shows("OVERHEARD (2 lines, 1 conversation)"));
    const std::vector<std::string> texts = j.tree.texts(j.panel());
    const auto first = std::find(texts.begin(), texts.end(), "\"Is that a cow on a roof?\"");
    const auto second = std::find(texts.begin(), texts.end(), "\"Nice weather for it.\"");
    ASSERT_NE(first, texts.end());
    ASSERT_NE(second, texts.end());
    EXPECT_LT(first, second) << "the front of the log first";
    EXPECT_EQ(*(first + 1), "- a tourist");
    EXPECT_TRUE(j.shows("CATCHPHRASES (2 of 1)")) << "an unknown hash still counts";
    const auto gag = std::find(texts.begin(), texts.end(), "\"Have you seen my duck?\"");
    ASSERT_NE(gag, texts.end());
    EXPECT_EQ(*(gag + 1), "- Gary the Jogger");
    EXPECT_FALSE(j.shows("\"Lovely day.\"")) << "not a running gag";
    EXPECT_FALSE(
        j.shows("Everybody has a running gag. Listen long enough and you'll hear it. Then again. Then again."));
}

}  // namespace
