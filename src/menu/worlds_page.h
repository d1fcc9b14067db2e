#pragma once
// The worlds page: every island saved on this computer, to play, to delete (asked twice) or
// to start afresh on a chosen difficulty.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"
#include "save_slot/save_slot.h"

namespace menu {

// "EASY", "DORVEL" or "HARD"; an unknown level reads as the middle one.
std::string_view world_difficulty_name(std::uint8_t level);

// How long ago a world was written, from the clock `now` (a save from the future is fresh).
std::string saved_text(std::uint64_t now, std::uint64_t saved_at);

// The row's two lines. The world being played shows the difficulty it has now, which the
// settings may have changed since its file was written.
std::string world_title(const save::SaveSlot& slot);
// The world being played counts its money and hours as they stand (`playing`), not as its
// file last had them: before its first save the file has none.
std::string world_details(const save::SaveSlot& slot, std::uint8_t current_difficulty, std::uint64_t now,
                          const economy::Stats* playing = nullptr);

struct WorldButton {
    std::string label;
    std::optional<MenuAction> action;  // none: disabled
};
// PLAY and DELETE of the row at `index`; the world being played can be neither.
std::array<WorldButton, 2> world_buttons(const save::SaveSlot& slot, std::size_t index,
                                         std::optional<std::uint8_t> armed_delete);

// EASY, DORVEL and HARD, the one the next world gets in "> <".
std::array<std::string, 3> new_world_choices(std::optional<std::uint8_t> chosen, std::uint8_t current_difficulty);

void build_worlds_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
