#pragma once
// The pause screen: the hub of the menu, with the player's headline numbers, shortcuts to the
// other pages, the game's commands, the last notice and the controls.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"

namespace menu {

// The release the pause screen names beside the version.
inline constexpr std::string_view kReleaseName = "Reply All";

struct Chip {
    std::string_view label;
    std::string value;
};
// The twelve numbers, in the order the screen shows them.
std::array<Chip, 12> pause_chips(const PageInputs& page);

struct Command {
    std::string label;
    MenuAction::Kind action;
};
std::array<Command, 11> pause_commands(const PageInputs& page);

// "RADIO: " and the station, or OFF.
std::string radio_label(const audio::AudioSettings* radio);

void build_pause_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
