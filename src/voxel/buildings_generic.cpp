// The twelve generic building kinds of a town lot, and the grid operations they share.
#include <cmath>

#include "voxel/buildings.h"

namespace voxel {
namespace {

using namespace shapes;
using worldgen::BuildingKind;

constexpr std::string_view kTowerSigns[6] = {"DORVEL CORP", "TOTALLY LEGIT", "BANK", "HOTEL", "INSURANCE", "SYNERGY"};
constexpr std::string_view kShopTexts[9] = {"SHOP", "DELI", "PAWN", "OK FOOD", "TOYS", "SOUP", "CAFE", "BAKERY", "SHOES"};

BuildingBlueprint tower_or_office(LotSize s, bool tower, SplitMix64& rng) {
    const std::int32_t f = tower ? 6 + std::int32_t(draw(rng) % 6) : 3 + std::int32_t(draw(rng) % 3);
    constexpr std::uint8_t kTowerFacades[3] = {1, 2, 6};
    const std::uint8_t m = tower ? pick(rng, kTowerFacades) : pick(rng, kFacades);
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 5, 40), 4 * f + 6, std::clamp(s.d, 5, 40));
    layer(g, 0, 2);
    walls(g, 1, 4 * f + 2, m);
    for (std::int32_t y = 5; y <= 4 * f + 1; y += 4) layer(g, y, 1);
    add_windows(g, rng, 1, 4 * f + 2, 4, tower ? 4 : 3, m, true, tower ? 1 : m);
    cut_door(g, g.sx / 2 - 1, 3, 3);
    layer(g, 4 * f + 3, 9);
    walls(g, 4 * f + 4, 4 * f + 4, 2);
    box(g, g.sx / 2 - 2, 4 * f + 4, g.sz / 2 - 2, g.sx / 2 + 1, 4 * f + 5, g.sz / 2 + 1, 12);
    if (!tower) {
        b.name = "Office";
        return b;
    }
    cell(g, g.sx / 2, 4 * f + 5, g.sz / 2, 15);
    b.name = "Tower";
    if (unit(rng) < 0.5f) {
        const std::string_view text = kTowerSigns[draw(rng) % 6];
        b.name = std::string(text);
        b.pieces.push_back(sign(text, 30, 25, 0.0f, float(4 * f + 1), -0.2f));
    }
    return b;
}

BuildingBlueprint apartment(LotSize s, SplitMix64& rng) {
    const std::int32_t t = std::int32_t(draw(rng) & 1);
    const std::int32_t n = 10 + 3 * t;
    const std::uint8_t m = pick(rng, kFacades);
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 5, 40), 13 + 3 * t, std::clamp(s.d, 5, 40));
    layer(g, 0, 2);
    walls(g, 1, n, m);
    for (std::int32_t y = 4; y <= n; y += 3) layer(g, y, 1);
    add_windows(g, rng, 1, n, 3, 2, m, false, 0);
    cut_door(g, g.sx / 2 - 1, 2, 2);
    layer(g, n + 1, unit(rng) < 0.5f ? 9 : 10);
    b.name = "Apartments";
    return b;
}

BuildingBlueprint house_or_barn(LotSize s, bool barn, SplitMix64& rng) {
    const std::int32_t w = std::clamp(s.w, 6, 11), d = std::clamp(s.d, 6, 10), half = w / 2;
    const std::int32_t h = barn ? 5 : 3 + std::int32_t(draw(rng) & 1);
    const std::uint8_t m = barn ? 10 : pick(rng, kFacades);
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(w, h + half + 3, d);
    layer(g, 0, 11);
    walls(g, 1, h, m);
    for (std::int32_t x : {2, 5, 8}) {
        if ((x == 5 && s.w < 8) || (x == 8 && s.w < 11)) continue;
        cell(g, x, 2, 0, 14);
        cell(g, x, 2, d - 1, 13);
    }
    cell(g, 0, 2, 2, 13);
    cell(g, w - 1, 2, 2, 14);
    if (d >= 8) {
        cell(g, 0, 2, 5, 13);
        cell(g, w - 1, 2, 5, 14);
    }
    cut_door(g, half, barn ? 3 : 1, barn ? 3 : 2);
    const std::uint8_t roof = barn ? 11 : (unit(rng) < 0.6f ? 10 : 9);
    for (std::int32_t i = 0; i <= half; ++i) {
        const std::int32_t y = h + 1 + i, x0 = std::max(i, 1) - 1, x1 = std::min(w - 1, w - i);
        for (std::int32_t x = x0; x <= x1; ++x) {
            if (x == x0 || x == x1 || i == half) {
                box(g, x, y, 0, x, y, d - 1, roof);
            } else {
                cell(g, x, y, 0, m);
                cell(g, x, y, d - 1, m);
            }
        }
    }
    if (!barn) box(g, w - 3, h + 1, d / 2, w - 3, h + half + 1, d / 2, 3);
    b.name = barn ? "Barn" : "House";
    return b;
}

BuildingBlueprint shop(LotSize s, SplitMix64& rng) {
    const std::uint8_t m = pick(rng, kFacades);
    const std::string_view text = kShopTexts[draw(rng) % 9];
    const std::uint32_t v = s.w >= 9 && s.d >= 8 ? std::uint32_t(draw(rng) & 3) : 0;
    const std::int32_t h = v == 1 ? 9 : 5;
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 5, 40), h + 3, std::clamp(s.d, 5, 40));
    const std::int32_t sx = g.sx, sz = g.sz;
    layer(g, 0, 2);
    walls(g, 1, h, m);
    box(g, 1, 1, 0, sx - 2, 3, 0, 14);
    cut_door(g, sx / 2 - 1, 2, 3);
    layer(g, h + 1, 9);
    const auto stripes = [&](std::int32_t y) {
        for (std::int32_t x = 0; x < sx; ++x) cell(g, x, y, 0, x % 2 == 0 ? 15 : 23);
    };
    stripes(4);
    float sign_y = 4.8f;
    if (v == 1) {
        for (std::int32_t k = 0; 2 + 3 * k < sx - 2; ++k) {
            box(g, 2 + 3 * k, 6, 0, std::min(3 + 3 * k, sx - 2), 8, 0, 13);
            box(g, 2 + 3 * k, 6, sz - 1, std::min(3 + 3 * k, sx - 2), 8, sz - 1, 13);
        }
        for (std::int32_t k = 0; 2 + 3 * k < sz - 2; ++k) {
            box(g, 0, 6, 2 + 3 * k, 0, 8, std::min(3 + 3 * k, sz - 2), 13);
            box(g, sx - 1, 6, 2 + 3 * k, sx - 1, 8, std::min(3 + 3 * k, sz - 2), 13);
        }
        walls(g, 5, 5, 1);
        walls(g, 9, 9, 1);
        sign_y = float(h) + 0.3f;
    } else if (v == 2) {
        box(g, 0, 1, 0, sx - 1, 5, 2, 0);
        box(g, 0, 1, 3, sx - 1, 5, 3, m);
        box(g, 1, 1, 3, sx - 2, 3, 3, 14);
        box(g, sx / 2 - 1, 1, 3, sx / 2, 3, 3, 0);
        for (std::int32_t x = 0; x < sx - 1; x += 4) box(g, x, 1, 0, x, 4, 0, 26);
        box(g, sx - 1, 1, 0, sx - 1, 4, 0, 26);
        stripes(5);
    } else if (v == 3) {
        const std::int32_t l = std::max(sz / 3, 2);
        box(g, 0, 1, 1, 0, 3, l, 14);
        box(g, sx - 1, 1, 1, sx - 1, 3, l, 14);
        front_row(g, 4, 12);
        walls(g, 5, 5, 12);
        front_row(g, 7, 30);
    }
    b.pieces.push_back(sign(text, 16, 25, 0.0f, sign_y, -0.35f));
    b.name = std::string(text);
    return b;
}

BuildingBlueprint supermarket(LotSize s, SplitMix64& rng) {
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 20, 34), 10, std::clamp(s.d, 14, 26));
    layer(g, 0, 2);
    walls(g, 1, 7, 26);
    box(g, 2, 1, 0, g.sx - 3, 4, 0, 14);
    cut_door(g, g.sx / 2 - 2, 4, 3);
    layer(g, 8, 9);
    front_row(g, 5, 31);
    constexpr std::uint8_t kShelves[4] = {16, 15, 27, 11};
    for (std::int32_t z = 4; z < g.sz - 3; z += 4) box(g, 3, 1, z, g.sx - 4, 2, z, kShelves[draw(rng) & 3]);
    b.name = "DORVEL MART";
    b.pieces.push_back(sign("DORVEL MART", 15, 26, 0.0f, 7.3f, -0.3f));
    return b;
}

BuildingBlueprint gas_station(LotSize s) {
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 16, 26), 9, std::clamp(s.d, 12, 20));
    const std::int32_t sx = g.sx, sz = g.sz;
    layer(g, 0, 2);
    box(g, 2, 1, sz - 6, sx - 3, 4, sz - 1, 26);
    box(g, 3, 1, sz - 6, sx - 4, 3, sz - 6, 14);
    box(g, 2, 5, sz - 6, sx - 3, 5, sz - 1, 9);
    for (const auto& [x, z] : {std::pair{2, 2}, {sx - 3, 2}, {2, sz - 8}, {sx - 3, sz - 8}}) box(g, x, 1, z, x, 5, z, 26);
    box(g, 0, 6, 0, sx - 1, 6, sz - 7, 15);
    box(g, 1, 7, 1, sx - 2, 7, sz - 8, 26);
    box(g, sx - 2, 1, sz - 5, sx - 1, 2, sz - 4, kGasTank);
    b.name = "Gas Station";
    b.pieces.push_back(sign("GAS", 16, 15, 0.0f, 7.2f, -0.3f));
    return b;
}

BuildingBlueprint factory_or_warehouse(LotSize s, bool factory, SplitMix64& rng) {
    const std::int32_t h = factory ? 10 : 8;
    constexpr std::uint8_t kFactoryWalls[3] = {28, 3, 29};
    constexpr std::uint8_t kWarehouseWalls[3] = {12, 1, 29};
    const std::uint8_t m = factory ? pick(rng, kFactoryWalls) : pick(rng, kWarehouseWalls);
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 18, 36), factory ? 22 : 20, std::clamp(s.d, 14, 30));
    const std::int32_t sx = g.sx, sz = g.sz;
    layer(g, 0, 2);
    walls(g, 1, h, m);
    box(g, sx / 2 - 3, 1, 0, sx / 2 + 2, 5, 0, 0);
    front_row(g, 6, 27);
    add_windows(g, rng, h - 2, h - 1, 2, 2, m, false, 0);
    for (std::int32_t z0 = 0; z0 < sz; z0 += 4) {
        for (std::int32_t k = 0; k < 3; ++k)
            if (z0 + k < sz) box(g, 0, h + 1 + k, z0 + k, sx - 1, h + 1 + k, z0 + k, 9);
        if (z0 + 3 < sz) box(g, 0, h + 1, z0 + 3, sx - 1, h + 3, z0 + 3, 13);
    }
    box(g, 2, 1, 2, 3, 2, 3, kGasTank);
    if (!factory) {
        b.name = "Warehouse";
        return b;
    }
    box(g, sx - 4, 1, 2, sx - 3, 2, 3, kGasTank);
    for (std::int32_t c : {3, sx - 4}) {
        box(g, c, 1, sz - 4, c + 1, h + 11, sz - 3, 3);
        cell(g, c, h + 11, sz - 4, 27);
    }
    b.name = "Factory";
    b.pieces.push_back(sign("FACTORY 7", 16, 25, 0.0f, float(h) - 0.5f, -0.3f));
    return b;
}

BuildingBlueprint town_hall(LotSize s, SplitMix64& rng) {
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 16, 30), 18, std::clamp(s.d, 12, 24));
    const std::int32_t sx = g.sx, sz = g.sz;
    layer(g, 0, 17);
    walls(g, 1, 9, 26);
    layer(g, 6, 1);
    add_windows(g, rng, 1, 9, 5, 3, 26, false, 0);
    for (std::int32_t x = 1; x < sx - 1; x += 3) box(g, x, 1, 0, x, 9, 0, 26);
    cut_door(g, sx / 2 - 1, 3, 4);
    layer(g, 10, 17);
    for (std::int32_t i = 0; i <= 5; ++i) {
        const std::int32_t r = 5 - i;
        box(g, sx / 2 - r, 11 + i, sz / 2 - r, sx / 2 + r, 11 + i, sz / 2 + r, i % 2 == 0 ? 12 : 17);
    }
    b.name = "City Hall";
    b.pieces.push_back(sign("CITY HALL", 16, 25, 0.0f, 9.3f, -0.3f));
    return b;
}

BuildingBlueprint hangar(LotSize s) {
    BuildingBlueprint b;
    VoxelGrid& g = b.grid = VoxelGrid::sized(std::clamp(s.w, 24, 40), 13, std::clamp(s.d, 20, 32));
    layer(g, 0, 2);
    for (std::int32_t x = 0; x < g.sx; ++x) {
        const float t = 2.0f * float(x) / float(g.sx - 1) - 1.0f;
        const std::int32_t a = eng::round_to<std::int32_t>(11.0f * std::sqrt(std::max(0.0f, 1.0f - t * t)));
        for (std::int32_t z = 0; z < g.sz; ++z)
            for (std::int32_t y = 1; y <= std::min(std::max(a, 1), 12); ++y)
                if (x == 0 || x == g.sx - 1 || z == g.sz - 1 || y == a) cell(g, x, y, z, 12);
    }
    b.name = "Hangar";
    b.pieces.push_back(sign("HANGAR", 16, 25, 0.0f, 7.0f, -0.3f));
    return b;
}

}  // namespace

void four_walls(VoxelGrid& grid, std::int32_t x1, std::int32_t z1, std::int32_t y0, std::int32_t y1,
                std::uint8_t material) {
    ring(grid, 0, 0, x1, z1, y0, y1, material);
}

void cut_door(VoxelGrid& grid, std::int32_t x, std::int32_t width, std::int32_t height) {
    for (std::int32_t k = 0; k < width; ++k)
        for (std::int32_t y = 1; y <= height; ++y) cell(grid, x + k, y, 0, 0);
}

void add_windows(VoxelGrid& grid, SplitMix64& rng, std::int32_t y_first, std::int32_t y_last,
                 std::int32_t storey_period, std::int32_t window_period, std::uint8_t wall_material, bool band,
                 std::uint8_t band_material) {
    const std::int32_t sx = grid.sx, sz = grid.sz;
    struct Wall {
        std::int32_t x, z, dx, dz, count;
    };
    const Wall sides[4] = {{1, 0, 1, 0, sx - 2}, {sx - 1, 1, 0, 1, sz - 2}, {1, sz - 1, 1, 0, sx - 2}, {0, 1, 0, 1, sz - 2}};
    for (std::int32_t y = std::max(y_first, 0); y <= y_last && y < grid.sy; ++y) {
        const bool line = (y - y_first) % storey_period == 0;
        if (line && !band) continue;
        for (const Wall& w : sides) {
            std::int32_t counter = 1;
            for (std::int32_t k = 0; k < w.count; ++k) {
                std::uint8_t& c = grid.cells[grid.index(w.x + k * w.dx, y, w.z + k * w.dz)];
                if (c == wall_material) {
                    if (line) c = band_material;
                    else if (counter != 0) c = unit(rng) < 0.45f ? kLightGlass : kDarkGlass;
                }
                counter = (counter + 1) % window_period;
            }
        }
    }
}

BuildingBlueprint plan_lot_building(const worldgen::Lot& lot, std::uint8_t culture, SplitMix64& rng) {
    if (culture != 0)
        if (std::optional<BuildingBlueprint> own = culture_building(lot, culture, rng)) return std::move(*own);
    const LotSize s = lot_size(lot);
    switch (lot.kind) {
        case BuildingKind::Tower: return tower_or_office(s, true, rng);
        case BuildingKind::Office: return tower_or_office(s, false, rng);
        case BuildingKind::Apartment: return apartment(s, rng);
        case BuildingKind::House: return house_or_barn(s, false, rng);
        case BuildingKind::Barn: return house_or_barn(s, true, rng);
        case BuildingKind::Shop: return shop(s, rng);
        case BuildingKind::Supermarket: return supermarket(s, rng);
        case BuildingKind::GasStation: return gas_station(s);
        case BuildingKind::Factory: return factory_or_warehouse(s, true, rng);
        case BuildingKind::Warehouse: return factory_or_warehouse(s, false, rng);
        case BuildingKind::TownHall: return town_hall(s, rng);
        case BuildingKind::Hangar: return hangar(s);
    }
    return {};
}

SplitMix64 lot_stream(std::uint64_t index, std::uint64_t world_seed) {
    const std::uint64_t mixed = ((index * 0x9E3779B9ull + 0x26A08B37AA8ull) ^ 0x9E3779B97F4A7C15ull ^
                                 (world_seed * 0x2545F4914F6CDD1Dull));
    return SplitMix64{mixed + 0x9E3779B97F4A7C15ull};
}

std::uint8_t lot_culture(const worldgen::IslandLayout& layout, const worldgen::Lot& lot) {
    if (lot.town < 0 || std::uint64_t(lot.town) >= layout.towns.size()) return 0;
    return layout.towns[std::size_t(lot.town)].culture;
}

}  // namespace voxel
