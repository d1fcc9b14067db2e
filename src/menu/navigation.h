#pragma once
// The menu's single keys between pages, and what an open page does to the focus and the
// game clock, as plain rules over one frame's presses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "menu_state/menu_state.h"

namespace menu {

// The keys the page switching reads, pressed this frame.
struct HotkeyPresses {
    bool esc = false;
    bool tab = false;
    bool b = false, j = false, l = false, o = false;
    bool q = false, e = false;
    bool space = false;
    bool enter = false;  // Enter or Numpad Enter
    bool backquote = false;
};

// What the keys see of the rest of the game this frame.
struct HotkeyWorld {
    bool phone_open = false;
    bool map_open = false;             // the HUD's big map (false without a HUD)
    std::uint32_t notice_seen = 100;   // the what's-new marker in the settings
    bool console_key = false;          // whether Enter and Backquote open the console in play
};

// What the keys decided besides the menu's own state.
struct HotkeyOutcome {
    bool close_map = false;
    std::optional<std::uint32_t> notice_seen;  // the marker's new value, when it changed
    bool ui_open = false;                      // the menu's input focus
    bool paused = false;                       // the game clock
};

inline constexpr std::array<MenuState::Screen, 12> kPageCycle = {
    MenuState::Pause,    MenuState::ThingsToDo, MenuState::Jobs,       MenuState::Garage,
    MenuState::Wardrobe, MenuState::PaintShop,  MenuState::Toys,       MenuState::Journal,
    MenuState::TrophyCase, MenuState::PostcardAlbum, MenuState::Settings, MenuState::KnownIssues,
};

// Where Esc leads from a page (the title has its own keys and reads as itself).
MenuState::Screen back_of(MenuState::Screen screen);

// The page's place in the tab cycle, if it has one.
std::optional<std::size_t> cycle_index(MenuState::Screen screen);

// One frame of the single keys over `state` (the real-time countdown aside), ending with
// the focus and the clock.
HotkeyOutcome apply_hotkeys(const HotkeyPresses& keys, const HotkeyWorld& world, MenuState& state);

// The input focus and the clock for a frame that began on `start`: the title and pages
// opened from it hold both, as does the phone; otherwise any page or the big map stops the
// clock.
struct FocusAndClock {
    bool ui_open = false;
    bool paused = false;
};
FocusAndClock focus_and_clock(MenuState::Screen start, const MenuState& state, bool phone_open, bool map_open);

}  // namespace menu
