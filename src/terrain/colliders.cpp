#include "terrain/colliders.h"

#include "engine/ecs/name.h"
#include "engine/log.h"
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>

namespace terrain {
namespace {

constexpr std::uint32_t kSide = chunk_cells + 1;  // heights along each side of a chunk
// Ground this much wider than a tunnel on each side opens, so cars drive in, not against the hill.
constexpr float kHoleMargin = 1.5f;
// How far past a tunnel's rectangle a chunk still gets its cells tested.
constexpr float kReach = 4.0f;
constexpr float kWallHeight = 1200.0f;
constexpr float kWallThickness = 8.0f;

float grid_height(const worldgen::IslandLayout& layout, std::size_t col, std::size_t row) {
    col = std::min(col, layout.grid_width - 1);
    row = std::min(row, layout.grid_rows - 1);
    return layout.heights[row * layout.grid_width + col];
}

// The chunk's heights, row after row, indices clamped to the grid's last column and row.
std::vector<float> chunk_heights(const worldgen::IslandLayout& layout, std::uint64_t cx, std::uint64_t cz) {
    std::vector<float> heights(kSide * kSide);
    const std::size_t col0 = chunk_cells * cx, row0 = chunk_cells * cz;
    for (std::uint32_t r = 0; r < kSide; ++r)
        for (std::uint32_t c = 0; c < kSide; ++c) heights[r * kSide + c] = grid_height(layout, col0 + c, row0 + r);
    return heights;
}

void cut_tunnel(const worldgen::Tunnel& tunnel, std::uint64_t cx,
                std::uint64_t cz, const std::vector<float>& heights, std::vector<bool>& holes) {
    const glm::vec2 s(tunnel.start.x, tunnel.start.z);
    const glm::vec2 e(tunnel.end.x, tunnel.end.z);
    const float grow = tunnel.half_width + kReach;
    const glm::vec3 corner = chunk_corner(cx, cz);
    if (std::max(s.x, e.x) + grow < corner.x || std::min(s.x, e.x) - grow > corner.x + chunk_size ||
        std::max(s.y, e.y) + grow < corner.z || std::min(s.y, e.y) - grow > corner.z + chunk_size)
        return;
    const glm::vec2 along = e - s;
    const float len2 = std::max(along.x * along.x + along.y * along.y, 0.0001f);
    for (std::uint32_t r = 0; r < chunk_cells; ++r) {
        for (std::uint32_t c = 0; c < chunk_cells; ++c) {
            const glm::vec2 centre(2.0f * static_cast<float>(chunk_cells * cx + c) - 1023.0f,
                                   2.0f * static_cast<float>(chunk_cells * cz + r) - 1023.0f);
            const glm::vec2 rel = centre - s;
            const float t = (rel.x * along.x + rel.y * along.y) / len2;
            if (!(t >= 0.0f && t <= 1.0f)) continue;
            const glm::vec2 off = centre - (s + along * t);
            const float d = std::sqrt(off.x * off.x + off.y * off.y);
            if (!(d < tunnel.half_width + kHoleMargin)) continue;
            const float floor = tunnel.start.y + (tunnel.end.y - tunnel.start.y) * t - 0.3f;
            float top = -INFINITY;
            for (const float h : {heights[r * kSide + c], heights[r * kSide + c + 1], heights[(r + 1) * kSide + c],
                                  heights[(r + 1) * kSide + c + 1]})
                if (!std::isnan(h)) top = std::max(top, h);
            if (floor < top) holes[r * chunk_cells + c] = true;
        }
    }
}

std::vector<bool> holes_in(const worldgen::IslandLayout& layout, std::uint64_t cx, std::uint64_t cz,
                           const std::vector<float>& heights) {
    std::vector<bool> holes(chunk_cells * chunk_cells, false);
    for (const worldgen::Tunnel& t : layout.tunnels) cut_tunnel(t, cx, cz, heights, holes);
    return holes;
}

}  // namespace

std::vector<bool> tunnel_holes(const worldgen::IslandLayout& layout, std::uint64_t cx, std::uint64_t cz) {
    return holes_in(layout, cx, cz, chunk_heights(layout, cx, cz));
}

eng::Expected<eng::Collider> chunk_heightfield(const worldgen::IslandLayout& layout, std::uint64_t cx,
                                               std::uint64_t cz) {
    std::vector<float> heights = chunk_heights(layout, cx, cz);
    std::vector<bool> holes = holes_in(layout, cx, cz, heights);
    // No flags at all when nothing is cut: the field skips the removal test everywhere.
    if (std::find(holes.begin(), holes.end(), true) == holes.end()) holes.clear();
    return eng::Collider::heightfield(std::move(heights), kSide, kSide, glm::vec3(chunk_size, 1.0f, chunk_size),
                                      std::move(holes), true);
}

eng::Entity spawn_chunk_collider(eng::Commands& commands, std::uint64_t cx, std::uint64_t cz, eng::Collider collider) {
    const glm::vec2 c = chunk_centre(cx, cz);
    return commands
        .spawn(std::move(collider), eng::RigidBody::Static, eng::CollisionLayers{}, eng::Friction{terrain_friction},
               eng::Name{"TerrainCollider"}, eng::Transform::from_xyz(c.x, 0.0f, c.y), TerrainColliderChunk{cx, cz})
        .id();
}

void replace_chunk_collider(eng::Commands& commands, eng::Entity entity, const worldgen::IslandLayout& layout,
                            std::uint64_t cx, std::uint64_t cz) {
    eng::Expected<eng::Collider> built = chunk_heightfield(layout, cx, cz);
    if (built) {
        commands.entity(entity).insert(built.value());
    } else {
        // The old shape would be the ground as it was; no ground is the honest answer.
        eng::log_warn("[terrain] chunk {},{} has no collider: {}", cx, cz, built.error());
        commands.entity(entity).remove<eng::Collider>();
    }
}

void spawn_world_edges(eng::Commands& commands, const worldgen::IslandLayout& layout) {
    const float max_x = 2.0f * static_cast<float>(layout.grid_width - 1) - 1024.0f;
    const float max_z = 2.0f * static_cast<float>(layout.grid_rows - 1) - 1024.0f;
    const float width = max_x + 1024.0f;
    const float depth = max_z + 1024.0f;
    const float mid_x = (max_x - 1024.0f) / 2.0f;
    const float mid_z = (max_z - 1024.0f) / 2.0f;
    const float edge = kWallThickness / 2.0f;
    struct Wall {
        glm::vec2 centre;
        glm::vec2 size;
    };
    // Each wall's inner face lies on its edge line; they overlap 10 m at the corners.
    const Wall walls[] = {
        {{max_x + edge, mid_z}, {kWallThickness, depth + 20.0f}},
        {{-1024.0f - edge, mid_z}, {kWallThickness, depth + 20.0f}},
        {{mid_x, max_z + edge}, {width + 20.0f, kWallThickness}},
        {{mid_x, -1024.0f - edge}, {width + 20.0f, kWallThickness}},
    };
    for (const Wall& w : walls)
        commands.spawn(eng::Collider::cuboid(w.size.x, kWallHeight, w.size.y), eng::RigidBody::Static,
                       eng::CollisionLayers{}, eng::Name{"WorldEdge"},
                       eng::Transform::from_xyz(w.centre.x, 0.0f, w.centre.y));
}

}  // namespace terrain
