#include <gtest/gtest.h>

#include <string>

#include "menu/navigation.h"
#include "menu_state/menu_state.h"

namespace {

using menu::HotkeyPresses;
using menu::HotkeyWorld;
using menu::MenuState;
using S = MenuState::Screen;

HotkeyPresses press(std::string_view keys) {
    HotkeyPresses p;
    for (char k : keys) {
        switch (k) {
        case 'x': p.esc = true; break;
        case 't': p.tab = true; break;
        case 'b': p.b = true; break;
        case 'j': p.j = true; break;
        case 'l': p.l = true; break;
        case 'o': p.o = true; break;
        case 'q': p.q = true; break;
        case 'e': p.e = true; break;
        case ' ': p.space = true; break;
        case 'n': p.enter = true; break;
        case '`': p.backquote = true; break;
        default: ADD_FAILURE() << "no key '" << k << "'";
        }
    }
    return p;
}

}  // namespace

// Keys: x Esc, t Tab, n Enter, ` Backquote, space, and the letters themselves.
TEST(MenuHotkeys, KeysMoveBetweenPagesAsTheTablesSay) {
    struct Case {
        const char* what;
        S from;
        std::string_view keys;
        S expect;
        bool map_open = false;
        bool console_key = false;
    };
    for (const Case& c : {
             Case{"Esc in play pauses", S::Closed, "x", S::Pause},
             Case{"Esc on the pause screen resumes", S::Pause, "x", S::Closed},
             Case{"Esc on the journal goes back to pause", S::Journal, "x", S::Pause},
             Case{"Esc on the garage closes", S::Garage, "x", S::Closed},
             Case{"Esc on the worlds page goes back to pause", S::Worlds, "x", S::Pause},
             Case{"Esc on what's new closes", S::WhatsNew, "x", S::Closed},
             Case{"Esc with the big map open only closes the map", S::Closed, "x", S::Closed, true},
             Case{"Esc on a page with the map open still goes back", S::Journal, "x", S::Pause, true},
             Case{"Tab on the console does nothing", S::Console, "t", S::Console},
             Case{"Tab opens the garage from a page", S::Jobs, "t", S::Garage},
             Case{"Tab opens the garage in play", S::Closed, "t", S::Garage},
             Case{"Tab on the garage closes it", S::Garage, "t", S::Closed},
             Case{"B opens the toys", S::Closed, "b", S::Toys},
             Case{"J on the journal closes it", S::Journal, "j", S::Closed},
             Case{"L opens jobs from the pause screen", S::Pause, "l", S::Jobs},
             Case{"O on things to do closes it", S::ThingsToDo, "o", S::Closed},
             Case{"letters do nothing on the console", S::Console, "bjlo", S::Console},
             Case{"B then J in one frame ends on the journal", S::Closed, "bj", S::Journal},
             Case{"J closes the journal, then O opens things to do", S::Journal, "jo", S::ThingsToDo},
             Case{"E on the pause screen opens things to do", S::Pause, "e", S::ThingsToDo},
             Case{"Q on the pause screen opens the known issues", S::Pause, "q", S::KnownIssues},
             Case{"E on the known issues wraps to pause", S::KnownIssues, "e", S::Pause},
             Case{"Q on the garage steps back to jobs", S::Garage, "q", S::Jobs},
             Case{"E and Q together do nothing", S::Pause, "eq", S::Pause},
             Case{"O and E together open things to do and stop", S::Pause, "oe", S::ThingsToDo},
             Case{"Tab and E: the garage just opened does not cycle", S::Pause, "te", S::Garage},
             Case{"E in play does nothing", S::Closed, "e", S::Closed},
             Case{"E on the home page does nothing", S::Home, "e", S::Home},
             Case{"E on the worlds page does nothing", S::Worlds, "e", S::Worlds},
             Case{"Q on the changelog does nothing", S::Changelog, "q", S::Changelog},
             Case{"Space on what's new closes it", S::WhatsNew, " ", S::Closed},
             Case{"Enter on what's new closes it", S::WhatsNew, "n", S::Closed},
             Case{"Space on a page does nothing", S::Pause, " ", S::Pause},
             Case{"Enter in play opens the console", S::Closed, "n", S::Console, false, true},
             Case{"Backquote in play opens the console", S::Closed, "`", S::Console, false, true},
             Case{"Enter on a page leaves it", S::Pause, "n", S::Pause, false, true},
             Case{"without the console Enter does nothing", S::Closed, "n`", S::Closed},
             Case{"Esc then Enter: the pause screen, not the console", S::Closed, "xn", S::Pause, false, true},
             Case{"Esc on the pause screen then Enter opens the console", S::Pause, "xn", S::Console, false, true},
         }) {
        MenuState state;
        state.screen = c.from;
        state.message = "old notice";
        HotkeyWorld world;
        world.map_open = c.map_open;
        world.console_key = c.console_key;
        const menu::HotkeyOutcome out = menu::apply_hotkeys(press(c.keys), world, state);
        EXPECT_EQ(state.screen, c.expect) << c.what;
        const bool changed = c.expect != c.from;
        EXPECT_EQ(state.rebuild, changed) << c.what;
        EXPECT_EQ(state.message.empty(), changed) << c.what;
        EXPECT_EQ(out.close_map, c.map_open && c.from == S::Closed && c.keys == "x") << c.what;
    }
}

TEST(MenuHotkeys, TheFirstStartAfterAnUpdateShowsWhatsNewOnce) {
    MenuState state;
    state.screen = S::Title;
    HotkeyWorld world;
    world.notice_seen = 40;
    // No start key: the title stays and holds focus and clock.
    menu::HotkeyOutcome out = menu::apply_hotkeys(press("bt"), world, state);
    EXPECT_EQ(state.screen, S::Title);
    EXPECT_FALSE(state.rebuild);
    EXPECT_TRUE(out.ui_open);
    EXPECT_TRUE(out.paused);

    out = menu::apply_hotkeys(press(" "), world, state);
    EXPECT_EQ(state.screen, S::WhatsNew);
    EXPECT_EQ(state.whats_new_from, 40u);
    EXPECT_EQ(out.notice_seen, 100u);
    EXPECT_TRUE(state.rebuild);

    // Seen: the next start goes straight into play, and the clock still holds this frame.
    state = MenuState{};
    state.screen = S::Title;
    world.notice_seen = 100;
    out = menu::apply_hotkeys(press("x"), world, state);
    EXPECT_EQ(state.screen, S::Closed);
    EXPECT_EQ(out.notice_seen, std::nullopt);
    EXPECT_EQ(state.whats_new_from, std::nullopt);
    EXPECT_FALSE(out.ui_open);
    EXPECT_TRUE(out.paused);
}

TEST(MenuHotkeys, APageOpenedFromTheTitleOnlyAnswersEsc) {
    MenuState state;
    state.screen = S::Garage;  // Esc here would close; from the title it goes back there
    state.from_title = true;
    menu::HotkeyOutcome out = menu::apply_hotkeys(press("tbe"), {}, state);
    EXPECT_EQ(state.screen, S::Garage);
    EXPECT_TRUE(out.ui_open);
    EXPECT_TRUE(out.paused);
    out = menu::apply_hotkeys(press("x"), {}, state);
    EXPECT_EQ(state.screen, S::Title);
    EXPECT_FALSE(state.from_title);
    EXPECT_TRUE(state.rebuild);
}

TEST(MenuHotkeys, WithThePhoneOpenNoKeyActsAndTheClockHolds) {
    MenuState state;
    HotkeyWorld world;
    world.phone_open = true;
    world.map_open = true;
    world.console_key = true;
    const menu::HotkeyOutcome out = menu::apply_hotkeys(press("xtbn"), world, state);
    EXPECT_EQ(state.screen, S::Closed);
    EXPECT_FALSE(out.close_map);
    EXPECT_FALSE(state.rebuild);
    EXPECT_TRUE(out.ui_open);
    EXPECT_TRUE(out.paused);
}

TEST(MenuFocus, PagesAndTheBigMapStopTheClockInTheSameFrame) {
    struct Case {
        const char* what;
        S start, now;
        bool from_title, phone, map;
        bool ui_open, paused;
    };
    for (const Case& c : {
             Case{"play", S::Closed, S::Closed, false, false, false, false, false},
             Case{"a page opened this frame", S::Closed, S::Pause, false, false, false, true, true},
             Case{"a page closed this frame", S::Pause, S::Closed, false, false, false, false, false},
             Case{"closed with the map open", S::Pause, S::Closed, false, false, true, false, true},
             Case{"the big map in play", S::Closed, S::Closed, false, false, true, false, true},
             Case{"the title", S::Title, S::Title, false, false, false, true, true},
             Case{"leaving the title", S::Title, S::Closed, false, false, false, false, true},
             Case{"the title's what's new", S::Title, S::WhatsNew, false, false, false, true, true},
             Case{"a page from the title", S::Worlds, S::Worlds, true, false, false, true, true},
             Case{"the phone in play", S::Closed, S::Closed, false, true, false, true, true},
             Case{"the console", S::Console, S::Console, false, false, false, true, true},
         }) {
        MenuState state;
        state.screen = c.now;
        state.from_title = c.from_title;
        const menu::FocusAndClock fc = menu::focus_and_clock(c.start, state, c.phone, c.map);
        EXPECT_EQ(fc.ui_open, c.ui_open) << c.what;
        EXPECT_EQ(fc.paused, c.paused) << c.what;
    }
}
