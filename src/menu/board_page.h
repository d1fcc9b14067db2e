#pragma once
// The things-to-do board: one card per activity, with the way there.
#include <string>

#include "engine/app.h"
#include "menu/rebuild.h"

namespace menu {

// Below 1000 m whole metres ("240 m", 999.6 m reads "1000 m"), from there kilometres ("1.3 km").
std::string distance_text(float metres);

void build_things_to_do_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
