#pragma once
// Where the fifty garden gnomes of an island hide. The hunt and the landmark planner both
// ask, so both see the same list; the order is each gnome's number in the save.
#include <cstddef>
#include <vector>

#include "worldgen/layout.h"

namespace gnomes {

struct HiddenSpot {
    float x = 0.0f;
    float z = 0.0f;
    // On the terrain even under something (a bridge, a wood); else on whatever is highest.
    bool ground_only = false;
};

inline constexpr std::size_t kGnomeCount = 50;

// At most fifty spots, a pure function of the layout and its seed.
std::vector<HiddenSpot> place_gnome_spots(const worldgen::IslandLayout& layout);

}  // namespace gnomes
