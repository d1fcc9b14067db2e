#pragma once
// The settings page: the seventeen rows under their section headings, each with its value and
// the buttons that step it, then the privacy line and BACK.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/app.h"
#include "menu/rebuild.h"

namespace menu {

struct SettingsRow {
    std::uint8_t row;  // what value_label, adjust_setting and the buttons take
    std::string_view section;
    std::string_view label;  // empty for row 0, which words itself by the difficulty
};

// The rows in the order the page shows them, which is not the order of their numbers.
extern const std::array<SettingsRow, 17> kSettingsRows;

// The rows that flip with one button instead of stepping between "-" and "+".
inline constexpr std::uint32_t kToggleRows = 0x14780;
bool is_toggle_row(std::uint8_t row);

// What a row is called; row 0 tells what the world's difficulty means.
std::string_view settings_row_label(const SettingsRow& row, std::uint8_t difficulty);

void build_settings_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
