#pragma once
// The ground chunks' meshes in four levels of detail, the switch between them by the
// camera's distance, and the rebuild that brings stale chunks up to date after edits.
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "terrain/terrain.h"
#include "worldgen/layout.h"

#include <array>
#include <cstdint>
#include <optional>

namespace terrain {

// One chunk's mesh at a vertex step of 1, 2, 4 or 8, local to the chunk's corner: the
// ground grid (white; its colour comes from the ground texture) and a grey skirt hanging
// under each edge that hides the cracks between neighbours of different detail. Built in
// `room`'s lists (emptied first), so a mesh let go lends its memory to the next.
eng::Mesh build_chunk_mesh(const worldgen::IslandLayout& layout, std::uint64_t cx, std::uint64_t cz,
                           std::uint32_t step, eng::Mesh room = {});

// The chunk's four meshes in level order (steps 1, 2, 4, 8), added to the store; with
// `kept`, only the levels it holds a handle for (the others stay empty).
std::array<eng::Handle<eng::Mesh>, 4> build_chunk_lods(const worldgen::IslandLayout& layout, std::uint64_t cx,
                                                       std::uint64_t cz, eng::Assets<eng::Mesh>& meshes);
std::array<eng::Handle<eng::Mesh>, 4> build_chunk_lods(const worldgen::IslandLayout& layout, std::uint64_t cx,
                                                       std::uint64_t cz, eng::Assets<eng::Mesh>& meshes,
                                                       const std::array<eng::Handle<eng::Mesh>, 4>& kept);

// The level a chunk shows with its centre this far (horizontally) from the camera.
std::uint64_t lod_for_distance(float distance_to_centre);

// The rebuild's two clocks, in seconds of game time.
struct RebuildTimers {
    float since_repaint = 0.0f;       // since dirty chunks were last rebuilt
    float since_full_repaint = 0.0f;  // since the stale textures were last all repainted by force
};

// Moves stale-texture chunks into `dirty` when it is their turn: those near the viewer
// with the next crater (or after 30 s without one), every one after 300 s.
void promote_stale_chunks(TerrainEdits& edits, RebuildTimers& timers, glm::vec2 viewer);

// Whether a chunk showing level `shown` keeps its mesh of `level`: every one but the finest,
// and that while the chunk shows it or the level next to it, so that a camera going to and fro
// across a limit builds nothing. The finest levels of the chunks far off, in buffers of their
// own, would take about 70 MiB held by a software GL in this process. The next level lives in
// a shared pool: built as a drive reaches new ground it would grow the pool, a copy of it all
// that stalls a frame by a tenth of a second, so it stays.
bool keeps_level(std::uint64_t shown, std::size_t level);

// Systems, in the terrain's per-frame chain: the level switch first, the rebuild last. The
// switch builds a level it shows if the chunk lets go of it, and lets go of those it no
// longer keeps; without a layout to build from it keeps them all.
void switch_chunk_lods(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                       std::optional<eng::ResMut<eng::SpareMeshes>> spares,
                       eng::Query<eng::Mut<TerrainChunk>, eng::Mut<eng::Mesh3d>> chunks);

void rebuild_dirty_chunks(eng::Local<RebuildTimers> timers, eng::Res<eng::Time> time,
                          eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                          eng::Res<worldgen::IslandLayout> layout, eng::ResMut<TerrainEdits> edits,
                          std::optional<eng::ResMut<GroundTexture>> texture,
                          std::optional<eng::ResMut<GroundColours>> colours,
                          std::optional<eng::ResMut<eng::Assets<eng::Image>>> images,
                          eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                          eng::Query<eng::Mut<TerrainChunk>, eng::Mut<eng::Mesh3d>> chunks,
                          eng::Query<eng::Entity, const TerrainColliderChunk&> colliders, eng::Commands commands);

}  // namespace terrain
