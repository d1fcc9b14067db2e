#pragma once
// A surface as wide as the island (the roads, the pavements, the sea) made as one mesh goes
// to the screen whole wherever the camera looks: a software renderer shades every one of its
// vertices each frame. Cut into tiles on the ground, each tile is culled on its own.
#include <cstddef>
#include <vector>

#include "engine/render.h"

namespace meshgen {

// The side of a surface tile in metres; tiles lie on a grid from the origin.
inline constexpr float kSurfaceTile = 128.0f;
// The most vertices a tile holds unless it is already this small: small meshes are drawn many
// to a call.
inline constexpr std::size_t kTileVertices = 4096;
inline constexpr float kSmallestTile = 8.0f;

// The mesh's triangles by the tile under the centre of each, one mesh for each tile that holds
// any, in rows from the least z and then the least x. A tile of more than `max_vertices`
// vertices is cut in four the same way, down to tiles of kSmallestTile; its parts take its place.
// A tile keeps its triangles in their order and only the vertices they use, in the order they
// are first used.
std::vector<eng::Mesh> split_into_tiles(const eng::Mesh& mesh, float tile = kSurfaceTile,
                                        std::size_t max_vertices = kTileVertices);

}  // namespace meshgen
