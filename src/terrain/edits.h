#pragma once
// Digging and filling the ground: the edits write the layout's height and ground-kind
// grids and only note which chunks went stale; the rebuild redraws them.
#include "engine/app.h"
#include "terrain/terrain.h"
#include "worldgen/geometry.h"
#include "worldgen/layout.h"

#include <cstdint>
#include <span>

namespace terrain {

// The cells an edit around (x, z) with this radius visits: 1.4 radii each way.
worldgen::CellBox edit_window(const worldgen::IslandLayout& layout, float x, float z, float radius);

// Adds the chunks under the window, widened by one cell each way, to the set.
void mark_dirty_chunks(std::size_t cols, ChunkSet& set, const worldgen::CellBox& window);

// A parabolic bowl `depth` deep; floors deeper than 0.8 m turn to dirt, and craters deeper
// than 1.5 m throw up a rim on free ground. Marks the chunks `dirty`; the crater list is
// the caller's.
void dig_crater(worldgen::IslandLayout& layout, TerrainEdits& edits, glm::vec3 centre, float radius, float depth);

// Gives back `fraction` (0 < f <= 1) of the crater with these numbers; kinds stay.
void raise_ground(worldgen::IslandLayout& layout, TerrainEdits& edits, glm::vec3 centre, float radius, float depth,
                  float fraction);

// Gives a filled crater's floor back its generated kinds (grass where `pristine_kinds` has
// none), except where another listed crater still lies. The caller removes this crater
// from the list first.
void mend_ground(worldgen::IslandLayout& layout, TerrainEdits& edits, glm::vec3 centre, float radius, float depth,
                 std::span<const worldgen::GroundKind> pristine_kinds = {});

// Digs every requested crater, in the order written, and keeps it in the crater list.
void apply_deformations(eng::MessageReader<DeformTerrain> requests, eng::ResMut<worldgen::IslandLayout> layout,
                        eng::ResMut<TerrainEdits> edits);

}  // namespace terrain
