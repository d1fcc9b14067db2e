#pragma once
// What the building generators share: the rounded lot sizes, the draws and the box writes
// every shape is made of. Private to the voxel module.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/numeric.h"
#include "voxel/voxel.h"

namespace voxel::shapes {

// Lot sizes rounded to whole cells (halves away from zero, NaN as 0) before any clamp.
struct LotSize {
    std::int32_t w = 0;
    std::int32_t d = 0;
};
inline LotSize lot_size(const worldgen::Lot& lot) {
    return {eng::round_to<std::int32_t>(lot.size.x), eng::round_to<std::int32_t>(lot.size.y)};
}

inline std::uint64_t draw(SplitMix64& rng) { return rng.next_u64(); }
inline float unit(SplitMix64& rng) { return rng.next_unit(); }
template <std::size_t N>
std::uint8_t pick(SplitMix64& rng, const std::uint8_t (&table)[N]) {
    return table[rng.next_u64() % N];
}

inline constexpr std::uint8_t kFacades[7] = {5, 6, 7, 8, 3, 4, 1};

inline void box(VoxelGrid& g, std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1, std::int32_t y1,
                std::int32_t z1, std::uint8_t m) {
    fill_box(g, x0, y0, z0, x1, y1, z1, m);
}
inline void cell(VoxelGrid& g, std::int32_t x, std::int32_t y, std::int32_t z, std::uint8_t m) {
    if (g.inside(x, y, z)) g.cells[g.index(x, y, z)] = m;
}
inline void layer(VoxelGrid& g, std::int32_t y, std::uint8_t m) { fill_box(g, 0, y, 0, g.sx - 1, y, g.sz - 1, m); }
inline void front_row(VoxelGrid& g, std::int32_t y, std::uint8_t m) { fill_box(g, 0, y, 0, g.sx - 1, y, 0, m); }
// The four walls of the box x0..x1 × z0..z1 over layers y0..y1.
inline void ring(VoxelGrid& g, std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1, std::int32_t y0,
                 std::int32_t y1, std::uint8_t m) {
    fill_box(g, x0, y0, z0, x1, y1, z0, m);
    fill_box(g, x0, y0, z1, x1, y1, z1, m);
    fill_box(g, x0, y0, z0, x0, y1, z1, m);
    fill_box(g, x1, y0, z0, x1, y1, z1, m);
}
inline void walls(VoxelGrid& g, std::int32_t y0, std::int32_t y1, std::uint8_t m) {
    four_walls(g, g.sx - 1, g.sz - 1, y0, y1, m);
}

inline SignPiece sign(std::string_view text, std::uint8_t letters, std::uint8_t backing, float x, float y, float z) {
    return SignPiece{voxel_text_sign(text, letters, backing), x, y, z, 0};
}

// The culture shapes; `storeys` is drawn by the caller where the kind needs it.
VoxelGrid japanese(LotSize s, std::int32_t storeys, bool shop, SplitMix64& rng);
VoxelGrid mediterranean(LotSize s, std::int32_t storeys, bool shop, SplitMix64& rng);
VoxelGrid canal_house(LotSize s, std::int32_t storeys, bool shop, bool caribbean, SplitMix64& rng);
VoxelGrid skyscraper(LotSize s, bool office, SplitMix64& rng);
VoxelGrid western_shop(LotSize s, SplitMix64& rng);
VoxelGrid adobe_house(LotSize s, SplitMix64& rng);
BuildingBlueprint motel(LotSize s, SplitMix64& rng);
VoxelGrid nordic_church(LotSize s);
VoxelGrid log_cabin(SplitMix64& rng);
VoxelGrid alpine_church(LotSize s);
VoxelGrid chalet(LotSize s, SplitMix64& rng);

}  // namespace voxel::shapes
