#pragma once
// Spots beside a road where something can stand: well inside the road, clear of
// tunnels and bridges, with level ground on both verges.
#include "worldgen/layout.h"

#include <cstddef>
#include <optional>

namespace worldgen {

// Whether distance s along `road` is such a spot. `index` is the road's place in the
// layout's road list; a road outside it is not tested for bridges.
bool roadside_spot_ok(const IslandLayout& layout, const Road& road, std::optional<std::size_t> index, float s);

}  // namespace worldgen

namespace mainland {

// The first passing spot of d0 ± 10 i m for i = 0..59, the forward candidate first when
// `forward` is set, else the backward one; nothing after 120 failures.
std::optional<float> find_roadside_spot(const worldgen::IslandLayout& layout, const worldgen::Road& road, float d0,
                                        bool forward);

}  // namespace mainland
