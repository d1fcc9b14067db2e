// Surfaces across the island cut into tiles on the ground: every triangle kept once, in the
// tile under its centre, with the vertices it uses and their attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "meshgen/tiles.h"

namespace {

using Triangle = std::array<float, 9>;

// A mesh's triangles as their corners' positions, sorted, so two meshes compare by content.
std::vector<Triangle> triangles_of(const std::vector<eng::Mesh>& meshes) {
    std::vector<Triangle> out;
    for (const eng::Mesh& m : meshes)
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            Triangle tri{};
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k) tri[std::size_t(3 * c + k)] = m.positions[m.indices[t + std::size_t(c)]][k];
            out.push_back(tri);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// A strip of quads along x from -300 to 300 m at z, a vertex shared by neighbouring quads,
// each vertex with its own normal, colour and uv to follow.
eng::Mesh strip(float z, bool attributes) {
    eng::Mesh m;
    for (int i = 0; i <= 30; ++i) {
        const float x = -300.0f + 20.0f * float(i);
        for (const float dz : {0.0f, 6.0f}) {
            m.positions.emplace_back(x, 0.5f, z + dz);
            if (attributes) {
                m.normals.emplace_back(0.0f, 1.0f, float(i) * 0.01f);
                m.colors.emplace_back(float(i) / 30.0f, dz, 0.5f, 1.0f);
                m.uv0.emplace_back(x, dz);
            }
        }
    }
    for (std::uint32_t i = 0; i < 30; ++i) {
        const std::uint32_t a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        m.indices.insert(m.indices.end(), {a, b, c, c, b, d});
    }
    return m;
}

}  // namespace

TEST(SurfaceTiles, EveryTriangleLandsOnceInTheTileUnderItsCentre) {
    struct Case {
        std::string what;
        eng::Mesh mesh;
        std::size_t tiles;
        std::size_t max_vertices = meshgen::kTileVertices;
    };
    // Forty by forty quads of 2 m inside one tile: cut in four again and again while too big.
    eng::Mesh patch;
    for (int z = 0; z <= 40; ++z)
        for (int x = 0; x <= 40; ++x) patch.positions.emplace_back(20.0f + 2.0f * float(x), 0.0f, 20.0f + 2.0f * float(z));
    for (std::uint32_t z = 0; z < 40; ++z)
        for (std::uint32_t x = 0; x < 40; ++x) {
            const std::uint32_t a = z * 41 + x, b = a + 1, c = a + 41, d = c + 1;
            patch.indices.insert(patch.indices.end(), {a, c, b, b, c, d});
        }
    eng::Mesh two_rows = strip(-3.0f, true);  // across z = 0: each quad in two rows of tiles
    const eng::Mesh north = strip(200.0f, true);
    for (std::uint32_t i : north.indices) two_rows.indices.push_back(i + std::uint32_t(two_rows.positions.size()));
    two_rows.positions.insert(two_rows.positions.end(), north.positions.begin(), north.positions.end());
    two_rows.normals.insert(two_rows.normals.end(), north.normals.begin(), north.normals.end());
    two_rows.colors.insert(two_rows.colors.end(), north.colors.begin(), north.colors.end());
    two_rows.uv0.insert(two_rows.uv0.end(), north.uv0.begin(), north.uv0.end());
    const std::vector<Case> cases = {
        {"a strip across six columns", strip(10.0f, true), 6},
        {"positions alone", strip(10.0f, false), 6},
        {"straddling a row border, and a third row", std::move(two_rows), 18},
        {"nothing", eng::Mesh{}, 0},
        {"a patch too dense for one tile", patch, 4, 1681 - 1},
        {"a patch cut down to the smallest tiles", patch, 121, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<eng::Mesh> tiles = meshgen::split_into_tiles(c.mesh, meshgen::kSurfaceTile, c.max_vertices);
        EXPECT_EQ(tiles.size(), c.tiles);
        EXPECT_EQ(triangles_of(tiles), triangles_of({c.mesh}));
        float last_row = -1e9f, last_column = -1e9f;
        for (const eng::Mesh& tile : tiles) {
            ASSERT_FALSE(tile.indices.empty());
            // One tile under every triangle's centre; tiles in rows, then columns.
            const auto tile_of = [&](std::size_t t, float side) {
                glm::vec3 centre(0.0f);
                for (int k = 0; k < 3; ++k) centre += tile.positions[tile.indices[t + std::size_t(k)]] / 3.0f;
                return glm::vec2(std::floor(centre.x / side), std::floor(centre.z / side));
            };
            const glm::vec2 first = tile_of(0, meshgen::kSurfaceTile);
            for (std::size_t t = 0; t < tile.indices.size(); t += 3) {
                EXPECT_EQ(tile_of(t, meshgen::kSurfaceTile), first);
                // Cut as far as it goes, a tile is a square of the smallest side.
                if (c.max_vertices < 100) {
                    EXPECT_EQ(tile_of(t, meshgen::kSmallestTile), tile_of(0, meshgen::kSmallestTile));
                }
            }
            EXPECT_TRUE(first.y > last_row || (first.y == last_row && first.x >= last_column));
            last_row = first.y;
            last_column = first.x;
            if (c.max_vertices >= 100) {
                EXPECT_LE(tile.positions.size(), c.max_vertices);
            }
            // Only the vertices its triangles use, each with its own attributes.
            std::vector<bool> used(tile.positions.size(), false);
            for (const std::uint32_t i : tile.indices) used[i] = true;
            EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
            for (std::size_t v = 0; v < tile.positions.size(); ++v) {
                const auto source = std::find(c.mesh.positions.begin(), c.mesh.positions.end(), tile.positions[v]);
                ASSERT_NE(source, c.mesh.positions.end());
                const auto at = std::size_t(source - c.mesh.positions.begin());
                if (c.mesh.normals.empty()) {
                    EXPECT_TRUE(tile.normals.empty() && tile.colors.empty() && tile.uv0.empty());
                } else {
                    EXPECT_EQ(tile.normals[v], c.mesh.normals[at]);
                    EXPECT_EQ(tile.colors[v], c.mesh.colors[at]);
                    EXPECT_EQ(tile.uv0[v], c.mesh.uv0[at]);
                }
            }
        }
    }
}

TEST(SurfaceTiles, ATileKeepsItsTrianglesInTheirOrder) {
    // Markings drawn after the asphalt under them stay after it.
    eng::Mesh m;
    m.positions = {{1, 0, 1}, {9, 0, 1}, {1, 0, 9}, {2, 0.1f, 2}, {8, 0.1f, 2}, {2, 0.1f, 8}, {200, 0, 1}, {209, 0, 1}, {200, 0, 9}};
    m.indices = {6, 7, 8, 0, 1, 2, 3, 4, 5};
    const std::vector<eng::Mesh> tiles = meshgen::split_into_tiles(m);
    ASSERT_EQ(tiles.size(), 2u);
    ASSERT_EQ(tiles[0].indices.size(), 6u);
    EXPECT_EQ(tiles[0].positions[tiles[0].indices[0]], glm::vec3(1, 0, 1));
    EXPECT_EQ(tiles[0].positions[tiles[0].indices[3]], glm::vec3(2, 0.1f, 2));
    EXPECT_EQ(tiles[1].positions[tiles[1].indices[0]], glm::vec3(200, 0, 1));
}
