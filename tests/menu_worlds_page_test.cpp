#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui.h"
#include "menu/rebuild.h"
#include "menu/worlds_page.h"
#include "support/menu_tree.h"

namespace {

using menu::MenuAction;
using K = MenuAction::Kind;

constexpr std::uint64_t kNow = 1'800'000'000;

save::SaveSlot slot(std::string name, bool current, std::uint8_t difficulty = 1) {
    save::SaveSlot s;
    s.file_name = name + ".sav";
    s.display_name = std::move(name);
    s.is_current = current;
    s.difficulty = difficulty;
    s.seed = 99;
    s.saved_at = kNow - 120;
    return s;
}

struct WorldsApp : test::MenuPageApp {
    void show() { MenuPageApp::show(menu::MenuState::Worlds); }
    // The rows of worlds: the panel's children with a border on the left.
    std::vector<eng::Entity> world_rows() {
        std::vector<eng::Entity> out;
        for (eng::Entity child : tree.children(panel()))
            if (app.world().get<eng::ui::Node>(child)->border.left == eng::ui::Val::px(5.0f)) out.push_back(child);
        return out;
    }
    struct Shown {
        std::string label;
        std::optional<MenuAction> action;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> buttons(eng::Entity row) {
        std::vector<Shown> out;
        const std::vector<eng::Entity> parts = tree.children(row);
        for (std::size_t i = 1; i < parts.size(); ++i) out.push_back({tree.label(parts[i]), tree.action(parts[i])});
        return out;
    }
};

}  // namespace

TEST(MenuWorldsPage, TheSavedTextCountsWholeMinutesHoursAndDays) {
    struct Case {
        std::uint64_t now, saved_at;
        std::string_view want;
    };
    const Case cases[] = {
        {kNow, 0, "not saved yet"},
        {kNow, kNow, "saved 0 min ago"},
        {kNow, kNow - 3599, "saved 59 min ago"},
        {kNow, kNow - 3600, "saved 1 h ago"},
        {kNow, kNow - 172799, "saved 47 h ago"},
        {kNow, kNow - 172800, "saved 2 days ago"},
        {kNow, kNow + 5000, "saved 0 min ago"},  // written by a clock ahead of this one
        {0, 12345, "saved 0 min ago"},           // this clock reads before 1970
    };
    for (const Case& c : cases) EXPECT_EQ(menu::saved_text(c.now, c.saved_at), c.want) << c.now << " " << c.saved_at;
}

TEST(MenuWorldsPage, TheDetailsLineNamesTheDifficultySeedMoneyHoursAndAge) {
    struct Case {
        bool current;
        std::uint8_t saved_level, playing_level;
        std::string_view want;
    };
    const Case cases[] = {
        {false, 2, 0, "HARD  |  seed 4242  |  $1,234,567  |  1.5 h played  |  saved 2 h ago"},
        // The world being played says what the settings made it since.
        {true, 0, 2, "HARD  |  seed 4242  |  $1,234,567  |  1.5 h played  |  saved 2 h ago"},
        {false, 9, 0, "DORVEL  |  seed 4242  |  $1,234,567  |  1.5 h played  |  saved 2 h ago"},
    };
    for (const Case& c : cases) {
        save::SaveSlot s = slot("Island 2", c.current, c.saved_level);
        s.seed = 4242;
        s.money = 1234567;
        s.play_time = 5400.0f;
        s.saved_at = kNow - 7200;
        EXPECT_EQ(menu::world_details(s, c.playing_level, kNow), c.want);
    }
    EXPECT_EQ(menu::world_title(slot("Island 2", true)), "Island 2  (playing)");
    EXPECT_EQ(menu::world_title(slot("Island 2", false)), "Island 2");
}

TEST(MenuWorldsPage, TheWorldBeingPlayedCountsItsMoneyAndHoursAsTheyStand) {
    economy::Stats playing;
    playing.money = 275;
    playing.playtime = 25.0f * 60.0f;
    struct Case {
        bool current;
        std::string_view want;
    };
    // Not saved yet: its file has no money and no hours of its own.
    for (const Case& c : {Case{true, "DORVEL  |  seed 99  |  $275  |  0.4 h played  |  not saved yet"},
                          Case{false, "DORVEL  |  seed 99  |  $0  |  0.0 h played  |  not saved yet"}}) {
        save::SaveSlot s = slot("Island 1", c.current);
        s.saved_at = 0;
        EXPECT_EQ(menu::world_details(s, 1, kNow, &playing), c.want);
    }
}

TEST(MenuWorldsPage, TheChosenDifficultyStandsInAngles) {
    struct Case {
        std::optional<std::uint8_t> chosen;
        std::uint8_t playing;
        std::array<std::string, 3> want;
    };
    const Case cases[] = {
        {std::nullopt, 2, {"EASY", "DORVEL", "> HARD <"}},
        {0, 2, {"> EASY <", "DORVEL", "HARD"}},
        {std::nullopt, 7, {"EASY", "> DORVEL <", "HARD"}},
    };
    for (const Case& c : cases) EXPECT_EQ(menu::new_world_choices(c.chosen, c.playing), c.want);
}

TEST(MenuWorldsPage, OnlyOtherWorldsCanBePlayedOrDeletedAndTheArmedOneAsksFirst) {
    WorldsApp m;
    m.state().world_slots = {slot("The First Island", true), slot("Island 2", false), slot("Island 3", false)};
    m.state().armed_delete = 2;
    m.state().message = "Island 4 is gone (it's in saves/deleted/ if you change your mind).";
    m.show();
    const std::vector<eng::Entity> rows = m.world_rows();
    ASSERT_EQ(rows.size(), 3u);
    using Shown = WorldsApp::Shown;
    EXPECT_EQ(m.buttons(rows[0]), (std::vector<Shown>{{"PLAYING", std::nullopt}, {"DELETE", std::nullopt}}));
    EXPECT_TRUE(m.tree.actions(rows[0]).empty());
    EXPECT_EQ(m.buttons(rows[1]), (std::vector<Shown>{{"PLAY", MenuAction{K::PlayWorld, 1}},
                                                      {"DELETE", MenuAction{K::DeleteWorld, 1}}}));
    EXPECT_EQ(m.buttons(rows[2]), (std::vector<Shown>{{"PLAY", MenuAction{K::PlayWorld, 2}},
                                                      {"SURE? DELETE", MenuAction{K::DeleteWorld, 2}}}));
    EXPECT_EQ(m.tree.texts(rows[0]).at(0), "The First Island  (playing)");
    const std::vector<std::string> page = m.tree.texts(m.panel());
    EXPECT_NE(std::find(page.begin(), page.end(), m.state().message), page.end());

    // A first DELETE on another row moves the question there.
    m.state().armed_delete = 1;
    m.show();
    EXPECT_EQ(m.buttons(m.world_rows()[1])[1].label, "SURE? DELETE");
    EXPECT_EQ(m.buttons(m.world_rows()[2])[1].label, "DELETE");

    // A row a button byte cannot name is shown but offers nothing.
    for (const menu::WorldButton& b : menu::world_buttons(slot("Island 300", false), 300, std::nullopt))
        EXPECT_FALSE(b.action.has_value()) << b.label;
}

TEST(MenuWorldsPage, TheNewWorldRowAndTheBottomRowCarryTheirActions) {
    WorldsApp m;
    m.state().world_slots = {slot("The First Island", true)};
    m.state().new_world_difficulty = 2;
    m.show();
    const std::vector<MenuAction> actions = m.tree.actions(m.panel());
    EXPECT_EQ(actions, (std::vector<MenuAction>{{K::ChooseDifficulty, 0},
                                                {K::ChooseDifficulty, 1},
                                                {K::ChooseDifficulty, 2},
                                                {K::NewWorld},
                                                {K::Back}}));
    const std::vector<std::string> texts = m.tree.texts(m.panel());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "> HARD <"), texts.end());
    EXPECT_EQ(texts.at(0), "WORLDS");
}
