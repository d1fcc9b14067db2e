#pragma once
// The markers of the ground's own colliders. They stand apart from the terrain so that the
// props, which the terrain builds on, can tell the ground from what stands on it.
#include <cstdint>

#include <glm/glm.hpp>

namespace terrain {

struct TerrainColliderChunk {
    std::uint64_t cx = 0;
    std::uint64_t cz = 0;
};

// On the colliders of the carriageways, pavements and kerbs: props standing on them are where
// they belong.
struct RoadSurface {};

// A request to dig a crater; only x and z of the centre are used. Here so that whatever digs
// need not build on the terrain.
struct DeformTerrain {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
    float depth = 0.0f;
};

}  // namespace terrain
