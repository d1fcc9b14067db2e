#pragma once
// Where the power lines run: runs of pole feet beside the country roads, shared by the
// roadside dressing that strings them and by the trees that keep clear of the wires.
#include "worldgen/layout.h"

#include <functional>
#include <vector>

namespace roadside {

// Pole feet 38 m apart along one side of one road, at least three; y is the ground height.
using PoleRoute = std::vector<glm::vec3>;

// Every route of the layout, in road order and along each road. `blocked` (x, z) keeps poles
// and wire midpoints off ground the caller claims. Pure: the same layout gives the same routes.
std::vector<PoleRoute> roadside_spots(const worldgen::IslandLayout& layout,
                                      const std::function<bool(float x, float z)>& blocked);

// Closer to a lot's centre than half its diagonal plus 4 m.
bool near_any_lot(const std::vector<worldgen::Lot>& lots, float x, float z);

}  // namespace roadside
