#pragma once
// Small pieces the menu screens and the HUD build from: googly eyes beside a heading,
// and a key cap with its caption.
#include <string_view>

#include "engine/app.h"

namespace menu {

// Two googly eyes of side `a` px under `parent`, one after the other; the caller's
// row sets the gap between them.
void spawn_icon_tile(eng::Commands& commands, eng::Entity parent, float a);

// A light key cap holding `key`, then `caption` in muted text, under `parent`.
void spawn_label_value_row(eng::Commands& commands, eng::Entity parent, std::string_view key,
                           std::string_view caption);

}  // namespace menu
