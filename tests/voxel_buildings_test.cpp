#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "support/hash.h"
#include "voxel/voxel.h"

namespace {

using worldgen::BuildingKind;
using worldgen::Lot;

Lot lot_of(BuildingKind kind, float w, float d) {
    Lot lot;
    lot.size = {w, d};
    lot.kind = kind;
    return lot;
}

std::uint64_t blueprint_hash(const voxel::BuildingBlueprint& b) {
    test::Fnv h;
    const auto grid = [&](const voxel::VoxelGrid& g) {
        h.i(g.sx), h.i(g.sy), h.i(g.sz);
        h.bytes(g.cells.data(), g.cells.size());
    };
    grid(b.grid);
    h.s(b.name);
    h.u(b.pieces.size());
    for (const voxel::SignPiece& p : b.pieces) {
        grid(p.grid);
        h.f(p.x), h.f(p.y), h.f(p.z), h.u(p.flag);
    }
    return h.h;
}

// Draws taken between two states of the one generator: each draw adds the same odd step.
std::uint64_t draws_between(SplitMix64 before, SplitMix64 after) {
    for (std::uint64_t n = 0; n < 100000; ++n) {
        if (before.state == after.state) return n;
        before.next_u64();
    }
    return ~0ull;
}

struct Planned {
    voxel::BuildingBlueprint blueprint;
    std::uint64_t draws = 0;
};
Planned plan_building(BuildingKind kind, float w, float d, std::uint8_t culture, std::uint64_t seed) {
    SplitMix64 rng{seed};
    const SplitMix64 start = rng;
    Planned p;
    p.blueprint = voxel::plan_lot_building(lot_of(kind, w, d), culture, rng);
    p.draws = draws_between(start, rng);
    return p;
}

std::size_t count_of(const voxel::VoxelGrid& g, std::uint8_t m) {
    return std::size_t(std::count(g.cells.begin(), g.cells.end(), m));
}

struct PinnedCase {
    const char* what;
    BuildingKind kind;
    float w, d;
    std::uint8_t culture;
    std::uint64_t hash;
};

TEST(VoxelBuildings, EveryKindAndCultureShapeKeepsItsGrid) {
    const PinnedCase cases[] = {
        {"tower", BuildingKind::Tower, 22.0f, 18.0f, 0, 0x5d9cdb9e8e1a5d40ull},
        {"office", BuildingKind::Office, 16.0f, 14.0f, 0, 0x82cfdce03a683f76ull},
        {"apartment", BuildingKind::Apartment, 14.0f, 12.0f, 0, 0x841cae59e859534bull},
        {"house", BuildingKind::House, 9.0f, 8.0f, 0, 0xd6f64fd611442c80ull},
        {"shop", BuildingKind::Shop, 12.0f, 10.0f, 0, 0x6dd3e7883c3612cdull},
        {"supermarket", BuildingKind::Supermarket, 28.0f, 20.0f, 0, 0x80dc24ba58146504ull},
        {"gas station", BuildingKind::GasStation, 20.0f, 16.0f, 0, 0x342793d140a72290ull},
        {"factory", BuildingKind::Factory, 30.0f, 24.0f, 0, 0xd5eb01e69865e28bull},
        {"warehouse", BuildingKind::Warehouse, 24.0f, 18.0f, 0, 0x8aad8b1106736749ull},
        {"barn", BuildingKind::Barn, 10.0f, 9.0f, 0, 0x2b6ef333e6a59f6cull},
        {"town hall", BuildingKind::TownHall, 22.0f, 18.0f, 0, 0x125329b8c4692c59ull},
        {"hangar", BuildingKind::Hangar, 30.0f, 26.0f, 0, 0x33c55e80c6dd3565ull},
        {"japanese house", BuildingKind::House, 10.0f, 9.0f, 1, 0x81517a89423318a2ull},
        {"japanese shop", BuildingKind::Shop, 9.0f, 8.0f, 1, 0xb4333c9fe2c5bac3ull},
        {"mediterranean apartments", BuildingKind::Apartment, 12.0f, 10.0f, 2, 0xa3475be0828bdbc7ull},
        {"mediterranean shop", BuildingKind::Shop, 9.0f, 9.0f, 2, 0x541ad0fb0296d4feull},
        {"dutch house", BuildingKind::House, 8.0f, 10.0f, 3, 0x84f266b5902c3357ull},
        {"caribbean shop", BuildingKind::Shop, 10.0f, 10.0f, 4, 0xa15818b5571307afull},
        {"skyscraper", BuildingKind::Tower, 30.0f, 28.0f, 5, 0x4149a5313cf2fe57ull},
        {"office tower", BuildingKind::Office, 20.0f, 20.0f, 5, 0x3722d68e164305a7ull},
        {"western shop", BuildingKind::Shop, 10.0f, 9.0f, 6, 0xce8ee84db6d5a1e0ull},
        {"adobe house", BuildingKind::House, 10.0f, 9.0f, 6, 0x6dc9ec8545fd1195ull},
        {"motel", BuildingKind::Apartment, 24.0f, 8.0f, 6, 0x9cf3a9e609e776e2ull},
        {"nordic church", BuildingKind::TownHall, 14.0f, 20.0f, 7, 0x7bbf36b68575bc39ull},
        {"log cabin", BuildingKind::House, 8.0f, 8.0f, 7, 0xcecf91684a658df5ull},
        {"cottage", BuildingKind::House, 10.0f, 8.0f, 7, 0x5259a61860e90832ull},
        {"cottage shop", BuildingKind::Shop, 10.0f, 8.0f, 7, 0x60ab7873ca22bd84ull},
        {"alpine church", BuildingKind::TownHall, 14.0f, 18.0f, 8, 0x4c3635dc94f05da4ull},
        {"alpine house", BuildingKind::House, 11.0f, 9.0f, 8, 0x4e024f10a09f28bdull},
        {"timber shop", BuildingKind::Shop, 12.0f, 9.0f, 8, 0xfca45b5f45898ca5ull},
    };
    for (const PinnedCase& c : cases) {
        const std::uint64_t seed = voxel::lot_stream(7, 1337).state;
        const std::uint64_t h = blueprint_hash(plan_building(c.kind, c.w, c.d, c.culture, seed).blueprint);
        EXPECT_EQ(h, blueprint_hash(plan_building(c.kind, c.w, c.d, c.culture, seed).blueprint)) << c.what;
        EXPECT_EQ(h, c.hash) << c.what << ": 0x" << std::hex << h;
    }
}

TEST(VoxelBuildings, LotsTakeTheirDrawsInStep) {
    struct Case {
        const char* what;
        BuildingKind kind;
        float w, d;
        std::uint8_t culture;
        std::uint64_t draws;
    };
    const Case cases[] = {
        {"narrow generic shop", BuildingKind::Shop, 8.0f, 12.0f, 0, 2},
        {"shallow generic shop", BuildingKind::Shop, 12.0f, 7.4f, 0, 2},
        {"mediterranean shop", BuildingKind::Shop, 9.0f, 9.0f, 2, 2},
        {"log cabin", BuildingKind::House, 8.4f, 9.0f, 7, 1},
        {"narrow adobe house", BuildingKind::House, 7.0f, 9.0f, 6, 5},
        {"gas station", BuildingKind::GasStation, 20.0f, 16.0f, 0, 0},
        {"nordic church", BuildingKind::TownHall, 12.0f, 18.0f, 7, 0},
    };
    for (const Case& c : cases)
        for (std::uint64_t seed : {1ull, 99ull, 0xDEADBEEFull})
            EXPECT_EQ(plan_building(c.kind, c.w, c.d, c.culture, seed).draws, c.draws) << c.what << " seed " << seed;
}

TEST(VoxelBuildings, ADeclinedLotBuildsTheGenericKindFromTheSameState) {
    for (const auto& [kind, culture] : {std::pair{BuildingKind::Factory, std::uint8_t(5)},
                                       {BuildingKind::Supermarket, std::uint8_t(3)},
                                       {BuildingKind::TownHall, std::uint8_t(1)},
                                       {BuildingKind::Shop, std::uint8_t(5)},
                                       {BuildingKind::Hangar, std::uint8_t(8)}}) {
        const Planned own = plan_building(kind, 24.0f, 20.0f, culture, 4242);
        const Planned generic = plan_building(kind, 24.0f, 20.0f, 0, 4242);
        EXPECT_EQ(blueprint_hash(own.blueprint), blueprint_hash(generic.blueprint)) << int(culture);
        EXPECT_EQ(own.draws, generic.draws);
    }
}

TEST(VoxelBuildings, SizesAreClampedPerKind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        BuildingKind kind;
        float w;
        std::int32_t sx;
    };
    const Case cases[] = {
        {BuildingKind::Shop, 3.2f, 5},          {BuildingKind::Shop, nan, 5},
        {BuildingKind::Hangar, 10.0f, 24},      {BuildingKind::Hangar, nan, 24},
        {BuildingKind::Supermarket, 5.0f, 20},  {BuildingKind::Tower, 90.0f, 40},
        {BuildingKind::Shop, 7.5f, 8},          {BuildingKind::House, 1e12f, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan_building(c.kind, c.w, 12.0f, 0, 5).blueprint.grid.sx, c.sx) << int(c.kind) << " at " << c.w;
}

// Every name a lot of the kind and culture can get, over many seeds.
std::set<std::string> names_seen(BuildingKind kind, float w, float d, std::uint8_t culture) {
    std::set<std::string> names;
    for (std::uint64_t i = 0; i < 400; ++i) names.insert(plan_building(kind, w, d, culture, voxel::lot_stream(i, 1337).state).blueprint.name);
    return names;
}

TEST(VoxelBuildings, NamesFollowTheSignsText) {
    using Names = std::set<std::string>;
    EXPECT_EQ(names_seen(BuildingKind::Tower, 20, 20, 0),
              (Names{"Tower", "DORVEL CORP", "TOTALLY LEGIT", "BANK", "HOTEL", "INSURANCE", "SYNERGY"}));
    EXPECT_EQ(names_seen(BuildingKind::Tower, 20, 20, 5),
              (Names{"Skyscraper", "DORVEL CORP", "MEGABANK", "SYNERGY", "DORVEL TIMES", "HOTEL", "CAPITAL", "INSURANCE",
                     "TOTALLY LEGIT", "PIZZA"}));
    EXPECT_EQ(names_seen(BuildingKind::Office, 20, 20, 5).count("Office"), 1u);
    EXPECT_EQ(names_seen(BuildingKind::Shop, 10, 9, 6),
              (Names{"Saloon", "Diner", "Bbq", "Boots", "Sheriff", "Bank", "Pie shop"}));
    EXPECT_EQ(names_seen(BuildingKind::Shop, 10, 8, 7),
              (Names{"Fika café", "Sauna", "Bakery (cinnamon buns)", "Coffee (strong)", "Ski shop", "Herring shop",
                     "Salty liquorice", "Cheese shop"}));
    EXPECT_EQ(names_seen(BuildingKind::Shop, 12, 9, 8),
              (Names{"Bakery (pretzels)", "Kurhaus (spa)", "Cuckoo clocks", "Beer garden (apple juice)", "Apotheke",
                     "Hiking shop", "Cheese shop", "Butcher (sausages)"}));
    EXPECT_EQ(names_seen(BuildingKind::Shop, 9, 9, 3), (Names{"KAAS", "FRIET", "BAKKER", "FIETS", "DROP", "HARING"}));
    EXPECT_EQ(names_seen(BuildingKind::House, 8.4f, 9, 7), (Names{"Hytte"}));
    EXPECT_EQ(names_seen(BuildingKind::House, 8.5f, 9, 7), (Names{"House"}));
    EXPECT_EQ(names_seen(BuildingKind::House, 11, 9, 8), (Names{"Chalet", "House"}));
    EXPECT_EQ(names_seen(BuildingKind::TownHall, 20, 18, 7), (Names{"Church"}));
    EXPECT_EQ(names_seen(BuildingKind::Apartment, 20, 8, 6), (Names{"Motel"}));
}

TEST(VoxelBuildings, ShopsCarryOneSignAndTowersOnlyWhenNamedAfterIt) {
    for (std::uint64_t i = 0; i < 60; ++i) {
        const std::uint64_t seed = voxel::lot_stream(i, 9).state;
        const voxel::BuildingBlueprint tower = plan_building(BuildingKind::Tower, 20, 20, 0, seed).blueprint;
        EXPECT_EQ(tower.pieces.size(), tower.name == "Tower" ? 0u : 1u);
        const voxel::BuildingBlueprint narrow = plan_building(BuildingKind::Shop, 8, 12, 0, seed).blueprint;
        ASSERT_EQ(narrow.pieces.size(), 1u);
        EXPECT_FLOAT_EQ(narrow.pieces[0].y, 4.8f);
        EXPECT_EQ(narrow.grid.sy, 8);
    }
}

TEST(VoxelBuildings, ShapesStandWhereTheirRulesPutThem) {
    // A house 6 wide: the two lowest roof levels span the width, the ridge at level 3 x 2..3.
    const voxel::VoxelGrid house = plan_building(BuildingKind::House, 6, 6, 0, 3).blueprint.grid;
    const std::int32_t h = house.sy - 6;
    for (std::int32_t x = 0; x < 6; ++x) {
        EXPECT_NE(house.at(x, h + 1, 0), 0) << x;
        EXPECT_NE(house.at(x, h + 2, 0), 0) << x;
        EXPECT_EQ(house.at(x, h + 4, 3) != 0, x == 2 || x == 3) << x;
    }

    // Dutch lit panes run diagonally: x 2 lit on storey 1, x 4 on storey 2, x 6 on the back ground floor.
    const voxel::VoxelGrid dutch = plan_building(BuildingKind::Tower, 9, 10, 3, 11).blueprint.grid;
    EXPECT_EQ(dutch.at(2, 5, 0), voxel::kLightGlass);
    EXPECT_EQ(dutch.at(2, 8, 0), voxel::kDarkGlass);
    EXPECT_EQ(dutch.at(4, 8, 0), voxel::kLightGlass);
    EXPECT_EQ(dutch.at(6, 2, dutch.sz - 1), voxel::kLightGlass);
    EXPECT_FALSE(voxel::is_glass(dutch.at(6, 2, 0)));
    // A Dutch house on a one-storey house lot still stands two storeys.
    for (std::uint64_t seed = 0; seed < 20; ++seed) EXPECT_GE(plan_building(BuildingKind::House, 8, 10, 3, seed).blueprint.grid.sy, 14);

    // The onion dome: r 3 layers are 7 wide, r 0 a single cell, and the cross above.
    const voxel::VoxelGrid church = plan_building(BuildingKind::TownHall, 40, 18, 8, 1).blueprint.grid;
    EXPECT_EQ(church.sx, 13);
    const auto dome_cells = [&](std::int32_t y) {
        std::size_t n = 0;
        for (std::int32_t z = 0; z < church.sz; ++z)
            for (std::int32_t x = 0; x < church.sx; ++x) n += church.at(x, y, z) == 44;
        return n;
    };
    EXPECT_EQ(dome_cells(20), 21u);
    EXPECT_EQ(dome_cells(21), 37u);
    EXPECT_EQ(dome_cells(25), 9u);
    EXPECT_EQ(dome_cells(26), 1u);
    EXPECT_EQ(dome_cells(28), 1u);
    EXPECT_EQ(church.at(6, 30, 3), 12);

    // A big-city tower five cells wide keeps only its foundation, entrance, plant and mast.
    const voxel::VoxelGrid thin = plan_building(BuildingKind::Tower, 5, 5, 5, 2).blueprint.grid;
    for (std::int32_t y = 5; y < thin.sy; ++y)
        for (std::int32_t z = 0; z < thin.sz; ++z)
            for (std::int32_t x = 0; x < thin.sx; ++x) {
                const std::uint8_t m = thin.at(x, y, z);
                EXPECT_TRUE(m == 0 || m == 12 || m == 15) << x << "," << y << "," << z;
            }
    EXPECT_EQ(count_of(thin, 9), 0u);

    // Churches ignore the lot's width; their length follows its depth.
    EXPECT_EQ(plan_building(BuildingKind::TownHall, 5, 30, 7, 1).blueprint.grid.sz, 30);
    EXPECT_EQ(plan_building(BuildingKind::TownHall, 40, 10, 7, 1).blueprint.grid.sx, 11);
}

TEST(VoxelBuildings, TheMotelSignHangsOnItsPole) {
    const voxel::BuildingBlueprint motel = plan_building(BuildingKind::Apartment, 20, 8, 6, 5).blueprint;
    ASSERT_EQ(motel.pieces.size(), 1u);
    const voxel::VoxelGrid& g = motel.grid;
    EXPECT_EQ(g.sx, 26);
    EXPECT_EQ(g.at(23, 12, 1), 12);
    EXPECT_FLOAT_EQ(motel.pieces[0].x, 23.5f - 13.0f);
    EXPECT_FLOAT_EQ(motel.pieces[0].y, 10.0f);
}

}  // namespace
