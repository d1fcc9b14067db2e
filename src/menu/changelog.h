#pragma once
// The changelog page: every release, newest first, as a card with its version, name, date
// and notes; and the release badges it shares with the what's-new page.
#include <cstddef>
#include <string>

#include <glm/vec4.hpp>

#include "engine/app.h"
#include "menu/rebuild.h"

namespace menu {

// A rounded pill of `colour` holding `text` at 14 px in the colour's dark shade.
eng::Entity spawn_badge(eng::Commands& commands, eng::Entity parent, std::string text, glm::vec4 colour, float radius,
                        float pad_x, float pad_y);

// A page title at 34 px, the googly eyes and a badge, in a row.
void spawn_release_heading(eng::Commands& commands, eng::Entity panel, std::string title, std::string badge,
                           glm::vec4 badge_colour);

// Whether the changelog card of release `index` is the highlighted one (the newest).
bool is_newest_card(std::size_t index);
// How long the card of release `index` waits before sliding in; the seventh and later share.
float changelog_card_delay(std::size_t index);

void build_changelog_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
