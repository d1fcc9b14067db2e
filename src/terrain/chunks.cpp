#include "terrain/chunks.h"

#include "meshgen/meshgen.h"
#include "terrain/colliders.h"
#include "terrain/ground_colours.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace terrain {
namespace {

// Levels go by the distance to a chunk's centre less half a chunk, near enough its edge.
constexpr float kHalfChunk = 64.0f;
constexpr std::array<float, 3> kLodLimits{180.0f, 420.0f, 900.0f};
// Stale textures near the viewer go with the next crater, or after this long without one.
constexpr float kRepaintNear = 700.0f;
constexpr float kRepaintWait = 30.0f;
// Every stale texture is repainted at least this often.
constexpr float kFullRepaintWait = 300.0f;

const glm::vec4 kGround{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 kSkirt{0.7f, 0.7f, 0.7f, 1.0f};

std::optional<glm::vec2> camera_xz(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    const eng::GlobalTransform* cam = cameras.single();
    if (!cam) return std::nullopt;
    const glm::vec3 t = cam->translation();
    return glm::vec2(t.x, t.z);
}

float distance_to_chunk(glm::vec2 from, const ChunkKey& key) {
    const glm::vec2 d = chunk_centre(key.cx, key.cz) - from;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

}  // namespace

eng::Mesh build_chunk_mesh(const worldgen::IslandLayout& layout, std::uint64_t cx, std::uint64_t cz,
                           std::uint32_t step, eng::Mesh room) {
    const std::size_t n = chunk_cells / step;
    const std::size_t side = n + 1;
    const std::size_t last_col = layout.grid_width - 1, last_row = layout.grid_rows - 1;
    const float* grid = layout.heights.data();
    const auto height = [&](std::size_t col, std::size_t row) {
        return grid[std::min(row, last_row) * layout.grid_width + std::min(col, last_col)];
    };
    const auto below = [](std::size_t i) { return i == 0 ? 0 : i - 1; };

    std::vector<glm::vec3> positions = std::move(room.positions), normals = std::move(room.normals);
    std::vector<glm::vec4> colours = std::move(room.colors);
    positions.clear();
    normals.clear();
    colours.clear();
    const std::size_t count = side * side + 4 * side;
    positions.reserve(count);
    normals.reserve(count);
    colours.reserve(count);
    for (std::size_t a = 0; a < side; ++a) {
        const std::size_t row = chunk_cells * cz + step * a;
        for (std::size_t b = 0; b < side; ++b) {
            const std::size_t col = chunk_cells * cx + step * b;
            positions.emplace_back(2.0f * static_cast<float>(step * b), height(col, row),
                                   2.0f * static_cast<float>(step * a));
            // Central differences over the grid's own neighbours, whatever the step, so
            // every level shades alike.
            const glm::vec3 n_raw(height(below(col), row) - height(col + 1, row), 4.0f,
                                  height(col, below(row)) - height(col, row + 1));
            normals.push_back(glm::normalize(n_raw));
            colours.push_back(kGround);
        }
    }

    std::vector<std::uint32_t> indices = std::move(room.indices);
    indices.clear();
    indices.reserve(6 * n * n + 4 * n * 6);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            const auto t = static_cast<std::uint32_t>(a * side + b);
            const auto u = static_cast<std::uint32_t>(t + side);
            indices.insert(indices.end(), {t, u, t + 1, t + 1, u, u + 1});
        }
    }

    // A skirt under each edge, deeper at coarser levels, hides the cracks where a
    // neighbour shows more detail. Only its outer face is drawn: a crack shows where the
    // ground beyond an edge lies above it, and that ground's own skirt faces this way.
    const float drop = 1.5f * static_cast<float>(step) + 1.5f;
    const auto edge_vertex = [&](int edge, std::size_t k) -> std::size_t {
        switch (edge) {
            case 0: return k;
            case 1: return n * side + k;
            case 2: return side * k;
            default: return side * (k + 1) - 1;
        }
    };
    for (int edge = 0; edge < 4; ++edge) {
        // Wound p, q, q below the near (z = 0) and far-x edges face out; the other two the other way.
        const bool faces_along = edge == 0 || edge == 3;
        const auto first_copy = static_cast<std::uint32_t>(positions.size());
        for (std::size_t k = 0; k < side; ++k) {
            const std::size_t v = edge_vertex(edge, k);
            positions.push_back(positions[v] - glm::vec3(0.0f, drop, 0.0f));
            normals.push_back(normals[v]);
            colours.push_back(kSkirt);
        }
        for (std::size_t k = 0; k < n; ++k) {
            const auto p = static_cast<std::uint32_t>(edge_vertex(edge, k));
            const auto q = static_cast<std::uint32_t>(edge_vertex(edge, k + 1));
            const auto pc = static_cast<std::uint32_t>(first_copy + k);
            const auto qc = pc + 1;
            if (faces_along)
                indices.insert(indices.end(), {p, q, qc, p, qc, pc});
            else
                indices.insert(indices.end(), {p, qc, q, p, pc, qc});
        }
    }
    // Each list was given its exact length up front: the mesh takes them as they are.
    eng::Mesh mesh;
    mesh.positions = std::move(positions);
    mesh.normals = std::move(normals);
    mesh.colors = std::move(colours);
    mesh.indices = std::move(indices);
    // Edits build a chunk's meshes anew from the layout; nothing reads them back.
    mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;
    return mesh;
}

std::array<eng::Handle<eng::Mesh>, 4> build_chunk_lods(const worldgen::IslandLayout& layout, std::uint64_t cx,
                                                       std::uint64_t cz, eng::Assets<eng::Mesh>& meshes) {
    std::array<eng::Handle<eng::Mesh>, 4> handles;
    for (std::size_t level = 0; level < lod_steps.size(); ++level)
        handles[level] = meshes.add(build_chunk_mesh(layout, cx, cz, lod_steps[level]));
    return handles;
}

std::array<eng::Handle<eng::Mesh>, 4> build_chunk_lods(const worldgen::IslandLayout& layout, std::uint64_t cx,
                                                       std::uint64_t cz, eng::Assets<eng::Mesh>& meshes,
                                                       const std::array<eng::Handle<eng::Mesh>, 4>& kept) {
    std::array<eng::Handle<eng::Mesh>, 4> handles;
    for (std::size_t level = 0; level < lod_steps.size(); ++level)
        if (kept[level]) handles[level] = meshes.add(build_chunk_mesh(layout, cx, cz, lod_steps[level]));
    return handles;
}

bool keeps_level(std::uint64_t shown, std::size_t level) { return level >= 1 || shown <= 1; }

std::uint64_t lod_for_distance(float distance_to_centre) {
    const float d = distance_to_centre - kHalfChunk;
    std::uint64_t level = 0;
    while (level < kLodLimits.size() && !(d < kLodLimits[level])) ++level;
    return level;
}

void promote_stale_chunks(TerrainEdits& edits, RebuildTimers& timers, glm::vec2 viewer) {
    if (edits.repaint_later.empty()) return;
    const bool force = timers.since_full_repaint > kFullRepaintWait;
    const auto near = [&](const ChunkKey& k) { return distance_to_chunk(viewer, k) < kRepaintNear; };
    const bool due = force || !edits.dirty.empty() ||
                     (timers.since_repaint > kRepaintWait &&
                      std::any_of(edits.repaint_later.begin(), edits.repaint_later.end(), near));
    if (!due) return;
    for (auto it = edits.repaint_later.begin(); it != edits.repaint_later.end();) {
        if (force || near(*it)) {
            edits.dirty.insert(*it);
            it = edits.repaint_later.erase(it);
        } else {
            ++it;
        }
    }
    if (force) timers.since_full_repaint = 0.0f;
}

void switch_chunk_lods(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                       std::optional<eng::ResMut<eng::SpareMeshes>> spares,
                       eng::Query<eng::Mut<TerrainChunk>, eng::Mut<eng::Mesh3d>> chunks) {
    const std::optional<glm::vec2> eye = camera_xz(cameras);
    if (!eye) return;
    const bool builds = layout && meshes;
    chunks.each([&](eng::Mut<TerrainChunk> chunk, eng::Mut<eng::Mesh3d> shown) {
        const std::uint64_t level = lod_for_distance(distance_to_chunk(*eye, ChunkKey{chunk->cx, chunk->cz}));
        if (level == chunk->lod) return;
        TerrainChunk& c = chunk.write();
        c.lod = level;
        if (builds) {
            // In the room of a level let go before, when the renderer kept one.
            if (!c.meshes[level])
                c.meshes[level] = (*meshes)->add(build_chunk_mesh(**layout, c.cx, c.cz, lod_steps[level],
                                                                  spares ? (*spares)->take() : eng::Mesh{}));
            for (std::size_t l = 0; l < c.meshes.size(); ++l)
                if (!keeps_level(level, l)) c.meshes[l] = {};
        }
        shown.write().mesh = c.meshes[level];
    });
}

void rebuild_dirty_chunks(eng::Local<RebuildTimers> timers, eng::Res<eng::Time> time,
                          eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                          eng::Res<worldgen::IslandLayout> layout, eng::ResMut<TerrainEdits> edits,
                          std::optional<eng::ResMut<GroundTexture>> texture,
                          std::optional<eng::ResMut<GroundColours>> colours,
                          std::optional<eng::ResMut<eng::Assets<eng::Image>>> images,
                          eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                          eng::Query<eng::Mut<TerrainChunk>, eng::Mut<eng::Mesh3d>> chunks,
                          eng::Query<eng::Entity, const TerrainColliderChunk&> colliders, eng::Commands commands) {
    const float dt = time->delta_secs();
    timers->since_repaint += dt;
    timers->since_full_repaint += dt;
    // Nothing stale: the usual frame.
    if (edits->repaint_later.empty() && edits->dirty.empty() && edits->reshaped.empty()) return;
    promote_stale_chunks(*edits, *timers, camera_xz(cameras).value_or(glm::vec2(0.0f)));
    if (!edits->dirty.empty())
        timers->since_repaint = 0.0f;
    else if (edits->reshaped.empty())
        return;

    ChunkSet repaint, reshape;
    repaint.swap(edits->dirty);
    reshape.swap(edits->reshaped);
    for (const ChunkKey& k : repaint) reshape.erase(k);
    const auto stale = [&](const ChunkKey& k) { return repaint.count(k) > 0 || reshape.count(k) > 0; };

    // Craters repaint their texture blocks at once; a missing image skips only this.
    if (texture && images) {
        if (eng::Image* image = (*images)->get_mut((*texture)->image)) {
            for (const ChunkKey& k : repaint)
                repaint_chunk_texels(*layout, *image, (*texture)->top_levels, k.cx, k.cz);
        }
    }
    if (colours) {
        std::vector<glm::u8vec4>& list = (*colours)->colours;
        for (const ChunkKey& k : repaint) refill_chunk_colours(*layout, list, k.cx, k.cz);
        for (const ChunkKey& k : reshape) refill_chunk_colours(*layout, list, k.cx, k.cz);
    }

    chunks.each([&](eng::Mut<TerrainChunk> chunk, eng::Mut<eng::Mesh3d> shown) {
        if (!stale(ChunkKey{chunk->cx, chunk->cz})) return;
        TerrainChunk& c = chunk.write();
        c.meshes = build_chunk_lods(*layout, c.cx, c.cz, *meshes, c.meshes);
        shown.write().mesh = c.meshes[c.lod];
    });
    colliders.each([&](eng::Entity entity, const TerrainColliderChunk& c) {
        if (stale(ChunkKey{c.cx, c.cz})) replace_chunk_collider(commands, entity, *layout, c.cx, c.cz);
    });
}

}  // namespace terrain
