#pragma once
// The world of seed 1337 as the game generates it, made once for all the benchmarks that read it.
#include <utility>

#include "worldgen/worldgen.h"

namespace bench {

inline const std::pair<worldgen::IslandLayout, worldgen::IslandOnly>& world_1337() {
    static const auto world = worldgen::generate_world(1337, 2);
    return world;
}

}  // namespace bench
