#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "menu/changelog.h"
#include "menu/rebuild.h"
#include "menu/releases.h"
#include "menu/whats_new.h"
#include "menu_widgets/menu_widgets.h"
#include "support/layout.h"
#include "support/menu_tree.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;

// The page builders over a bare world, the tree made by commands as in the game.
struct ReleasesApp : test::MenuPageApp {
    bool shows_starting(std::string_view prefix) {
        for (const std::string& t : texts())
            if (t.starts_with(prefix)) return true;
        return false;
    }
    eng::Entity parent(eng::Entity e) { return app.world().get<eng::ChildOf>(e)->parent; }
};

}  // namespace

TEST(MenuReleases, TheListHoldsEveryReleaseNewestFirstWithItsHighlightsAndNotes) {
    struct Case {
        std::string_view version;
        std::size_t highlights, notes;
    };
    const Case cases[] = {
        {"0.89.0", 2, 1},  {"0.88.0", 2, 1},  {"0.87.0", 2, 1},  {"0.86.0", 2, 2},  {"0.85.0", 2, 1},
        {"0.84.0", 2, 2},  {"0.83.0", 2, 3},  {"0.82.0", 2, 2},  {"0.81.0", 2, 3},  {"0.80.0", 2, 2},
        {"0.79.0", 2, 1},  {"0.78.0", 2, 2},  {"0.77.0", 2, 1},  {"0.76.0", 2, 1},  {"0.75.0", 3, 2},
        {"0.74.0", 3, 1},  {"0.73.0", 3, 2},  {"0.72.0", 3, 3},  {"0.71.0", 3, 3},  {"0.70.0", 3, 2},
        {"0.69.0", 3, 3},  {"0.68.0", 3, 3},  {"0.67.0", 3, 3},  {"0.66.0", 3, 3},  {"0.65.0", 3, 2},
        {"0.64.0", 2, 2},  {"0.63.0", 2, 2},  {"0.62.0", 3, 2},  {"0.61.0", 3, 3},  {"0.60.0", 3, 2},
        {"0.59.0", 3, 2},  {"0.58.0", 3, 2},  {"0.57.0", 3, 2},  {"0.56.0", 1, 2},  {"0.55.0", 3, 3},
        {"0.54.0", 3, 3},  {"0.53.0", 3, 3},  {"0.52.0", 4, 3},  {"0.51.0", 3, 3},  {"0.50.0", 4, 2},
        {"0.49.0", 4, 5},  {"0.48.0", 4, 5},  {"0.47.0", 5, 8},  {"0.46.0", 5, 11}, {"0.45.0", 6, 12},
        {"0.44.1", 0, 9},  {"0.44.0", 0, 8},  {"0.43.0", 0, 8},  {"0.42.1", 0, 8},  {"0.42.0", 0, 7},
        {"0.41.0", 0, 8},  {"0.40.0", 0, 8},  {"0.2.0", 0, 7},   {"0.1.0", 0, 5},
    };
    const std::vector<menu::Release>& list = menu::RELEASES;
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].version, cases[i].version) << i;
        EXPECT_EQ(list[i].highlights.size(), cases[i].highlights) << cases[i].version;
        EXPECT_EQ(list[i].notes.size(), cases[i].notes) << cases[i].version;
    }

    const menu::Release& newest = list[0];
    EXPECT_EQ(newest.name, "Reply All");
    EXPECT_EQ(newest.date, "2026-10-08");
    ASSERT_EQ(newest.notes.size(), 1u);
    EXPECT_EQ(newest.notes[0].heading, "MESSAGES");
    EXPECT_EQ(newest.highlights[0], "You can text back now. R, in MESSAGES.");
    EXPECT_EQ(list[44].name, "Everybody's talking");
    EXPECT_EQ(list[44].notes.back().heading, "FIVE NEW TROPHIES");
    EXPECT_EQ(list.back().name, "The first build");
}

TEST(MenuReleases, NoLineOfTheListIsACopyOfAnother) {
    std::set<std::string_view> seen;
    for (const menu::Release& release : menu::RELEASES) {
        for (const std::string_view line : release.highlights) EXPECT_TRUE(seen.insert(line).second) << line;
        for (const menu::ReleaseNote& note : release.notes) EXPECT_TRUE(seen.insert(note.body).second) << note.body;
    }
}

TEST(MenuReleases, AMalformedListNamesTheLineThatIsWrong) {
    struct Case {
        std::string_view text, where;
    };
    const Case cases[] = {
        {"+ a highlight with no release\n", "releases.txt:1:"},
        {"== 1.0.0 | 2026-01-01\n", "releases.txt:1:"},
        {"== 1.0.0 | 2026-01-01 | Name\n\n# fine\nNO BAR HERE\n", "releases.txt:4:"},
        {"== 1.0.0 | 2026-01-01 | Name\nHEADING | \n", "releases.txt:2:"},
        {"== 1.0.0 | 2026-01-01 | Name\nA | b\n+ too late\n", "releases.txt:3:"},
        {"== 1.0.0 | 2026-01-01 | Name\n+ 1\n+ 2\n+ 3\n+ 4\n+ 5\n+ 6\n+ 7\n", "releases.txt:8:"},
    };
    for (const Case& c : cases) {
        const auto parsed = menu::parse_releases(c.text);
        const std::string* error = std::get_if<std::string>(&parsed);
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_TRUE(error->starts_with(c.where)) << *error;
    }

    const auto good = menu::parse_releases("== 1.0.0 | 2026-01-01 | A | B\r\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(good)) << "four fields on a release line";
    const auto ok = menu::parse_releases("== 2.0.0 | 2026-02-03 | Two\r\n+ Hi.\r\nNOTE | A body: with | a bar.\r\n");
    const auto& list = std::get<std::vector<menu::Release>>(ok);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Two");
    EXPECT_EQ(list[0].highlights[0], "Hi.");
    EXPECT_EQ(list[0].notes[0].body, "A body: with | a bar.");
}

TEST(MenuWhatsNew, TheMarkerListsUpToEightReleasesSinceTheLastVisit) {
    struct Case {
        std::optional<std::uint32_t> marker;
        std::size_t listed;
    };
    const Case cases[] = {
        {std::nullopt, 0}, {0u, 0}, {99u, 0}, {98u, 1}, {97u, 2}, {91u, 8}, {50u, 8}, {1u, 8},
        {100u, 0},         {101u, 0}, {std::numeric_limits<std::uint32_t>::max(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu::whats_new_count(c.marker), c.listed) << (c.marker ? std::to_string(*c.marker) : "none");
}

TEST(MenuWhatsNew, ThePageShowsTheNewestReleaseAndTheOnesSinceTheMarker) {
    struct Case {
        std::optional<std::uint32_t> marker;
        std::size_t cards;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{0u, 0}, Case{99u, 0}, Case{98u, 1}, Case{50u, 8}}) {
        ReleasesApp m;
        m.state().whats_new_from = c.marker;
        m.show(menu::MenuState::WhatsNew);
        EXPECT_TRUE(m.shows("WHAT'S NEW"));
        EXPECT_TRUE(m.shows("v0.89.0: Reply All"));
        EXPECT_TRUE(m.shows(menu::RELEASES[0].notes[0].body));
        EXPECT_TRUE(m.shows("GOT IT (SPACE)"));
        EXPECT_TRUE(m.shows("ALL CHANGES"));
        EXPECT_EQ(m.shows_starting("ALSO NEW SINCE YOU LAST PLAYED"), c.cards > 0);
        if (c.cards > 0) {
            EXPECT_TRUE(m.shows(fmt::format("ALSO NEW SINCE YOU LAST PLAYED ({} more)", c.cards)));
        }
        for (std::size_t i = 1; i <= 9; ++i) {
            const menu::Release& r = menu::RELEASES[i];
            EXPECT_EQ(m.shows(fmt::format("v{}: {}", r.version, r.name)), i <= c.cards) << r.version;
        }
    }

    ReleasesApp m;
    m.state().whats_new_from = 98u;
    m.show(menu::MenuState::WhatsNew);
    EXPECT_TRUE(m.shows("The islanders text you tips now. In their own special way. "
                        "Gary's been trying the conga. Nobody followed. He was jogging."));
}

TEST(MenuChangelog, EveryReleaseHasACardAndTheNewestStandsOut) {
    ReleasesApp m;
    m.show(menu::MenuState::Changelog);
    EXPECT_TRUE(m.shows("CHANGELOG"));
    EXPECT_TRUE(m.shows("YOU HAVE v0.89.0"));
    EXPECT_TRUE(m.shows("BACK (ESC)"));
    EXPECT_TRUE(m.shows("Reply All"));
    EXPECT_TRUE(m.shows("8 Oct 2026"));
    EXPECT_TRUE(m.shows("The first build"));
    EXPECT_TRUE(m.shows("26 Sep 2026"));
    // Highlights belong to what's new, not here.
    EXPECT_FALSE(m.shows(menu::RELEASES[1].highlights[0]));

    for (const menu::Release& r : menu::RELEASES) {
        const std::optional<eng::Entity> badge_text = m.text(fmt::format("v{}", r.version));
        ASSERT_TRUE(badge_text) << r.version;
        const glm::vec4 want = menu::badge_text(&r == &menu::RELEASES[0] ? menu::palette::kCoral : menu::palette::kViolet);
        EXPECT_EQ(m.app.world().get<ui::TextColor>(*badge_text)->color, want) << r.version;
    }

    struct Case {
        std::string_view version;
        std::size_t notes;
    };
    for (const Case& c : {Case{"0.89.0", 1}, Case{"0.47.0", 8}, Case{"0.46.0", 11}, Case{"0.45.0", 12}}) {
        const eng::Entity badge = m.parent(*m.text(fmt::format("v{}", c.version)));
        const eng::Entity card = m.parent(m.parent(badge));
        // The header row, then one column per note.
        EXPECT_EQ(m.app.world().get<eng::Children>(card)->list.size(), c.notes + 1) << c.version;
    }
}

TEST(MenuChangelog, CardsSlideInOnOpeningAndStandStillOnARebuild) {
    struct Case {
        std::size_t index;
        float delay;
    };
    for (const Case& c : {Case{0, 0.05f}, Case{1, 0.09f}, Case{6, 0.29f}, Case{7, 0.29f}, Case{53, 0.29f}})
        EXPECT_FLOAT_EQ(menu::changelog_card_delay(c.index), c.delay) << c.index;

    ReleasesApp m;
    m.show(menu::MenuState::Changelog);
    const eng::Entity first = m.parent(m.parent(m.parent(*m.text("v0.89.0"))));
    EXPECT_FLOAT_EQ(m.app.world().get<ui_kit::Anim>(first)->delay, 0.05f);
    EXPECT_EQ(m.app.world().get<ui_kit::Anim>(first)->t, 0.0f);

    m.state().rebuild = true;
    m.app.update();
    const eng::Entity again = m.parent(m.parent(m.parent(*m.text("v0.89.0"))));
    EXPECT_EQ(m.app.world().get<ui_kit::Anim>(again)->delay, 0.0f);
    EXPECT_FLOAT_EQ(m.app.world().get<ui_kit::Anim>(again)->t, 0.55f);
}

TEST(MenuPages, EveryTextGetsTheHeightOfAllItsLinesThoughThePageOverflowsItsPanel) {
    // The changelog's cards, the settings' rows and the pause screen's commands are taller than
    // their panels at 1600 x 900, which scroll them: squeezed to fit, a wrapped text would keep
    // one line's height and the next would be drawn over it.
    for (const std::uint8_t screen : {menu::MenuState::Changelog, menu::MenuState::Settings, menu::MenuState::Pause,
                                      menu::MenuState::Worlds, menu::MenuState::WhatsNew, menu::MenuState::Title}) {
        SCOPED_TRACE(int(screen));
        ReleasesApp m;
        test::add_ui_on_target(m.app, {1600.0f, 900.0f});
        m.show(screen);
        m.app.update();
        m.app.world().query<const ui::Text&, const ui::ComputedNode&, const ui::ComputedText&>().each(
            [&](const ui::Text& t, const ui::ComputedNode& n, const ui::ComputedText& c) {
                if (!n.layout.displayed) return;
                EXPECT_LE(c.layout.size.y, n.layout.rect().size().y + 0.5f) << t.text;
            });
    }
}
