#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ecs.h"
#include "support/layout.h"
#include "voxel/voxel.h"

namespace {

using worldgen::BuildingKind;
using voxel::PlannedLot;

worldgen::Lot lot_at(float x, float z, BuildingKind kind, float w, float d, std::int64_t town) {
    worldgen::Lot lot;
    lot.centre = {x, z};
    lot.size = {w, d};
    lot.kind = kind;
    lot.town = town;
    return lot;
}

worldgen::IslandLayout town_of(std::uint8_t culture, std::vector<worldgen::Lot> lots) {
    worldgen::IslandLayout layout = test::flat_layout(64, 64, 2.0f);
    layout.seed = 1337;
    worldgen::Town town;
    town.name = "Testville";
    town.base_height = 1.0f;
    town.culture = culture;
    layout.towns.push_back(town);
    layout.lots = std::move(lots);
    return layout;
}

// One lot planned by hand: a solid block of `cells` and no signs.
PlannedLot block_lot(BuildingKind kind, std::uint8_t culture, voxel::VoxelGrid grid) {
    PlannedLot p;
    p.kind = kind;
    p.culture = culture;
    p.building.grid = std::move(grid);
    return p;
}
voxel::VoxelGrid solid(std::int32_t sx, std::int32_t sy, std::int32_t sz) {
    voxel::VoxelGrid g = voxel::VoxelGrid::sized(sx, sy, sz);
    std::fill(g.cells.begin(), g.cells.end(), std::uint8_t(1));
    return g;
}
std::vector<std::uint32_t> first_cells(std::uint32_t n) {
    std::vector<std::uint32_t> out(n);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = i;
    return out;
}

TEST(VoxelTown, KeysRunInLotOrderWithSignsRightAfterTheirBuilding) {
    const worldgen::IslandLayout layout = town_of(0, {lot_at(0, 0, BuildingKind::Shop, 10, 10, 0),
                                                      lot_at(30, 0, BuildingKind::Warehouse, 24, 18, 0),
                                                      lot_at(60, 0, BuildingKind::GasStation, 20, 16, -4),
                                                      lot_at(90, 0, BuildingKind::House, 8, 8, 7)});
    for (std::size_t workers : {1u, 5u}) {
        std::vector<PlannedLot> lots = voxel::plan_town_lots(layout, workers);
        voxel::replay_saved_damage(lots, {}, workers);
        ASSERT_EQ(lots.size(), 4u);
        EXPECT_EQ(lots[0].key, 0u);
        EXPECT_EQ(lots[0].signs.size(), 1u);
        EXPECT_EQ(lots[1].key, 2u);
        EXPECT_EQ(lots[2].key, 3u);
        EXPECT_EQ(lots[3].key, 5u);

        eng::World world;
        eng::CommandQueue queue;
        eng::Commands commands{world, queue};
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> store;
        const voxel::VoxelMaterials materials = voxel::make_voxel_materials(meshes, store);
        voxel::StructureEdits edits;
        voxel::prebuild_town_meshes(lots, workers);
        voxel::prebuild_town_colliders(lots, workers);
        voxel::spawn_town_lots(commands, meshes, materials, lots, edits);
        queue.apply(world);
        std::vector<std::pair<std::int32_t, std::string>> keyed;
        for (auto [e, body] : world.query<eng::Entity, const voxel::VoxelBody&>()) {
            keyed.emplace_back(body.structure_id, body.name);
            if (const voxel::SignOf* of = world.get<voxel::SignOf>(e)) {
                const voxel::VoxelBody* building = world.get<voxel::VoxelBody>(of->building);
                ASSERT_NE(building, nullptr);
                EXPECT_EQ(building->structure_id + 1, body.structure_id);
                EXPECT_EQ(of->support_total, of->support.size());
                EXPECT_GT(of->support_total, 0u);
            } else if (const voxel::BuildingLot* lot = world.get<voxel::BuildingLot>(e)) {
                EXPECT_EQ(lots[lot->lot].key, std::uint32_t(body.structure_id));
            }
        }
        std::sort(keyed.begin(), keyed.end());
        ASSERT_EQ(keyed.size(), 6u);
        EXPECT_EQ(keyed[1].second, "Sign");
        EXPECT_EQ(keyed[2].second, "Warehouse");
        EXPECT_EQ(keyed[3].second, "Gas Station");
        EXPECT_EQ(keyed[4].second, "Sign");
    }
}

TEST(VoxelTown, LotsStandOnTheLowerOfTownAndGround) {
    const worldgen::IslandLayout layout =
        town_of(0, {lot_at(0, 0, BuildingKind::House, 8, 8, 0), lot_at(20, 0, BuildingKind::House, 8, 8, 3)});
    const std::vector<PlannedLot> lots = voxel::plan_town_lots(layout, 2);
    EXPECT_FLOAT_EQ(lots[0].building.transform.translation.y, 1.0f);
    EXPECT_FLOAT_EQ(lots[1].building.transform.translation.y, 2.3f);
    EXPECT_EQ(lots[1].culture, 0);
}

TEST(VoxelTown, SavedDamageComesBackUnlessAllButEverythingWasGone) {
    struct Case {
        const char* what;
        std::uint32_t removed;
        bool kept;
    };
    const Case cases[] = {{"580 of 600 gone", 580, false}, {"579 of 600 gone", 579, true}, {"a few", 3, true}};
    for (const Case& c : cases) {
        std::vector<PlannedLot> lots{block_lot(BuildingKind::House, 0, solid(10, 6, 10))};
        voxel::StructureEdits saved;
        saved.pending[0] = first_cells(c.removed);
        voxel::replay_saved_damage(lots, saved, 1);
        EXPECT_EQ(lots[0].building.keeps_edit, c.kept) << c.what;
        EXPECT_EQ(lots[0].building.grid.solid_count(), c.kept ? 600 - c.removed : 600u) << c.what;
        EXPECT_EQ(lots[0].building.removed.size(), c.kept ? c.removed : 0u) << c.what;
    }

    // Indices past the grid are ignored; the others still go.
    std::vector<PlannedLot> lots{block_lot(BuildingKind::House, 0, solid(10, 6, 10))};
    voxel::StructureEdits saved;
    saved.pending[0] = {5, 600, 4000000000u};
    voxel::replay_saved_damage(lots, saved, 1);
    EXPECT_EQ(lots[0].building.grid.solid_count(), 599u);
}

TEST(VoxelTown, ChangedDesignsDropOnlyTheDamageOfRedesignedPlainShops) {
    // Eight layers, a solid (1, 2, 0) and no blue at (w/2, 7, 0): the older shop design.
    voxel::VoxelGrid old_shop = solid(10, 8, 10);
    voxel::VoxelGrid new_shop = old_shop;
    new_shop.cells[new_shop.index(5, 7, 0)] = 30;
    voxel::VoxelGrid hollow_front = old_shop;
    hollow_front.cells[hollow_front.index(1, 2, 0)] = 0;
    EXPECT_TRUE(voxel::has_previous_shop_design(old_shop));
    EXPECT_FALSE(voxel::has_previous_shop_design(new_shop));
    EXPECT_FALSE(voxel::has_previous_shop_design(hollow_front));
    EXPECT_FALSE(voxel::has_previous_shop_design(solid(10, 9, 10)));

    struct Case {
        const char* what;
        BuildingKind kind;
        std::uint8_t culture;
        const voxel::VoxelGrid* grid;
        bool changed;
        bool dropped;
    };
    const Case cases[] = {
        {"redesigned shop", BuildingKind::Shop, 0, &new_shop, true, true},
        {"shop without its window cell", BuildingKind::Shop, 0, &hollow_front, true, true},
        {"older shop", BuildingKind::Shop, 0, &old_shop, true, false},
        {"designs unchanged", BuildingKind::Shop, 0, &new_shop, false, false},
        {"culture shop", BuildingKind::Shop, 2, &new_shop, true, false},
        {"not a shop", BuildingKind::Office, 0, &new_shop, true, false},
    };
    for (const Case& c : cases) {
        std::vector<PlannedLot> lots{block_lot(c.kind, c.culture, *c.grid)};
        voxel::StructureEdits saved;
        saved.pending[0] = {300, 301};
        saved.design_changed = c.changed;
        EXPECT_EQ(voxel::replay_saved_damage(lots, saved, 1), c.dropped ? 1u : 0u) << c.what;
        EXPECT_EQ(lots[0].building.keeps_edit, !c.dropped) << c.what;
    }
}

TEST(VoxelTown, ChimneysAreMarkedOnlyUpNorth) {
    const std::vector<worldgen::Lot> houses{lot_at(0, 0, BuildingKind::House, 8.0f, 8, 0),
                                            lot_at(30, 10, BuildingKind::House, 10.0f, 8, 0)};
    for (const auto& [culture, expected] : {std::pair{std::uint8_t(7), std::size_t(1)}, {std::uint8_t(2), std::size_t(0)}}) {
        std::vector<PlannedLot> lots = voxel::plan_town_lots(town_of(culture, houses), 2);
        voxel::replay_saved_damage(lots, {}, 2);
        for (const PlannedLot& lot : lots) {
            ASSERT_EQ(lot.chimneys.size(), expected) << int(culture);
            if (expected == 0) continue;
            // Above the lot, on top of the building's cells.
            EXPECT_NEAR(lot.chimneys[0].x, lot.building.transform.translation.x, 8.0f);
            EXPECT_GT(lot.chimneys[0].y, lot.building.transform.translation.y + 6.0f);
        }
    }
}

TEST(VoxelTown, TheMotelSignHangsFromItsPole) {
    std::vector<PlannedLot> lots = voxel::plan_town_lots(town_of(6, {lot_at(0, 0, BuildingKind::Apartment, 20, 8, 0)}), 1);
    voxel::replay_saved_damage(lots, {}, 1);
    ASSERT_EQ(lots[0].signs.size(), 1u);
    const voxel::PlannedBody& sign = lots[0].signs[0];
    const voxel::VoxelGrid& g = lots[0].building.grid;
    ASSERT_FALSE(sign.anchors.empty());
    for (std::uint64_t i : sign.anchors) {
        const glm::ivec3 c = g.coords(std::size_t(i));
        EXPECT_GE(c.x, 20);
        EXPECT_EQ(g.cells[std::size_t(i)], 12) << c.x << "," << c.y << "," << c.z;
    }
}

}  // namespace
