#pragma once
// Where a road counts as a bridge: over water, or standing well clear of the ground
// beneath its line or its edges. A layout query, so that roadside objects, signs and
// camera shots can stay off bridges without drawing them.
#include "worldgen/layout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace islets {

// Segment i (points i and i + 1) of the road; the caller keeps i + 1 below the point count.
bool segment_is_bridge(const worldgen::IslandLayout& layout, const worldgen::Road& road, std::size_t i);

// Whether the point at distance s along layout road `road` lies on a bridge segment. Only
// islet links and the regions' roads without pavement take part; any index and any s is safe.
bool is_on_bridge(const worldgen::IslandLayout& layout, std::uint64_t road, float s);

// One flag per segment first..last - 1, appended: a bridge segment at least 0.1 m long.
// A shorter one would give the builder a degenerate slice, so it never starts or joins one.
void bridge_segment_flags(const worldgen::IslandLayout& layout, const worldgen::Road& road, std::size_t first,
                          std::size_t last, std::vector<bool>& out);

}  // namespace islets
