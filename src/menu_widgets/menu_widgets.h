#pragma once
// The pieces every menu page and the HUD build from, so that all screens look alike:
// texts, buttons coloured by what they do, colour pickers, the showroom picture, googly
// eyes beside headings, key hints, shop rows, value chips and the tab strip. They keep no
// state; each adds entities under `parent` and returns the one it made.
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/app.h"
#include "engine/ui.h"
#include "menu_state/menu_state.h"

namespace menu {

// The menu's palette, sRGB.
namespace palette {
inline constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
inline constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};
inline constexpr glm::vec4 kSky{0.38f, 0.82f, 1.0f, 1.0f};
inline constexpr glm::vec4 kViolet{0.7f, 0.48f, 1.0f, 1.0f};
inline constexpr glm::vec4 kCoral{1.0f, 0.4f, 0.32f, 1.0f};
inline constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};
inline constexpr glm::vec4 kSlate{0.6f, 0.62f, 0.7f, 1.0f};
inline constexpr glm::vec4 kNearWhite{0.97f, 0.97f, 1.0f, 1.0f};
inline constexpr glm::vec4 kMuted{0.9f, 0.92f, 1.0f, 0.72f};
inline constexpr glm::vec4 kFaint{0.9f, 0.92f, 1.0f, 0.45f};
}  // namespace palette

// Dark text on a bright badge or button of `base`.
glm::vec4 badge_text(glm::vec4 base);

// A text node not yet spawned: the UI font at `size`, line height 1, no shadow.
using TextBundle = std::tuple<eng::ui::Node, eng::ui::Text, eng::ui::TextFont, eng::ui::TextColor>;
TextBundle text_bundle(std::string text, float size, glm::vec4 colour);
// The shadow every menu text carries.
eng::ui::TextShadow text_shadow();

// A 12 px text with the menu shadow.
eng::Entity spawn_text(eng::Commands& commands, eng::Entity parent, std::string text, glm::vec4 colour);
// The same at another size.
eng::Entity spawn_text(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour);

// What colour a button of `action` labelled `label` is.
glm::vec4 button_colour(const MenuAction& action, std::string_view label);

// A menu button `width` px wide with a 14 px label. Enabled, it carries the unpacked
// action, the press feel and its colour; disabled (or with a kind byte that names no
// action) it is a faint outline that nothing can press.
eng::Entity spawn_button(eng::Commands& commands, eng::Entity parent, std::string label, std::uint32_t packed,
                         bool enabled, float width);

// A caption and a wrapping row of round swatches, one per 0xRRGGBB entry, each pressing
// ChangeLook(slot, i); the current one is larger with a gold rim. Returns the row.
eng::Entity spawn_colour_picker(eng::Commands& commands, eng::Entity parent, std::string_view caption,
                                std::span<const std::uint32_t> palette, std::size_t current, std::uint8_t slot);

// The showroom's live picture: `width` wide and 10/19 of it high, or its middle square.
eng::Entity spawn_preview_picture(eng::Commands& commands, eng::Entity parent, eng::ui::UiImageId picture,
                                  float width, bool square);

// Two googly eyes of side `a` px, one after the other; the caller's row sets the gap.
void spawn_icon_tile(eng::Commands& commands, eng::Entity parent, float a);

// A trophy of `size` px square drawn from nodes: gold when `lit`, dim grey when not.
eng::Entity spawn_trophy_icon(eng::Commands& commands, eng::Entity parent, float size, bool lit);

// A light key cap holding `key`, then `caption` in muted text.
void spawn_label_value_row(eng::Commands& commands, eng::Entity parent, std::string_view key,
                           std::string_view caption);

// ---- tab strip ----

struct TabCounts {
    std::uint32_t known_issues = 0;  // found, of 11
    std::uint32_t trophies = 0;      // earned, of 197
    std::uint32_t postcards = 0;     // collected, of 17
};

// The glass strip across the top of most pages; it slides in when the page is new.
eng::Entity spawn_tab_bar(eng::Commands& commands, eng::Entity parent, std::uint8_t screen, const TabCounts& counts,
                          bool screen_changed);
// The Q badge, the twelve tabs (the open page a gold pill, the others buttons) and the E badge.
void build_tab_row(eng::Commands& commands, eng::Entity bar, const TabCounts& counts, std::uint8_t screen);

struct Tab {
    std::string label;
    MenuState::Screen screen;
    MenuAction::Kind action;
};
// The twelve tabs in the order Q and E step through them, with their counts filled in.
std::array<Tab, 12> tabs(const TabCounts& counts);

// ---- rows ----

// One line of a shop list.
struct CatalogueRow {
    std::optional<glm::vec4> swatch;  // sRGB, for colour items
    float width = 0.0f;               // of the list column, px
    std::optional<MenuAction> sound;  // what "HEAR" plays
    std::string name;
    bool selected = false;
    bool owned = false;
    // What unlocks it, as the wardrobe words it, and its price when money is what unlocks it.
    std::string unlock_text;
    std::optional<std::uint64_t> price;
    std::string owned_label;     // e.g. "WEAR"
    std::string selected_label;  // e.g. "WEARING"
    MenuAction use;
    MenuAction buy;
    std::int64_t money = 0;
};

// The main button's label, action and whether it can be pressed.
struct RowButton {
    std::string label;
    std::optional<MenuAction> action;  // none: "LOCKED", disabled
    bool enabled = false;
};
RowButton catalogue_button(const CatalogueRow& row);
// The width of the name column: the row less the buttons, the swatch and "HEAR".
float catalogue_text_width(const CatalogueRow& row);

eng::Entity spawn_catalogue_row(eng::Commands& commands, eng::Entity parent, const CatalogueRow& row);
void build_catalogue_row(eng::Commands& commands, eng::Entity row_node, const CatalogueRow& row);

// A translucent chip with a muted label and a bright value.
eng::Entity spawn_info_row(eng::Commands& commands, eng::Entity parent, std::string_view label, std::string value);
void build_info_row(eng::Commands& commands, eng::Entity row_node, std::string_view label, std::string value);

}  // namespace menu
