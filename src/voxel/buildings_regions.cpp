// The mainland's and the north's own shapes: big-city glass towers, the desert's saloon
// street, adobe houses and motel, the Nordic and Alpine churches, cabins, cottages,
// chalets and timber-framed houses.
#include <cmath>

#include "voxel/buildings.h"

namespace voxel {
namespace shapes {

VoxelGrid skyscraper(LotSize s, bool office, SplitMix64& rng) {
    std::int32_t f = 0;
    if (office) {
        f = 5 + std::int32_t(draw(rng) & 3);
    } else {
        const std::int32_t m = std::max(std::min(std::clamp(s.w, 5, 40), std::clamp(s.d, 5, 40)), 18);
        f = 11 + std::int32_t(draw(rng) % 6) + 3 * (m - 18) / 2;
    }
    const std::int32_t mast = f >= 15 ? 5 + std::int32_t(draw(rng) % 9) : 0;
    const std::int32_t sx = std::clamp(s.w, 5, 34), sz = std::clamp(s.d, 5, 34);
    constexpr std::uint8_t kFacades[5] = {37, 1, 12, 37, 26};
    const std::uint8_t facade = pick(rng, kFacades);
    const float share = 0.25f + 0.35f * unit(rng);
    VoxelGrid g = VoxelGrid::sized(sx, 4 * f + mast + 5, sz);
    layer(g, 0, 2);
    const std::int32_t t = 4 * f + 1;
    struct Tier {
        std::int32_t y0, y1, e;
    };
    std::vector<Tier> tiers;
    if (f <= 11) tiers = {{1, t, 0}};
    else tiers = {{1, 2 * f, 0}, {2 * f + 1, 4 * t / 5, 2}, {4 * t / 5 + 1, t, 4}};
    std::int32_t top = t;
    const auto glaze = [&](std::int32_t x, std::int32_t y, std::int32_t z, bool pane) {
        cell(g, x, y, z, pane ? (unit(rng) < share ? kLightGlass : kDarkGlass) : facade);
    };
    for (const Tier& tier : tiers) {
        const std::int32_t e = tier.e;
        if (sx - 1 - 2 * e < 5 || sz - 1 - 2 * e < 5) break;
        const std::int32_t x1 = sx - 1 - e, z1 = sz - 1 - e;
        for (std::int32_t y = tier.y0; y <= tier.y1; ++y) {
            for (std::int32_t x = e; x <= x1; ++x) {
                const bool pane = (x - e) % 4 != 0 && y % 4 != 1 && x != x1;
                glaze(x, y, e, pane);
                glaze(x, y, z1, pane);
            }
            for (std::int32_t z = e + 1; z <= z1 - 1; ++z) {
                const bool pane = (z - e) % 4 != 0 && y % 4 != 1 && z != z1 - 1;
                glaze(e, y, z, pane);
                glaze(x1, y, z, pane);
            }
            if (y % 4 == 1 && y >= 2) box(g, e + 1, y, e + 1, x1 - 1, y, z1 - 1, 1);
        }
        box(g, e, tier.y1 + 1, e, x1, tier.y1 + 1, z1, 9);
        ring(g, e, e, x1, z1, tier.y1 + 2, tier.y1 + 2, facade);
        top = tier.y1 + 2;
    }
    const std::int32_t c = sx / 2, cz = sz / 2;
    box(g, c - 2, 1, 0, c + 1, 3, 0, 14);
    box(g, c - 1, 1, 0, c, 2, 0, 0);
    box(g, c - 3, 4, 0, c + 2, 4, 0, facade);
    box(g, c - 2, top - 1, cz - 2, c + 1, top, cz + 1, 12);
    if (mast >= 1) {
        box(g, c, top + 1, cz, c, top + mast, cz, 12);
        cell(g, c, top + mast + 1, cz, 15);
    }
    return g;
}

VoxelGrid western_shop(LotSize s, SplitMix64& rng) {
    constexpr std::uint8_t kWalls[4] = {11, 4, 11, 34};
    const std::uint8_t c = kWalls[draw(rng) & 3];
    const std::int32_t sx = std::clamp(s.w, 8, 12), sz = std::clamp(s.d, 8, 11) + 3;
    VoxelGrid g = VoxelGrid::sized(sx, 12, sz);
    layer(g, 0, 11);
    ring(g, 0, 3, sx - 1, sz - 1, 1, 7, c);
    box(g, 0, 4, 3, sx - 1, 4, sz - 1, 11);
    box(g, 0, 7, 3, sx - 1, 7, sz - 1, 9);
    box(g, 0, 8, 3, sx - 1, 10, 3, c);
    box(g, 1, 11, 3, sx - 2, 11, 3, c);
    for (std::int32_t x : {1, 4, 7, 10}) {
        if ((x == 7 && s.w < 9) || (x == 10 && s.w < 12)) continue;
        cell(g, x, 2, 3, 14);
        cell(g, x, 5, 3, 14);
        cell(g, x, 6, 3, 13);
    }
    box(g, sx / 2 - 1, 1, 3, sx / 2, 2, 3, 0);
    for (std::int32_t x : {0, sx / 2, sx - 1}) box(g, x, 1, 0, x, 3, 0, 11);
    box(g, 0, 4, 0, sx - 1, 4, 2, 9);
    for (std::int32_t x : {0, 2, 4, 6, 8, 10}) {
        if ((x == 8 && s.w < 9) || (x == 10 && s.w < 11)) continue;
        cell(g, x, 5, 0, 11);
    }
    return g;
}

VoxelGrid adobe_house(LotSize s, SplitMix64& rng) {
    const std::int32_t w = std::clamp(s.w, 7, 11), d = std::clamp(s.d, 7, 10);
    const std::int32_t b = std::int32_t(draw(rng) & 1);
    const float upper = unit(rng);
    constexpr std::uint8_t kWalls[3] = {34, 34, 35};
    const std::uint8_t c = pick(rng, kWalls);
    VoxelGrid g = VoxelGrid::sized(w + 2, 10 + b, d + 2);
    box(g, 1, 0, 1, w, 0, d, 35);
    ring(g, 1, 1, w, d, 1, 3 + b, c);
    box(g, 1, 3 + b, 1, w, 3 + b, d, 35);
    const std::int32_t h = (w + 1) / 2;
    ring(g, 1, 1, w, d, 4 + b, 4 + b, c);
    box(g, h - 1, 5 + b, 1, h + 1, 5 + b, 1, c);
    for (const auto& [x, z] : {std::pair{1, 1}, {w, 1}, {1, d}, {w, d}}) cell(g, x, 4 + b, z, 0);
    for (std::int32_t x : {2, 4, 6, 8, 10}) {
        if ((x == 8 && s.w < 9) || (x == 10 && s.w < 11)) continue;
        cell(g, x, 2 + b, 0, 11);
        cell(g, x, 2 + b, d + 1, 11);
    }
    for (std::int32_t x : {3, w - 2}) {
        cell(g, x, 2, 1, unit(rng) < 0.6f ? kLightGlass : kDarkGlass);
        cell(g, x, 1, 1, 36);
    }
    cell(g, 1, 2, 3, 13);
    cell(g, 1, 2, d - 2, 13);
    cell(g, w, 2, 3, 14);
    cell(g, w, 2, d - 2, 14);
    box(g, h, 1, 1, h, 2, 1, 0);
    cell(g, h, 3, 1, 36);
    if (s.w >= 8 && upper < 0.45f) {
        ring(g, 2, 4, w - 2, d - 1, 4 + b, 6 + b, c);
        box(g, 2, 6 + b, 4, w - 2, 6 + b, d - 1, 35);
        ring(g, 2, 4, w - 2, d - 1, 7 + b, 7 + b, c);
        cell(g, w / 2, 5 + b, 4, 14);
        for (std::int32_t x : {3, 5, 7}) {
            if ((x == 5 && w - 2 < 6) || (x == 7 && w - 2 < 8)) continue;
            cell(g, x, 5 + b, 3, 11);
        }
        box(g, w - 1, 4 + b, 2, w - 1, 6 + b, 2, 11);
    }
    return g;
}

BuildingBlueprint motel(LotSize s, SplitMix64& rng) {
    constexpr std::uint8_t kColours[5] = {5, 7, 8, 34, 32};
    const std::uint8_t c = pick(rng, kColours);
    const std::int32_t w = std::clamp(s.w, 16, 30), d = std::clamp(s.d, 7, 9);
    const std::int32_t sx = w + 6;
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(sx, 16, d + 2);
    box(g, 0, 0, 0, w - 1, 0, d + 1, 1);
    ring(g, 0, 2, w - 1, d + 1, 1, 4, c);
    box(g, 0, 5, 0, w - 1, 5, d + 1, 9);
    for (std::int32_t x = 0; x < w; x += 4) box(g, x, 1, 0, x, 4, 0, 26);
    std::int32_t door = 0;
    for (std::int32_t x = 2; x < w - 2; x += 4, ++door) {
        box(g, x, 1, 2, x, 2, 2, door % 2 == 0 ? 36 : 22);
        cell(g, x + 2, 2, 2, 14);
    }
    box(g, w + 3, 0, 1, w + 3, 12, 1, 12);
    box(g, w + 2, 0, 0, w + 4, 0, 2, 1);
    b.pieces.push_back(sign("MOTEL", 15, 25, float(w + 3) + 0.5f - float(sx / 2), 10.0f, -0.2f));
    b.name = "Motel";
    return b;
}

VoxelGrid nordic_church(LotSize s) {
    const std::int32_t l = std::clamp(s.d, 16, 22);
    VoxelGrid g = VoxelGrid::sized(11, 36, l + 8);
    box(g, 1, 0, 1, 9, 0, l + 5, 17);
    ring(g, 1, 6, 9, l + 5, 1, 6, 26);
    for (std::int32_t z = 8; z < l + 4; z += 3) {
        box(g, 1, 2, z, 1, 4, z, 14);
        box(g, 9, 2, z, 9, 4, z, 14);
    }
    for (std::int32_t i = 0; i <= 5; ++i) {
        const std::int32_t y = 7 + i;
        const std::uint8_t m = i == 0 ? 42 : 41;
        box(g, i, y, 5, i, y, l + 6, m);
        box(g, 10 - i, y, 5, 10 - i, y, l + 6, m);
        if (10 - 2 * i >= 2) box(g, i + 1, y, l + 5, 9 - i, y, l + 5, 26);
    }
    ring(g, 3, 1, 7, 5, 1, 15, 26);
    box(g, 3, 15, 1, 7, 15, 5, 42);
    for (const auto& [x, z] : {std::pair{5, 1}, {5, 5}, {3, 3}, {7, 3}}) box(g, x, 12, z, x, 13, z, 25);
    box(g, 5, 1, 1, 5, 3, 1, 22);
    cell(g, 5, 5, 1, 14);
    for (std::int32_t i = 0; i <= 9; ++i) {
        const std::int32_t o = i / 4;
        box(g, 3 + o, 16 + i, 1 + o, 7 - o, 16 + i, 5 - o, 42);
    }
    box(g, 5, 26, 3, 5, 28, 3, 12);
    cell(g, 4, 27, 3, 12);
    cell(g, 6, 27, 3, 12);
    return g;
}

VoxelGrid log_cabin(SplitMix64& rng) {
    const std::int32_t b = std::int32_t(draw(rng) & 1);
    VoxelGrid g = VoxelGrid::sized(10 + b, 12, 10);
    box(g, 2, 0, 3, 7 + b, 0, 7, 17);
    for (std::int32_t y = 1; y <= 3; ++y) {
        const bool odd = y % 2 == 1;
        const std::uint8_t m = odd ? 4 : 42;
        ring(g, 2, 3, 7 + b, 7, y, y, m);
        if (odd)
            for (const auto& [x, z] : {std::pair{1, 3}, {8 + b, 3}, {1, 7}, {8 + b, 7}}) cell(g, x, y, z, m);
        else
            for (const auto& [x, z] : {std::pair{2, 2}, {7 + b, 2}, {2, 8}, {7 + b, 8}}) cell(g, x, y, z, m);
    }
    box(g, (9 + b) / 2, 1, 3, (9 + b) / 2, 2, 3, 22);
    cell(g, 3, 2, 3, 14);
    cell(g, 6 + b, 2, 3, 14);
    cell(g, 3, 1, 3, 26);
    cell(g, 6 + b, 1, 3, 26);
    cell(g, 2, 2, 5, 14);
    cell(g, 7 + b, 2, 5, 14);
    box(g, 2, 0, 1, 7 + b, 0, 2, 11);
    box(g, 2, 1, 1, 2, 3, 1, 11);
    box(g, 7 + b, 1, 1, 7 + b, 3, 1, 11);
    for (std::int32_t i = 0; i <= 3; ++i) {
        const std::int32_t y = 4 + i;
        const std::uint8_t m = i == 0 ? 42 : 41;
        box(g, 1, y, i + 1, 8 + b, y, i + 1, m);
        box(g, 1, y, 8 - i, 8 + b, y, 8 - i, m);
        if ((8 - i) - (i + 1) >= 2) {
            box(g, 2, y, std::max(3, i + 2), 2, y, 7 - i, 42);
            box(g, 7 + b, y, std::max(3, i + 2), 7 + b, y, 7 - i, 42);
        }
    }
    box(g, 6 + b, 4, 6, 6 + b, 8, 6, 17);
    cell(g, 6 + b, 9, 6, 41);
    return g;
}

VoxelGrid alpine_church(LotSize s) {
    const std::int32_t l = std::clamp(s.d, 16, 22);
    VoxelGrid g = VoxelGrid::sized(13, 39, l + 8);
    box(g, 1, 0, 1, 11, 0, l + 5, 17);
    ring(g, 1, 6, 11, l + 5, 1, 7, 26);
    for (std::int32_t z = 8; z < l + 4; z += 3) {
        box(g, 1, 2, z, 1, 5, z, 14);
        box(g, 11, 2, z, 11, 5, z, 14);
    }
    for (std::int32_t i = 0; i <= 6; ++i) {
        const std::int32_t y = 8 + i;
        box(g, i, y, 5, i, y, l + 6, 10);
        box(g, 12 - i, y, 5, 12 - i, y, l + 6, 10);
        if (12 - 2 * i >= 2) box(g, i + 1, y, l + 5, 11 - i, y, l + 5, 26);
    }
    ring(g, 4, 1, 8, 5, 1, 18, 26);
    for (const auto& [x, z] : {std::pair{4, 1}, {8, 1}, {4, 5}, {8, 5}}) box(g, x, 1, z, x, 18, z, 40);
    box(g, 6, 1, 1, 6, 3, 1, 22);
    cell(g, 6, 5, 1, 14);
    box(g, 5, 13, 0, 7, 15, 0, 26);
    cell(g, 6, 14, 0, 25);
    cell(g, 6, 15, 0, 25);
    cell(g, 7, 14, 0, 25);
    for (const auto& [x, z] : {std::pair{6, 1}, {6, 5}, {4, 3}, {8, 3}}) box(g, x, 17, z, x, 18, z, 25);
    box(g, 4, 19, 1, 8, 19, 5, 40);
    constexpr std::int32_t kDome[9] = {2, 3, 3, 3, 2, 1, 0, 1, 0};
    for (std::int32_t k = 0; k < 9; ++k) {
        const std::int32_t r = kDome[k];
        for (std::int32_t dz = -r; dz <= r; ++dz)
            for (std::int32_t dx = -r; dx <= r; ++dx)
                if (dx * dx + dz * dz <= r * (r + 1)) cell(g, 6 + dx, 20 + k, 3 + dz, 44);
    }
    box(g, 6, 29, 3, 6, 31, 3, 12);
    cell(g, 5, 30, 3, 12);
    cell(g, 7, 30, 3, 12);
    return g;
}

VoxelGrid chalet(LotSize s, SplitMix64& rng) {
    const std::int32_t w = std::clamp(s.w, 8, 12), d = std::clamp(s.d, 7, 9);
    const std::int32_t sx = w + 6, sz = d + 6, x1 = w + 2, z1 = d + 2, c = (w + 5) / 2;
    VoxelGrid g = VoxelGrid::sized(sx, 16, sz);
    box(g, 3, 0, 3, x1, 0, z1, 17);
    ring(g, 3, 3, x1, z1, 1, 3, 26);
    ring(g, 3, 3, x1, z1, 4, 6, unit(rng) < 0.5f ? 11 : 4);
    for (const auto& [x, z] : {std::pair{3, 3}, {x1, 3}, {3, z1}, {x1, z1}}) box(g, x, 4, z, x, 6, z, 42);
    for (std::int32_t x : {5, 8, 11}) {
        if (x == 11 && s.w < 11) continue;
        if (std::abs(x - c) >= 2) {
            cell(g, x, 2, 3, 14);
            cell(g, x - 1, 2, 2, 24);
            cell(g, x + 1, 2, 2, 24);
        }
        cell(g, x, 5, 3, 14);
        cell(g, x, 2, z1, 14);
        cell(g, x, 5, z1, 14);
    }
    for (std::int32_t y : {2, 5})
        for (std::int32_t z : {5, 8}) {
            if (z == 8 && d < 8) continue;
            cell(g, 3, y, z, 14);
            cell(g, x1, y, z, 14);
        }
    box(g, c, 1, 3, c, 2, 3, 22);
    cell(g, c, 5, 3, 22);
    box(g, 3, 4, 1, x1, 4, 2, 11);
    box(g, 3, 5, 1, x1, 5, 1, 43);
    cell(g, 3, 5, 1, 42);
    cell(g, x1, 5, 1, 42);
    for (std::int32_t i = 0; sx - 2 - i >= i + 1; ++i) {
        const std::int32_t y = 7 + i / 2;
        box(g, i + 1, y, 0, i + 1, y, sz - 2, 4);
        box(g, sx - 2 - i, y, 0, sx - 2 - i, y, sz - 2, 4);
        if (i >= 3 && sx - 3 - 2 * i >= 2)
            for (std::int32_t x = i + 2; x <= std::min(w + 5, sx - 3 - i); ++x) {
                cell(g, x, y, 3, 42);
                cell(g, x, y, z1, 42);
            }
    }
    return g;
}

}  // namespace shapes

VoxelGrid build_cottage(std::int32_t width, std::int32_t depth, SplitMix64& rng, std::uint8_t wall, bool shop) {
    using namespace shapes;
    const std::int32_t w = std::clamp(width, 7, 11), d = std::clamp(depth, 6, 9);
    const std::int32_t wall_h = shop ? 4 : 4 + std::int32_t(draw(rng) & 1);
    const std::int32_t h = (d + 3) / 2;
    const std::uint8_t trim = wall == 26 ? 42 : 26;
    const std::int32_t c = (w + 1) / 2;
    VoxelGrid g = VoxelGrid::sized(w + 2, wall_h + h + 5, d + 2);
    box(g, 1, 0, 1, w, 0, d, 17);
    ring(g, 1, 1, w, d, 1, wall_h, wall);
    for (const auto& [x, z] : {std::pair{1, 1}, {w, 1}, {1, d}, {w, d}}) box(g, x, 1, z, x, wall_h, z, trim);
    for (std::int32_t x = 3; x < w - 1; x += 3) {
        if (!(shop && std::abs(x - c) <= 1)) place_window(g, trim, x, 1, rng.state);
        place_window(g, trim, x, d, rng.state);
    }
    for (std::int32_t z = 3; z < d - 1; z += 3) {
        place_window(g, trim, 1, z, rng.state);
        place_window(g, trim, w, z, rng.state);
    }
    box(g, c, 1, 1, c, 2, 1, 22);
    if (!shop) {
        cell(g, c, 3, 1, trim);
        cell(g, c, 0, 0, 17);
    } else {
        box(g, c - 1, 1, 1, c + 1, 2, 1, 0);
        box(g, c - 1, 3, 1, c + 1, 3, 1, trim);
    }
    for (std::int32_t i = 0; i <= h && d + 1 - i >= i; ++i) {
        const std::int32_t y = wall_h + 1 + i;
        const std::uint8_t m = i == 0 ? 42 : 41;
        box(g, 0, y, i, w + 1, y, i, m);
        box(g, 0, y, d + 1 - i, w + 1, y, d + 1 - i, m);
        if ((d + 1 - i) - i > 1) {
            box(g, 1, y, i + 1, 1, y, d - i, wall);
            box(g, w, y, i + 1, w, y, d - i, wall);
        }
    }
    cell(g, 1, wall_h + 2, (d + 1) / 2, 14);
    cell(g, w, wall_h + 2, (d + 1) / 2, 14);
    box(g, 3, wall_h + 1, (d + 1) / 2 + 1, 3, wall_h + h + 1, (d + 1) / 2 + 1, 3);
    cell(g, 3, wall_h + h + 2, (d + 1) / 2 + 1, 41);
    return g;
}

VoxelGrid build_timber_house(std::int32_t width, std::int32_t depth, SplitMix64& rng, bool shop) {
    using namespace shapes;
    const std::int32_t w = std::clamp(width, 9, 13), d = std::clamp(depth, 7, 10);
    const std::int32_t c = (w + 1) / 2;
    constexpr std::uint8_t kWalls[5] = {26, 26, 26, 5, 32};
    const std::uint8_t m = pick(rng, kWalls);
    VoxelGrid g = VoxelGrid::sized(w + 3, (w + 3) / 2 + 13, d + 4);
    box(g, 1, 0, 2, w, 0, d + 1, 17);
    ring(g, 1, 2, w, d + 1, 1, 8, m);
    for (const auto& [x, z] : {std::pair{1, 2}, {w, 2}, {1, d + 1}, {w, d + 1}}) box(g, x, 1, z, x, 8, z, 42);
    ring(g, 1, 2, w, d + 1, 4, 4, 42);
    ring(g, 1, 2, w, d + 1, 8, 8, 42);
    struct Wall {
        std::int32_t x, z, dx, dz, ox, oz, length;
    };
    const Wall frame[4] = {{1, 2, 1, 0, 0, -1, w}, {1, d + 1, 1, 0, 0, 1, w}, {1, 2, 0, 1, -1, 0, d}, {w, 2, 0, 1, 1, 0, d}};
    for (std::int32_t k0 = 0; k0 < 4; ++k0) {
        const Wall& f = frame[k0];
        const auto at = [&](std::int32_t p, std::int32_t y, std::uint8_t mat, bool outside = false) {
            cell(g, f.x + p * f.dx + (outside ? f.ox : 0), y, f.z + p * f.dz + (outside ? f.oz : 0), mat);
        };
        for (std::int32_t j = 0; j < (f.length - 5) / 4 + 1; ++j) {
            const std::int32_t p = 4 + 4 * j, k = k0 + j;
            for (std::int32_t y = 5; y <= 7; ++y) at(p, y, 42);
            if (k % 2 == 0) {
                const bool rising = (k & 2) == 0;
                for (std::int32_t q = 1; q <= 3; ++q) at(p + q, rising ? 4 + q : 8 - q, 42);
            } else {
                at(p + 2, 6, kLightGlass);
                at(p + 2, 5, 43, true);
            }
        }
    }
    for (std::int32_t x : {3, 6, 9}) {
        if (x == 9 && !(width > 10)) continue;
        if (std::abs(x - c) >= 2) cell(g, x, 2, 2, unit(rng) < 0.7f ? kLightGlass : kDarkGlass);
        cell(g, x, 2, d + 1, kLightGlass);
    }
    cell(g, 1, 2, 4, 14);
    cell(g, w, 2, 4, 14);
    if (depth > 7) {
        cell(g, 1, 2, 7, 14);
        cell(g, w, 2, 7, 14);
    }
    box(g, c, 1, 2, c, 2, 2, 22);
    cell(g, c, 3, 2, 42);
    if (!shop) {
        cell(g, c, 0, 1, 17);
    } else {
        box(g, c - 1, 1, 2, c + 1, 2, 2, 0);
        box(g, c - 1, 3, 2, c + 1, 3, 2, 42);
    }
    for (std::int32_t i = 0; i <= (w + 3) / 2 && w + 1 - i >= i; ++i) {
        const std::int32_t y = 9 + i;
        box(g, i, y, 1, i, y, d + 2, 10);
        box(g, w + 1 - i, y, 1, w + 1 - i, y, d + 2, 10);
        if ((w + 1 - i) - i > 1) {
            for (std::int32_t x = i + 1; x <= w - i; ++x) {
                cell(g, x, y, 2, m);
                cell(g, x, y, d + 1, m);
            }
            cell(g, c, y, 2, 42);
            cell(g, c, y, d + 1, 42);
        }
    }
    cell(g, c - 1, 10, 2, 14);
    cell(g, c + 1, 10, 2, 14);
    return g;
}

}  // namespace voxel
