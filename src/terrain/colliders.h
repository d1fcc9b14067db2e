#pragma once
// The ground's static colliders: a heightfield per chunk, opened where tunnels enter the
// hills, and the four walls at the world's edge.
#include "engine/app.h"
#include "engine/physics.h"
#include "worldgen/layout.h"

#include <cstdint>
#include <vector>

namespace terrain {

inline constexpr float terrain_friction = 0.9f;

// Which of the chunk's 64 x 64 cells (row after row) a tunnel cuts out of the ground.
std::vector<bool> tunnel_holes(const worldgen::IslandLayout& layout, std::uint64_t cx, std::uint64_t cz);

// The chunk's 65 x 65 heights (absolute, edge indices clamped to the grid) with the
// tunnel holes, internal-edge fix-ups on, for a body at the chunk's centre.
eng::Expected<eng::Collider> chunk_heightfield(const worldgen::IslandLayout& layout, std::uint64_t cx,
                                               std::uint64_t cz);

// Spawns the chunk's "TerrainCollider": a static body at the chunk's centre.
eng::Entity spawn_chunk_collider(eng::Commands& commands, std::uint64_t cx, std::uint64_t cz, eng::Collider collider);

// Gives a collider entity the chunk's new heightfield; a chunk whose every cell a tunnel
// removed keeps no collider.
void replace_chunk_collider(eng::Commands& commands, eng::Entity entity, const worldgen::IslandLayout& layout,
                            std::uint64_t cx, std::uint64_t cz);

// Four "WorldEdge" walls 1200 m tall standing just outside the grid's edges.
void spawn_world_edges(eng::Commands& commands, const worldgen::IslandLayout& layout);

}  // namespace terrain
