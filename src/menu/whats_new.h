#pragma once
// The what's-new page, shown once when play starts after an update: the newest release and
// its main feature, then the releases that came out since the player last played.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/app.h"
#include "menu/rebuild.h"

namespace menu {

// How many releases before the newest to list for a marker (the newest release is 100,
// 0 or nothing means never seen one): up to eight.
std::size_t whats_new_count(std::optional<std::uint32_t> marker);

void build_whats_new_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
