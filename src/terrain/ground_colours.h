#pragma once
// The ground's colours. The ground texture (one texel per square metre) classifies the
// ground by itself from heights, noise, towns and footprints; `GroundColours` (one
// colour per grid vertex) follows the stored ground kinds and tints the grass.
// Everything here only reads the layout, so disjoint rows can be filled at once.
#include "engine/render.h"
#include "worldgen/layout.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace terrain {

// The world's regions west to east: the island to x = 1024, the mainland to 3072, the
// north to 5120, then the woods.
enum class Region : std::uint8_t { Island = 0, Mainland = 1, North = 2, Woods = 3 };

// What the palette is given at a sample point.
struct SampleContext {
    bool mainland = false;  // the desert's own sand, rock and dirt
    float h = 0.0f;
    float broad = 0.0f;
    float mid = 0.0f;
    float fine = 0.0f;
    Region region = Region::Island;
    float forest = 0.0f;
    std::uint32_t seed = 0;
};

Region region_at(float x);

// Linear colours, alpha 1.
glm::vec4 kind_colour(worldgen::GroundKind kind, const SampleContext& context, float x, float z);
std::optional<glm::vec4> woods_ground_colour(worldgen::GroundKind kind, float h, float broad, float mid, float fine);
// The ground texture's colour at a world point.
glm::vec4 texel_colour(const worldgen::IslandLayout& layout, float x, float z);
// The `GroundColours` entry of grid vertex (col, row).
glm::vec4 cell_colour(const worldgen::IslandLayout& layout, std::size_t col, std::size_t row);

// A linear colour as the texture stores it: sRGB bytes, alpha 255.
glm::u8vec4 encode_texel(glm::vec4 linear);

// Whole rows of `GroundColours`: entry e is vertex (e mod cols, first_row + e div cols).
void fill_ground_colours(const worldgen::IslandLayout& layout, std::span<glm::u8vec4> slice, std::size_t first_row);
// Whole texture rows of 8192 texels (32768 bytes each), the first being `first_row`.
void paint_ground_rows(const worldgen::IslandLayout& layout, std::span<std::uint8_t> bytes, std::size_t first_row);

// The full passes of the terrain set-up, on scoped threads over disjoint rows. Without
// a worker count they use eng::machine_worker_count().
std::vector<glm::u8vec4> compute_ground_colours(const worldgen::IslandLayout& layout);
std::vector<glm::u8vec4> compute_ground_colours(const worldgen::IslandLayout& layout, std::size_t workers);
// 8192 x 2048, sRGB, with the full mip chain, filtered linearly and clamped.
eng::Image paint_ground_texture(const worldgen::IslandLayout& layout);
eng::Image paint_ground_texture(const worldgen::IslandLayout& layout, std::size_t workers);
// The same image with every level zero.
eng::Image blank_ground_texture();

// Levels down to 1 x 1, each half the one before (at least 1).
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height);
// From an 8-bit RGBA image's level 0: sizes the data for every level and fills each from
// the one before, channel by channel (a + b + c + d) >> 2, clamped at the last row and column.
void build_mip_chain(eng::Image& image, std::size_t workers = 1);

// After an edit: paints the chunk's 128 x 128 block of level 0 again, refreshes the
// texels above it in every mip and records the block in `changed_regions`.
void repaint_chunk_texels(const worldgen::IslandLayout& layout, eng::Image& image, std::uint64_t cx,
                          std::uint64_t cz);

// The first mip in which one texel covers a chunk's whole block of level 0.
inline constexpr std::uint32_t top_level_first = 7;
// The texture's mips from `top_level_first` on, as an image of their own whose level 0 is
// that mip; empty when the texture has no pixels or no such mip.
eng::Image top_levels_of(const eng::Image& texture);
// The same repaint for a texture that may have dropped its pixels after upload: then the
// block's texels of every level go into `image.patches`, the block's own levels made afresh
// and those above them from `top_levels`, which it keeps up to date. With pixels, as above,
// and `top_levels` taken from them again.
void repaint_chunk_texels(const worldgen::IslandLayout& layout, eng::Image& image, eng::Image& top_levels,
                          std::uint64_t cx, std::uint64_t cz);
// The chunk's vertices of `GroundColours`, its shared edges included.
void refill_chunk_colours(const worldgen::IslandLayout& layout, std::vector<glm::u8vec4>& colours, std::uint64_t cx,
                          std::uint64_t cz);

}  // namespace terrain
