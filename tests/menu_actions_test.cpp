#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "menu/actions.h"
#include "menu_state/menu_state.h"

namespace {

using menu::MenuAction;
using menu::MenuState;
using K = MenuAction::Kind;

}  // namespace

TEST(MenuActions, PagesOpenAndCloseFromTheirButtons) {
    struct Case {
        const char* what;
        MenuAction action;
        MenuState::Screen from;
        bool from_title;
        MenuState::Screen expect;
        bool message_cleared;
        bool from_title_after;
    };
    for (const Case& c : {
             Case{"open the garage", {K::OpenGarage}, MenuState::Pause, false, MenuState::Garage, true, false},
             Case{"open the changelog", {K::OpenChangelog}, MenuState::WhatsNew, false, MenuState::Changelog, true,
                  false},
             Case{"open the jobs", {K::OpenJobs}, MenuState::Pause, false, MenuState::Jobs, true, false},
             Case{"resume keeps the notice", {K::Resume}, MenuState::Pause, false, MenuState::Closed, false, false},
             Case{"close", {K::Close}, MenuState::WhatsNew, false, MenuState::Closed, false, false},
             Case{"back from a page opened on the title", {K::Back}, MenuState::Worlds, true, MenuState::Title, true,
                  false},
             Case{"back from a page opened in play", {K::Back}, MenuState::Worlds, false, MenuState::Pause, true,
                  false},
             Case{"start playing", {K::StartPlaying}, MenuState::Title, true, MenuState::Closed, false, false},
         }) {
        MenuState state;
        state.screen = c.from;
        state.from_title = c.from_title;
        state.message = "notice";
        ASSERT_TRUE(menu::apply_menu_only(c.action, state)) << c.what;
        EXPECT_EQ(state.screen, c.expect) << c.what;
        EXPECT_EQ(state.message.empty(), c.message_cleared) << c.what;
        EXPECT_EQ(state.from_title, c.from_title_after) << c.what;
    }
}

TEST(MenuActions, ChoicesAreKeptAndDifficultyIsCapped) {
    MenuState state;
    EXPECT_TRUE(menu::apply_menu_only({K::SelectVehicle, 7}, state));
    EXPECT_EQ(state.selected_vehicle, 7);
    for (const auto& [given, kept] : {std::pair{0, 0}, std::pair{2, 2}, std::pair{9, 2}, std::pair{255, 2}}) {
        EXPECT_TRUE(menu::apply_menu_only({K::ChooseDifficulty, static_cast<std::uint8_t>(given)}, state));
        EXPECT_EQ(state.new_world_difficulty, kept) << given;
    }
    // Presses that reach the rest of the game are left to the caller, untouched here.
    for (const K k : {K::SaveGame, K::Quit, K::OpenMap, K::OpenWorlds, K::DeleteWorld, K::CycleRadio}) {
        MenuState before;
        before.screen = MenuState::Pause;
        MenuState after = before;
        EXPECT_FALSE(menu::apply_menu_only({k}, after)) << static_cast<int>(k);
        EXPECT_EQ(after.screen, before.screen);
    }
}

TEST(MenuActions, TheRadioButtonStepsThroughFiveStationsThenOff) {
    menu::RadioDial dial{3, false};
    const std::pair<std::uint64_t, bool> expect[] = {{0, true}, {1, true}, {2, true}, {3, true},
                                                     {4, true}, {4, false}, {0, true}};
    for (const auto& [station, on] : expect) {
        dial = menu::next_station(dial);
        EXPECT_EQ(dial.station, station);
        EXPECT_EQ(dial.on, on);
    }
}
