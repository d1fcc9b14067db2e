#include "meshgen/tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace meshgen {

std::vector<eng::Mesh> split_into_tiles(const eng::Mesh& mesh, float tile) {
    const std::size_t triangles = mesh.indices.size() / 3;
    // Each triangle's tile, as a key that sorts by row and then by column.
    std::vector<std::pair<std::int64_t, std::uint32_t>> keyed(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const glm::vec3 c = (mesh.positions[mesh.indices[3 * t]] + mesh.positions[mesh.indices[3 * t + 1]] +
                             mesh.positions[mesh.indices[3 * t + 2]]) /
                            3.0f;
        const auto column = std::int64_t(std::floor(c.x / tile));
        const auto row = std::int64_t(std::floor(c.z / tile));
        keyed[t] = {row * (std::int64_t(1) << 32) + (column + (std::int64_t(1) << 31)), std::uint32_t(t)};
    }
    // Stable: a tile's triangles stay in the mesh's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<eng::Mesh> tiles;
    constexpr std::uint32_t unused = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> local(mesh.positions.size(), unused);
    std::vector<std::uint32_t> taken;  // the vertices the current tile uses, to reset after it
    for (std::size_t begin = 0; begin < keyed.size();) {
        std::size_t end = begin;
        while (end < keyed.size() && keyed[end].first == keyed[begin].first) ++end;
        eng::Mesh& out = tiles.emplace_back();
        out.cpu_copy = mesh.cpu_copy;
        out.indices.reserve(3 * (end - begin));
        taken.clear();
        for (std::size_t k = begin; k < end; ++k)
            for (int corner = 0; corner < 3; ++corner) {
                const std::uint32_t v = mesh.indices[3 * std::size_t(keyed[k].second) + std::size_t(corner)];
                if (local[v] == unused) {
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
        for (const std::uint32_t v : taken) local[v] = unused;
        begin = end;
    }
    return tiles;
}

}  // namespace meshgen
