#pragma once
// The garage page: the vehicles for sale as tiles, the selected one's card with its turntable
// picture, stat bars, buy or delivery buttons and tuning, and the player's own upgrades.
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "economy/economy.h"
#include "engine/app.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace menu {

// What a vehicle tile says on its right and how both its texts are coloured.
struct VehicleTile {
    std::string state;  // "OWNED", "RANK 3" or the price
    glm::vec4 name_colour{1.0f};
    glm::vec4 state_colour{1.0f};
};
VehicleTile vehicle_tile(std::uint8_t kind, const economy::Stats& stats);

// A stat bar's fill: a fraction of the track, never quite empty and never past the end.
float bar_fill(float fraction);
// "##-" for level 2 of 3.
std::string level_bar(std::uint8_t level);

struct StatRow {
    std::string_view label;
    float base = 0.0f;      // the catalogue's, as a fraction of the track
    float upgraded = 0.0f;  // with the kind's tuning
    std::string value;      // empty for most rows
};
std::array<StatRow, 6> stat_rows(const vehicles::VehicleSpec& spec, std::uint32_t packed_levels);

// A button of the player panel as the page draws it.
struct PanelButton {
    std::string label;
    std::optional<MenuAction> action;  // none: disabled
};
PanelButton repair_button(const std::optional<PlayersCar>& car, std::int64_t money, std::uint8_t difficulty);

// The money pill the three shop pages show in their heading row.
eng::Entity spawn_money_pill(eng::Commands& commands, eng::Entity parent, std::int64_t money);

// The three panels into `parent`.
void build_garage_page(eng::Commands& commands, eng::Entity parent, const PageInputs& page);
// The page whole: its heading, notice, panels and footer.
void build_garage_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
