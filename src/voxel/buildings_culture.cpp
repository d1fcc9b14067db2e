// Culture towns build their own houses and shops: which lot gets which shape, the shop
// texts and names, and the island's four culture shapes.
#include <cmath>

#include "voxel/buildings.h"

namespace voxel {
namespace {

using namespace shapes;
using worldgen::BuildingKind;

constexpr std::string_view kJapanese[] = {"RAMEN", "SUSHI", "UDON", "MANGA", "BENTO", "SAKE", "ARCADE"};
constexpr std::string_view kMediterranean[] = {"GELATO", "PIZZA", "PASTA", "GYROS", "OLIVE", "VINO"};
constexpr std::string_view kDutch[] = {"KAAS", "FRIET", "BAKKER", "FIETS", "DROP", "HARING"};
constexpr std::string_view kCaribbean[] = {"SNACK", "BATIDO", "RUM", "KRIOYO", "TRUKI", "SOPI"};
constexpr std::string_view kCorporate[] = {"DORVEL CORP", "MEGABANK", "SYNERGY",       "DORVEL TIMES", "HOTEL",
                                           "CAPITAL",     "INSURANCE", "TOTALLY LEGIT", "PIZZA"};
constexpr std::string_view kDesert[] = {"SALOON", "DINER", "BBQ", "BOOTS", "SHERIFF", "BANK", "PIE", "SALOON"};
constexpr std::string_view kNordic[] = {"FIKA", "SAUNA", "BULLAR", "KAFFE", "SKI", "SILL", "LAKRITS", "OST"};
constexpr std::string_view kAlpine[] = {"BREZELN",  "KURHAUS", "KUCKUCK", "BIERGARTEN",
                                        "APOTHEKE", "WANDERN", "KAESE",   "WURST"};

struct Named {
    std::string_view text;
    std::string_view name;
};
constexpr Named kNordicNames[] = {{"FIKA", "Fika café"},       {"SAUNA", "Sauna"},
                                  {"BULLAR", "Bakery (cinnamon buns)"}, {"KAFFE", "Coffee (strong)"},
                                  {"SKI", "Ski shop"},         {"SILL", "Herring shop"},
                                  {"LAKRITS", "Salty liquorice"}};
constexpr Named kAlpineNames[] = {{"KAESE", "Cheese shop"},     {"BREZELN", "Bakery (pretzels)"},
                                  {"KURHAUS", "Kurhaus (spa)"}, {"KUCKUCK", "Cuckoo clocks"},
                                  {"WANDERN", "Hiking shop"},   {"APOTHEKE", "Apotheke"},
                                  {"BIERGARTEN", "Beer garden (apple juice)"}};

template <std::size_t N>
std::string name_of(std::string_view text, const Named (&table)[N], std::string_view otherwise) {
    for (const Named& n : table)
        if (n.text == text) return std::string(n.name);
    return std::string(otherwise);
}

std::string desert_name(std::string_view text) {
    if (text == "PIE") return "Pie shop";
    std::string name(text);
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = char(name[i] - 'A' + 'a');
    return name;
}

// Cultures 1 to 4 fix the storeys by kind before the shape; none where the culture declines.
std::optional<std::int32_t> island_storeys(BuildingKind kind, SplitMix64& rng) {
    switch (kind) {
        case BuildingKind::Tower:
        case BuildingKind::Office: return 3 + std::int32_t(draw(rng) & 1);
        case BuildingKind::Apartment: return 2 + std::int32_t(draw(rng) & 1);
        case BuildingKind::House: return unit(rng) < 0.4f ? 2 : 1;
        case BuildingKind::Shop: return 1;
        default: return std::nullopt;
    }
}

bool island_kind(BuildingKind k) {
    return k == BuildingKind::Tower || k == BuildingKind::Office || k == BuildingKind::Apartment ||
           k == BuildingKind::House || k == BuildingKind::Shop;
}

std::optional<BuildingBlueprint> island_building(const worldgen::Lot& lot, std::uint8_t culture, SplitMix64& rng) {
    if (!island_kind(lot.kind)) return std::nullopt;
    const std::int32_t n = *island_storeys(lot.kind, rng);
    const bool is_shop = lot.kind == BuildingKind::Shop;
    const LotSize s = lot_size(lot);
    BuildingBlueprint b;
    switch (culture) {
        case 1: b.grid = japanese(s, n, is_shop, rng); break;
        case 2: b.grid = mediterranean(s, n, is_shop, rng); break;
        default: b.grid = canal_house(s, n, is_shop, culture == 4, rng); break;
    }
    if (!is_shop) {
        b.name = lot.kind == BuildingKind::House ? "House" : "Apartments";
        return b;
    }
    std::string_view text;
    switch (culture) {
        case 1: text = kJapanese[draw(rng) % std::size(kJapanese)]; break;
        case 2: text = kMediterranean[draw(rng) % std::size(kMediterranean)]; break;
        case 3: text = kDutch[draw(rng) % std::size(kDutch)]; break;
        default: text = kCaribbean[draw(rng) % std::size(kCaribbean)]; break;
    }
    b.pieces.push_back(sign(text, 16, 25, 0.0f, culture <= 2 ? 3.8f : 2.8f, -0.35f));
    b.name = std::string(text);
    return b;
}

std::optional<BuildingBlueprint> city_building(const worldgen::Lot& lot, SplitMix64& rng) {
    if (lot.kind != BuildingKind::Tower && lot.kind != BuildingKind::Office) return std::nullopt;
    const bool office = lot.kind == BuildingKind::Office;
    BuildingBlueprint b;
    b.grid = skyscraper(lot_size(lot), office, rng);
    if (unit(rng) < 0.55f) {
        const std::string_view text = kCorporate[draw(rng) % 9];
        constexpr std::uint8_t kLetters[4] = {30, 15, 16, 31};
        const std::uint8_t letters = kLetters[draw(rng) & 3];
        b.pieces.push_back(sign(text, letters, 25, 0.0f, 5.2f, -0.2f));
        b.name = std::string(text);
    } else {
        b.name = office ? "Office" : "Skyscraper";
    }
    return b;
}

std::optional<BuildingBlueprint> desert_building(const worldgen::Lot& lot, SplitMix64& rng) {
    const LotSize s = lot_size(lot);
    BuildingBlueprint b;
    switch (lot.kind) {
        case BuildingKind::Apartment: return motel(s, rng);
        case BuildingKind::House:
            b.grid = adobe_house(s, rng);
            b.name = "Adobe house";
            return b;
        case BuildingKind::Shop: {
            const std::string_view text = kDesert[draw(rng) & 7];
            b.grid = western_shop(s, rng);
            b.pieces.push_back(sign(text, 16, 11, 0.0f, 5.2f, -0.2f));
            b.name = desert_name(text);
            return b;
        }
        default: return std::nullopt;
    }
}

std::optional<BuildingBlueprint> nordic_building(const worldgen::Lot& lot, SplitMix64& rng) {
    const LotSize s = lot_size(lot);
    BuildingBlueprint b;
    switch (lot.kind) {
        case BuildingKind::TownHall:
            b.grid = nordic_church(s);
            b.name = "Church";
            return b;
        case BuildingKind::House:
            // The unrounded width: 8.4 m still rounds to 8 but stays a cabin.
            if (!(lot.size.x >= 8.5f)) {
                b.grid = log_cabin(rng);
                b.name = "Hytte";
                return b;
            } else {
                constexpr std::uint8_t kColours[8] = {39, 39, 39, 39, 40, 40, 26, 42};
                const std::uint8_t colour = kColours[draw(rng) & 7];
                b.grid = build_cottage(std::clamp(s.w, 5, 40), std::clamp(s.d, 5, 40), rng, colour, false);
                b.name = "House";
                return b;
            }
        case BuildingKind::Shop: {
            const std::string_view text = kNordic[draw(rng) & 7];
            constexpr std::uint8_t kColours[3] = {39, 40, 26};
            const std::uint8_t colour = pick(rng, kColours);
            b.grid = build_cottage(std::clamp(s.w, 5, 40), std::clamp(s.d, 5, 40), rng, colour, true);
            b.pieces.push_back(sign(text, 16, 42, 0.0f, 3.8f, -0.35f));
            b.name = name_of(text, kNordicNames, "Cheese shop");
            return b;
        }
        default: return std::nullopt;
    }
}

std::optional<BuildingBlueprint> alpine_building(const worldgen::Lot& lot, SplitMix64& rng) {
    const LotSize s = lot_size(lot);
    BuildingBlueprint b;
    switch (lot.kind) {
        case BuildingKind::TownHall:
            b.grid = alpine_church(s);
            b.name = "Church";
            return b;
        case BuildingKind::House:
            if (unit(rng) < 0.45f) {
                b.grid = chalet(s, rng);
                b.name = "Chalet";
            } else {
                b.grid = build_timber_house(std::clamp(s.w, 5, 40), std::clamp(s.d, 5, 40), rng, false);
                b.name = "House";
            }
            return b;
        case BuildingKind::Shop: {
            const std::string_view text = kAlpine[draw(rng) & 7];
            b.grid = build_timber_house(std::clamp(s.w, 5, 40), std::clamp(s.d, 5, 40), rng, true);
            b.pieces.push_back(sign(text, 16, 42, 0.0f, 4.6f, -0.35f));
            b.name = name_of(text, kAlpineNames, "Butcher (sausages)");
            return b;
        }
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<BuildingBlueprint> culture_building(const worldgen::Lot& lot, std::uint8_t culture, SplitMix64& rng) {
    switch (culture) {
        case 1: case 2: case 3: case 4: return island_building(lot, culture, rng);
        case 5: return city_building(lot, rng);
        case 6: return desert_building(lot, rng);
        case 7: return nordic_building(lot, rng);
        case 8: return alpine_building(lot, rng);
        default: return std::nullopt;
    }
}

namespace shapes {

VoxelGrid japanese(LotSize s, std::int32_t n, bool shop, SplitMix64& rng) {
    const std::int32_t w = std::clamp(s.w, 7, 12), d = std::clamp(s.d, 7, 11);
    const std::int32_t sx = w + 2, sz = d + 2, r = (std::min(sx, sz) + 3) / 4;
    VoxelGrid g = VoxelGrid::sized(sx, 3 * n + r + 5, sz);
    box(g, 1, 0, 1, w, 0, d, 17);
    ring(g, 1, 1, w, d, 1, 3 * n, 26);
    for (const auto& [x, z] : {std::pair{1, 1}, {w, 1}, {1, d}, {w, d}}) box(g, x, 1, z, x, 3 * n, z, 11);
    for (std::int32_t k = 1; k <= n; ++k) ring(g, 1, 1, w, d, 3 * k, 3 * k, 11);
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t y = 3 * k - 1;
        for (std::int32_t x : {3, 6, 9}) {
            if ((x == 6 && s.w < 8) || (x == 9 && s.w < 11)) continue;
            cell(g, x, y, 1, 14);
            cell(g, x, y, d, 14);
        }
        for (std::int32_t z : {3, 6, 9}) {
            if ((z == 6 && s.d < 8) || (z == 9 && s.d < 11)) continue;
            cell(g, 1, y, z, 14);
            cell(g, w, y, z, 14);
        }
    }
    if (!shop) {
        box(g, sx / 2, 1, 1, sx / 2, 2, 1, 0);
    } else {
        box(g, 2, 1, 1, w - 1, 2, 1, 14);
        box(g, sx / 2 - 1, 1, 1, sx / 2, 2, 1, 0);
        for (std::int32_t x = 2; x <= w - 1; ++x) cell(g, x, 3, 0, x % 2 == 1 ? 23 : 15);
        cell(g, sx / 2 - 2, 2, 0, 15);
        cell(g, sx / 2 + 1, 2, 0, 15);
    }
    const std::uint8_t m = unit(rng) < 0.3f ? 28 : 9;
    for (std::int32_t i = 0; i < r + 2; ++i) {
        const std::int32_t e = i == 0 ? 0 : 2 * i - 1;
        const std::int32_t x1 = sx - 1 - e, z1 = sz - 1 - e, y = 3 * n + 1 + i;
        if (x1 < e || z1 < e) break;
        if (sx - 1 - 2 * e < 3 || sz - 1 - 2 * e < 3) {
            box(g, e, y, e, x1, y, z1, m);
            break;
        }
        ring(g, e, e, x1, z1, y, y, m);
        if (i == 0) {
            box(g, 1, y, 1, w, y, d, m);
            if (y + 1 < g.sy)
                for (const auto& [x, z] : {std::pair{0, 0}, {x1, 0}, {0, z1}, {x1, z1}}) cell(g, x, y + 1, z, m);
        }
    }
    return g;
}

VoxelGrid mediterranean(LotSize s, std::int32_t n, bool shop, SplitMix64& rng) {
    const std::int32_t sx = std::clamp(s.w, 7, 13), sz = std::clamp(s.d, 7, 11), h = std::min(sx, sz) / 2;
    const bool dome = !shop && unit(rng) < 0.35f;
    const std::int32_t r = dome ? h - 1 : h;
    VoxelGrid g = VoxelGrid::sized(sx, r + 3 * n + 3, sz);
    layer(g, 0, 17);
    walls(g, 1, 3 * n, 26);
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t y = 3 * k - 1;
        for (std::int32_t x : {2, 5, 8}) {
            if ((x == 5 && sx < 8) || (x == 8 && sx < 11)) continue;
            for (std::int32_t z : {0, sz - 1}) {
                cell(g, x, y, z, 13);
                cell(g, x - 1, y, z, 6);
                cell(g, x + 1, y, z, 6);
            }
        }
    }
    if (!shop) {
        box(g, sx / 2, 1, 0, sx / 2, 2, 0, 0);
        cell(g, sx / 2 - 1, 1, 0, 6);
        cell(g, sx / 2 + 1, 1, 0, 6);
        cell(g, sx / 2, 3, 0, 6);
    } else {
        box(g, 1, 1, 0, sx - 2, 2, 0, 14);
        box(g, sx / 2 - 1, 1, 0, sx / 2, 2, 0, 0);
    }
    layer(g, 3 * n + 1, 26);
    if (dome) {
        for (std::int32_t dy = 0; dy <= r; ++dy) {
            const std::int32_t y = 3 * n + 2 + dy;
            if (y >= g.sy) continue;
            const std::int32_t q =
                eng::round_to<std::int32_t>(std::sqrt(float(r * r - dy * dy)));
            for (std::int32_t dz = -q; dz <= q; ++dz)
                for (std::int32_t dx = -q; dx <= q; ++dx)
                    if (dx * dx + dz * dz <= q * q) cell(g, sx / 2 + dx, y, sz / 2 + dz, 6);
        }
    } else if (!shop && unit(rng) < 0.5f) {
        for (std::int32_t i = 0; i < h; ++i) {
            const std::int32_t y = 3 * n + 2 + i;
            if (sx - 1 - 2 * i < 2 || sz - 1 - 2 * i < 2) {
                box(g, i, y, i, sx - 1 - i, y, sz - 1 - i, 10);
                break;
            }
            ring(g, i, i, sx - 1 - i, sz - 1 - i, y, y, 10);
        }
    } else {
        walls(g, 3 * n + 2, 3 * n + 2, 26);
    }
    const bool left = unit(rng) < 0.5f;
    const std::int32_t x = left ? 0 : sx - 1, beside = left ? 1 : sx - 2;
    box(g, x, 3 * n - 2, 0, x, 3 * n + 1, 0, 7);
    box(g, beside, 3 * n, 0, beside, 3 * n + 1, 0, 7);
    if (shop && g.sy >= 4)
        for (std::int32_t c = 0; c < sx; ++c) cell(g, c, 3, 0, c % 2 == 1 ? 23 : 6);
    return g;
}

VoxelGrid canal_house(LotSize s, std::int32_t n, bool shop, bool caribbean, SplitMix64& rng) {
    const std::int32_t sx = shop ? std::clamp(s.w, 8, 11) : std::clamp(s.w, 6, 9), sz = std::clamp(s.d, 8, 12);
    constexpr std::uint8_t kDutchWalls[3] = {3, 4, 3};
    constexpr std::uint8_t kCaribbeanWalls[5] = {7, 8, 6, 32, 33};
    const std::uint8_t c = caribbean ? pick(rng, kCaribbeanWalls) : pick(rng, kDutchWalls);
    const std::uint8_t roof = caribbean ? 10 : 9;
    const std::int32_t storeys = std::max(n, 2);
    VoxelGrid g = VoxelGrid::sized(sx, 3 * storeys + 2 * (sx / 2) + 4, sz);
    layer(g, 0, 2);
    walls(g, 1, 3 * storeys, c);
    for (const auto& [x, z] : {std::pair{0, 0}, {sx - 1, 0}, {0, sz - 1}, {sx - 1, sz - 1}})
        box(g, x, 1, z, x, 3 * storeys, z, 26);
    for (std::int32_t k = 1; k <= storeys; ++k) walls(g, 3 * k, 3 * k, 26);
    for (std::int32_t x = 2; x <= 8; x += 2) {
        if (sx < (x == 2 ? 3 : x + 2)) continue;
        for (std::int32_t k = 0; k < storeys; ++k) {
            const std::int32_t lower = 3 * k + 1, upper = 3 * k + 2;
            if (k == 0) {
                cell(g, x, lower, sz - 1, 13);
                cell(g, x, upper, sz - 1, x == 6 ? 14 : 13);
                continue;
            }
            const std::uint8_t lit = k % 3 == (x / 2) % 3 ? 14 : 13;
            for (std::int32_t z : {0, sz - 1}) {
                cell(g, x, lower, z, 13);
                cell(g, x, upper, z, lit);
            }
        }
    }
    if (!shop) {
        box(g, sx / 2, 1, 0, sx / 2, 2, 0, 0);
        cell(g, sx / 2 - 1, 1, 0, 13);
    } else {
        box(g, 1, 1, 0, sx - 2, 2, 0, 14);
        box(g, sx / 2, 1, 0, sx / 2, 2, 0, 0);
    }
    for (std::int32_t step = 0;; ++step) {
        const std::int32_t u = step / 2, v = sx - 1 - u, y = 3 * storeys + 1 + step;
        if (v < u) break;
        if (y >= g.sy) continue;
        const bool top = v - u < 2;
        for (std::int32_t z : {0, sz - 1})
            for (std::int32_t x = u; x <= v; ++x) {
                const bool end = x == u || x == v;
                cell(g, x, y, z, top || (end && step % 2 == 1) ? 26 : c);
            }
        box(g, u, y, 1, u, y, sz - 2, roof);
        box(g, v, y, 1, v, y, sz - 2, roof);
        if (step == 0 || top) box(g, u, y, 1, v, y, sz - 2, roof);
    }
    return g;
}

}  // namespace shapes
}  // namespace voxel
