#pragma once
// The wardrobe, where the player dresses and turns in the studio picture, and the paint shop,
// which sells the paint, underglow and horn that follow the player into any car.
#include <string_view>

#include "engine/app.h"
#include "menu/rebuild.h"
#include "menu_widgets/menu_widgets.h"
#include "wardrobe/wardrobe.h"

namespace menu {

// A catalogue row's price when money is what unlocks it.
std::optional<std::uint64_t> row_price(const wardrobe::Unlock& unlock);

// The rows of the two pages, in table order; `money` and the states from `stats`.
std::vector<CatalogueRow> hat_rows(const economy::Stats& stats);
std::vector<CatalogueRow> glasses_rows(const economy::Stats& stats);
std::vector<CatalogueRow> face_rows(const economy::Stats& stats);
std::vector<CatalogueRow> back_rows(const economy::Stats& stats);
std::vector<CatalogueRow> paint_rows(const economy::Stats& stats);
std::vector<CatalogueRow> underglow_rows(const economy::Stats& stats);
std::vector<CatalogueRow> horn_rows(const economy::Stats& stats);

// What the paint shop's chips name: an index past its table reads as the last row.
std::string_view paint_name(std::uint8_t paint);
std::string_view underglow_name(std::uint8_t underglow);
std::string_view horn_name(std::uint8_t horn);
// "YOUR ..." with the car's name, or the line for a player without one.
std::string paint_shop_title(const std::optional<PlayersCar>& car);

void build_wardrobe_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);
void build_paint_shop_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
