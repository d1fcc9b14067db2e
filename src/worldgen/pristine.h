#pragma once
// The island alone as generated, before a save's craters were dug into it: the lists that a
// save names by their order (the gnomes, the dig spots) are drawn on this ground, so a crater
// can never shift them.
#include "worldgen/layout.h"

namespace worldgen {

struct PristineIsland : IslandLayout {};

}  // namespace worldgen
