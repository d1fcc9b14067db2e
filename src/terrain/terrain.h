#pragma once
// The ground: 1024 chunks of 64 x 64 cells in four levels of detail, painted from one
// ground texture, with a heightfield collider each; the roads, pavements and kerbs on
// top; the sea floor and the walls at the world's edge. Every height comes from the
// island layout's grid, which the edits below write.
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "terrain_parts/terrain_parts.h"
#include "worldgen/layout.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace terrain {

// Chunk geometry: 64 x 64 cells of 2 m, 64 chunk columns by 16 chunk rows.
inline constexpr std::uint32_t chunk_cells = 64;
inline constexpr float chunk_size = 128.0f;
inline constexpr std::uint32_t chunk_columns = 64;
inline constexpr std::uint32_t chunk_rows = 16;
inline constexpr std::array<std::uint32_t, 4> lod_steps{1, 2, 4, 8};

// The ground texture: one texel per square metre of the widened world.
inline constexpr std::uint32_t ground_texture_width = 8192;
inline constexpr std::uint32_t ground_texture_height = 2048;

// World position of a chunk's corner and centre.
inline glm::vec3 chunk_corner(std::uint64_t cx, std::uint64_t cz) {
    return {chunk_size * static_cast<float>(cx) - 1024.0f, 0.0f, chunk_size * static_cast<float>(cz) - 1024.0f};
}
inline glm::vec2 chunk_centre(std::uint64_t cx, std::uint64_t cz) {
    return {chunk_size * static_cast<float>(cx) - 960.0f, chunk_size * static_cast<float>(cz) - 960.0f};
}

struct ChunkKey {
    std::uint64_t cx = 0;
    std::uint64_t cz = 0;
    bool operator==(const ChunkKey&) const = default;
};
struct ChunkKeyHash {
    std::size_t operator()(const ChunkKey& k) const { return std::hash<std::uint64_t>{}((k.cx << 32) ^ k.cz); }
};
using ChunkSet = std::unordered_set<ChunkKey, ChunkKeyHash>;

// A visible chunk; `lod` indexes `meshes` (vertex steps 1, 2, 4, 8).
struct TerrainChunk {
    std::array<eng::Handle<eng::Mesh>, 4> meshes;
    std::uint64_t cx = 0;
    std::uint64_t cz = 0;
    std::uint64_t lod = 0;
};


// One colour per grid vertex, row-major like the height grid, as sRGB bytes like the
// ground texture's: four million of them, a quarter of the memory of linear floats.
struct GroundColours {
    std::vector<glm::u8vec4> colours;
};

// A `GroundColours` entry as a linear colour.
inline glm::vec4 linear_ground_colour(glm::u8vec4 srgb) { return eng::srgb_to_linear(glm::vec4(srgb) / 255.0f); }

struct GroundTexture {
    eng::Handle<eng::Image> image;
    // The texture's smallest mips, which span many chunks' blocks: what a repaint needs of
    // the texture once its own pixels are dropped after upload (see `top_levels_of`).
    eng::Image top_levels = {};
};

struct RoadMaterial {
    eng::Handle<eng::StandardMaterial> material;
};

struct Crater {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
    float depth = 0.0f;
    bool operator==(const Crater&) const = default;
};

// Craters kept with the save, and the chunks the edits left stale.
struct TerrainEdits {
    std::vector<Crater> craters;
    ChunkSet dirty;          // everything, the ground texture included
    ChunkSet reshaped;       // colours, meshes and collider; the texture stays
    ChunkSet repaint_later;  // a stale texture, repainted when the rebuild gets to it
};

struct TerrainPlugin {
    void build(eng::App& app) const;
};

}  // namespace terrain
