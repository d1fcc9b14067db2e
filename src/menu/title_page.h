#pragma once
// The title screen: the game's name waving over the island, the start panel with the
// player's standing in this world, the news about this version and, when the website has a
// newer one the player has not put off, the update prompt.
#include <array>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "menu/pause.h"
#include "menu/rebuild.h"
#include "menu_widgets/menu_widgets.h"

namespace menu {

inline constexpr std::string_view kTitleWord = "QUILLMOOR";

// The letters' colours, one after the other: gold, pink, mint, sky, violet, coral.
inline constexpr std::array<glm::vec4, 6> kTitleColours{palette::kGold, palette::kPink,   palette::kMint,
                                                         palette::kSky,  palette::kViolet, palette::kCoral};

// What the start button says: CONTINUE once a save of this world was read.
std::string_view start_label(const PageInputs& page);

// The chips under the start button, in order.
std::vector<Chip> title_chips(const PageInputs& page);

void build_title_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
