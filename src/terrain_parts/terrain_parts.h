#pragma once
// The markers of the ground's own colliders. They stand apart from the terrain so that the
// props, which the terrain builds on, can tell the ground from what stands on it.
#include <cstdint>

namespace terrain {

struct TerrainColliderChunk {
    std::uint64_t cx = 0;
    std::uint64_t cz = 0;
};

// On the colliders of the carriageways, pavements and kerbs: props standing on them are where
// they belong.
struct RoadSurface {};

}  // namespace terrain
