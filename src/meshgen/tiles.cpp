#include "meshgen/tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace meshgen {
namespace {

constexpr std::uint32_t kUnused = std::numeric_limits<std::uint32_t>::max();

struct Splitter {
    const eng::Mesh& mesh;
    std::size_t max_vertices;
    std::vector<std::uint32_t> local;  // each source vertex's place in the tile being made
    std::vector<std::uint32_t> taken;  // the source vertices of the tile being made
    std::vector<eng::Mesh> tiles;

    // The triangles `tris` (indices of the source's triangles) in tiles of `tile` metres.
    void split(std::span<const std::uint32_t> tris, float tile) {
        // Each triangle's tile, as a key that sorts by row and then by column.
        std::vector<std::pair<std::int64_t, std::uint32_t>> keyed(tris.size());
        for (std::size_t k = 0; k < tris.size(); ++k) {
            const std::size_t t = tris[k];
            const glm::vec3 c = (mesh.positions[mesh.indices[3 * t]] + mesh.positions[mesh.indices[3 * t + 1]] +
                                 mesh.positions[mesh.indices[3 * t + 2]]) /
                                3.0f;
            const auto column = std::int64_t(std::floor(c.x / tile));
            const auto row = std::int64_t(std::floor(c.z / tile));
            keyed[k] = {row * (std::int64_t(1) << 32) + (column + (std::int64_t(1) << 31)), tris[k]};
        }
        // Stable: a tile's triangles stay in the mesh's order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::uint32_t> group;
        for (std::size_t begin = 0; begin < keyed.size();) {
            std::size_t end = begin;
            group.clear();
            while (end < keyed.size() && keyed[end].first == keyed[begin].first) group.push_back(keyed[end++].second);
            if (tile > kSmallestTile && vertices_of(group) > max_vertices)
                split(group, tile * 0.5f);
            else
                make_tile(group);
            begin = end;
        }
    }

    std::size_t vertices_of(std::span<const std::uint32_t> tris) {
        std::size_t n = 0;
        taken.clear();
        for (const std::uint32_t t : tris)
            for (std::size_t corner = 0; corner < 3; ++corner) {
                const std::uint32_t v = mesh.indices[3 * std::size_t(t) + corner];
                if (local[v] != kUnused) continue;
                local[v] = 0;
                taken.push_back(v);
                ++n;
            }
        for (const std::uint32_t v : taken) local[v] = kUnused;
        return n;
    }

    void make_tile(std::span<const std::uint32_t> tris) {
        eng::Mesh& out = tiles.emplace_back();
        out.cpu_copy = mesh.cpu_copy;
        out.indices.reserve(3 * tris.size());
        taken.clear();
        for (const std::uint32_t t : tris)
            for (std::size_t corner = 0; corner < 3; ++corner) {
                const std::uint32_t v = mesh.indices[3 * std::size_t(t) + corner];
                if (local[v] == kUnused) {
                    local[v] = std::uint32_t(taken.size());
                    taken.push_back(v);
                }
                out.indices.push_back(local[v]);
            }
        const auto copy = [&](const auto& from, auto& to) {
            if (from.empty()) return;
            to.reserve(taken.size());
            for (const std::uint32_t v : taken) to.push_back(from[v]);
        };
        copy(mesh.positions, out.positions);
        copy(mesh.normals, out.normals);
        copy(mesh.colors, out.colors);
        copy(mesh.uv0, out.uv0);
        for (const std::uint32_t v : taken) local[v] = kUnused;
    }
};

}  // namespace

std::vector<eng::Mesh> split_into_tiles(const eng::Mesh& mesh, float tile, std::size_t max_vertices) {
    Splitter s{mesh, max_vertices, std::vector<std::uint32_t>(mesh.positions.size(), kUnused), {}, {}};
    std::vector<std::uint32_t> all(mesh.indices.size() / 3);
    for (std::size_t t = 0; t < all.size(); ++t) all[t] = std::uint32_t(t);
    s.split(all, tile);
    return std::move(s.tiles);
}

}  // namespace meshgen
