#pragma once
// Island generation: the seeded world layout and the queries the game asks of it.
#include "worldgen/bridges.h"
#include "worldgen/generator.h"
#include "worldgen/layout.h"
#include "worldgen/passes.h"
#include "worldgen/queries.h"
#include "worldgen/roadside.h"
#include "worldgen/rooms.h"

#include <string>
#include <utility>

namespace worldgen {

// The whole world from a seed and a generation version (2 for new worlds, 1 for
// saves from before versions): the world layout on the widened grid and the
// island-only copy. Blocks until done; the heavy grid steps run on scoped threads.
std::pair<IslandLayout, IslandOnly> generate_world(std::uint64_t seed, std::uint32_t gen,
                                                   const GenOptions& options = {});

// Pulls road points near a tunnel's portals onto its axis line and carves the
// ground under the moved stretches. Returns the number of stretches eased.
std::size_t ease_roads_onto_tunnels(IslandLayout& layout);

// A top-down picture of a layout (heights, roads, towns) as a PNG file, one
// pixel per cell. False when the file could not be written.
bool write_map_png(const IslandLayout& layout, const std::string& path);

}  // namespace worldgen
