#pragma once
// The parts of a button press that only move between pages or change the menu's own
// choices, kept apart from the presses that reach into the rest of the game.
#include <cstdint>
#include <optional>

#include "menu_state/menu_state.h"

namespace menu {

// The page an "open" action shows, if the action is one of those.
std::optional<MenuState::Screen> page_opened_by(MenuAction::Kind kind);

// Carries out a press that needs nothing but the menu's state; false for every other
// action, which the caller then handles.
bool apply_menu_only(const MenuAction& action, MenuState& state);

// Off, then stations 0 to 4, then off again.
struct RadioDial {
    std::uint64_t station = 0;
    bool on = false;
};
RadioDial next_station(RadioDial dial);

}  // namespace menu
