// The island journal: the explored share, towns by their bit, the singular and plural
// headings, the police record and fame, the collections, the overheard log and the
// catchphrases looked up in the running-gag catalogue.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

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

TEST(MenuJournal, ChaseTimesAndTheSignOfStanding) {
    struct Chase {
        float secs;
        std::optional<std::string> shown;
    };
    for (const Chase& c : {Chase{0.0f, std::nullopt}, Chase{-3.0f, std::nullopt}, Chase{125.9f, "2:05"},
                           Chase{59.99f, "0:59"}, Chase{60.0f, "1:00"}, Chase{1e30f, "4294967295:"}}) {
        const std::optional<std::string> got = menu::chase_time(c.secs);
        if (c.secs < 1e29f) {
            EXPECT_EQ(got, c.shown) << c.secs;
        } else {
            ASSERT_TRUE(got) << "minutes past 32 bits clamp instead of wrapping";
            EXPECT_TRUE(got->starts_with(*c.shown)) << *got;
        }
    }
    EXPECT_EQ(menu::chase_time(std::nanf("")), std::nullopt);
    struct Liked {
        float standing;
        std::string shown;
    };
    for (const Liked& l : {Liked{12.0f, "+12"}, Liked{-3.0f, "-3"}, Liked{0.0f, "+0"}, Liked{-0.4f, "+0"},
                           Liked{0.4f, "+0"}, Liked{-0.6f, "-1"}, Liked{11.6f, "+12"}})
        EXPECT_EQ(menu::liked_text(l.standing), l.shown) << l.standing;
}

TEST(MenuJournal, FameTitlesWithTheirArticles) {
    struct Case {
        float fame, standing;
        std::string title;
    };
    const Case cases[] = {
        {5.9f, 100.0f, "NOBODY IN PARTICULAR"},  {6.0f, 21.0f, "the NICE NEIGHBOUR"},
        {6.0f, 0.0f, "a FAMILIAR FACE"},          {6.0f, -21.0f, "THAT DRIVER"},
        {20.0f, 0.0f, "the LOCAL CELEBRITY"},     {75.0f, -21.0f, "the PUBLIC ENEMY OF THE COWS"},
        {6.0f, 20.0f, "a FAMILIAR FACE"},         {6.0f, -20.0f, "a FAMILIAR FACE"},
        {45.0f, 50.0f, "the ISLAND HERO"},
    };
    for (const Case& c : cases) EXPECT_EQ(menu::journal_title(c.fame, c.standing), c.title) << c.fame << " " << c.standing;
}

TEST(MenuJournal, TheRecordLeavesOutWhatNeverHappened) {
    const auto labels = [](const economy::Stats& s) {
        std::vector<std::string> out;
        for (const auto& [label, value] : menu::record_chips(s)) out.push_back(fmt::format("{}={}", label, value));
        return out;
    };
    economy::Stats quiet;
    const std::vector<std::string> none{"Fights=0W 0L", "Escapes=0", "Busted=0",   "Road rage=0",
                                        "Fires out=0",  "Stampedes=0", "Calls=0", "Dares=0",
                                        "You're=NOBODY IN PARTICULAR", "Known=0%", "Liked=+0"};
    EXPECT_EQ(labels(quiet), none);

    economy::Stats busy;
    busy.fights = 3;
    busy.fightslost = 1;
    busy.longestchase = 125.9f;
    busy.helisdowned = 2;
    busy.donutbreaks = 1;
    busy.fame = 6.4f;
    busy.standing = 21.0f;
    busy.replanted = 4;
    const std::vector<std::string> all{"Fights=3W 1L",     "Escapes=0",      "Busted=0",
                                       "Longest chase=2:05", "Helicopters down=2", "Donut breaks=1",
                                       "Road rage=0",      "Fires out=0",    "Stampedes=0",
                                       "Calls=0",          "Dares=0",        "You're=the NICE NEIGHBOUR",
                                       "Known=6%",         "Liked=+21",      "Mended after you=0 holes, 4 trees, 0 wrecks"};
    EXPECT_EQ(labels(busy), all);

    Journal j;
    j.stats() = busy;
    j.show(MenuState::Journal);
    EXPECT_TRUE(j.shows("YOUR RECORD"));
    EXPECT_TRUE(j.shows("the NICE NEIGHBOUR"));
    EXPECT_TRUE(j.shows("0 holes, 4 trees, 0 wrecks"));
}

TEST(MenuJournal, CollectionsCountTheirSets) {
    struct Case {
        std::uint32_t fish, caught, detector;
        std::uint64_t dug;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {0, 0, 0, 0,
         {"Fish: 0/16 kinds (0 caught)", "Dinosaur bones: 0/8", "Buried things dug up: 0/40 (the Garage sells detectors)",
          "Homes: 0/3, furniture 0/12", "Members-only places: 0/5 (0 times thrown out)"},
         {"   + Dorvel Fish"}},
        {(1u << 0) | (1u << 15), 7, 1, 0b111,
         {"Fish: 2/16 kinds (7 caught)", "   + Dorvel Fish", "   + The Legendary Dorvel Fish",
          "Buried things dug up: 3/40"},
         {"   + Sardine", "Buried things dug up: 3/40 (the Garage sells detectors)"}},
        // The dug-up set is 64 bits wide: the last of the forty counts too.
        {0, 0, 0, (1ull << 39) | 1u, {"Buried things dug up: 2/40 (the Garage sells detectors)"}, {}},
    };
    for (const Case& c : cases) {
        Journal j;
        j.stats().fishspecies = c.fish;
        j.stats().fishcaught = c.caught;
        j.stats().detector = c.detector;
        j.stats().dug = c.dug;
        j.show(MenuState::Journal);
        for (const std::string& l : c.lines) EXPECT_TRUE(j.shows(l)) << l;
        for (const std::string& l : c.absent) EXPECT_FALSE(j.shows(l)) << l;
    }
    Journal j;
    j.stats().homes = 0b101;
    j.stats().furniture = 0xFFF;
    j.stats().venues = 0b11;
    j.stats().thrownout = 9;
    j.show(MenuState::Journal);
    EXPECT_TRUE(j.shows("Homes: 2/3, furniture 12/12"));
    EXPECT_TRUE(j.shows("Members-only places: 2/5 (9 times thrown out)"));
}

}  // namespace
