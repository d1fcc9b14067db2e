// Digging, raising and mending the ground, and the chunks each edit leaves stale.
#include "terrain/edits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/layout.h"

using namespace terrain;
using worldgen::GroundKind;

namespace {

// A flat grid of 129 x 129 cells (chunks 0..1 each way) at height 5.
worldgen::IslandLayout flat(std::size_t cols = 129, std::size_t rows = 129) {
    return test::flat_layout(cols, rows, 5.0f);
}

// World position of cell (col, row), on the ground plane.
glm::vec3 cell_pos(std::size_t col, std::size_t row) {
    const glm::vec2 p = test::cell_position(col, row);
    return {p.x, 0.0f, p.y};
}

std::size_t at(const worldgen::IslandLayout& l, std::size_t col, std::size_t row) { return row * l.grid_width + col; }

constexpr GroundKind kDirt = GroundKind::Dirt;

}  // namespace

TEST(TerrainEdits, DigShapesBowlDirtAndRimByDepth) {
    struct Case {
        float depth;
        bool dirt, rim;
    };
    // Centre on cell (64, 64); radius 10 m is 5 cells, the rim reaches 7.
    for (const Case c : {Case{0.8f, false, false}, Case{0.81f, true, false}, Case{1.5f, true, false},
                         Case{1.51f, true, true}}) {
        worldgen::IslandLayout l = flat();
        TerrainEdits edits;
        dig_crater(l, edits, cell_pos(64, 64), 10.0f, c.depth);
        EXPECT_FLOAT_EQ(l.heights[at(l, 64, 64)], 5.0f - c.depth) << c.depth;
        // 4 m out: t = 0.4.
        EXPECT_FLOAT_EQ(l.heights[at(l, 66, 64)], 5.0f - (1.0f - 0.16f) * c.depth) << c.depth;
        EXPECT_EQ(l.ground_kinds[at(l, 66, 64)] == kDirt, c.dirt) << c.depth;
        EXPECT_EQ(l.ground_kinds[at(l, 69, 64)], GroundKind::Grass) << "the bowl's edge (t = 1) is not floor";
        // 12 m out: t = 1.2, half way up the rim.
        const float rim = c.rim ? 0.5f * c.depth * 0.18f : 0.0f;
        EXPECT_NEAR(l.heights[at(l, 70, 64)], 5.0f + rim, 1e-5f) << c.depth;
        EXPECT_EQ(l.heights[at(l, 72, 64)], 5.0f) << "beyond 1.4 radii nothing moves";
        EXPECT_TRUE(edits.craters.empty()) << "the list is the caller's";
        EXPECT_EQ(edits.dirty, (ChunkSet{ChunkKey{0, 0}, ChunkKey{1, 0}, ChunkKey{0, 1}, ChunkKey{1, 1}}));
        EXPECT_TRUE(edits.reshaped.empty());
    }
}

TEST(TerrainEdits, RimsSkipOccupiedCellsButBowlsDoNot) {
    worldgen::IslandLayout l = flat();
    l.occupancy.assign(l.heights.size(), 0);
    for (std::size_t col = 60; col <= 80; ++col) l.occupancy[at(l, col, 64)] = 1;  // a road along row 64
    TerrainEdits edits;
    dig_crater(l, edits, cell_pos(64, 64), 10.0f, 3.0f);
    EXPECT_FLOAT_EQ(l.heights[at(l, 64, 64)], 2.0f) << "dug on the road too";
    EXPECT_EQ(l.heights[at(l, 70, 64)], 5.0f) << "no rim on the road";
    EXPECT_GT(l.heights[at(l, 64, 70)], 5.0f) << "a rim beside it";

    // Cells beyond a short occupancy grid count as free.
    worldgen::IslandLayout part = flat();
    part.occupancy.assign(at(part, 0, 65), 1);
    dig_crater(part, edits, cell_pos(64, 64), 10.0f, 3.0f);
    EXPECT_EQ(part.heights[at(part, 64, 58)], 5.0f);
    EXPECT_GT(part.heights[at(part, 64, 70)], 5.0f);
}

TEST(TerrainEdits, RaisingInSixthsGivesTheGroundBack) {
    worldgen::IslandLayout l = flat();
    for (std::size_t i = 0; i < l.heights.size(); ++i) l.heights[i] = 5.0f + 0.01f * static_cast<float>(i % 97);
    const std::vector<float> before = l.heights;
    const std::vector<GroundKind> kinds = l.ground_kinds;
    TerrainEdits edits;
    const glm::vec3 c = cell_pos(50, 70) + glm::vec3(0.7f, 0.0f, -0.3f);
    dig_crater(l, edits, c, 9.0f, 2.4f);
    const std::vector<GroundKind> dug_kinds = l.ground_kinds;
    for (int k = 0; k < 6; ++k) raise_ground(l, edits, c, 9.0f, 2.4f, 1.0f / 6.0f);
    for (std::size_t i = 0; i < l.heights.size(); ++i) ASSERT_NEAR(l.heights[i], before[i], 1e-5f) << i;
    EXPECT_EQ(l.ground_kinds, dug_kinds) << "raising leaves the kinds";
    EXPECT_NE(l.ground_kinds, kinds);
    EXPECT_FALSE(edits.reshaped.empty());
    EXPECT_TRUE(edits.repaint_later.empty());
}

TEST(TerrainEdits, MendingKeepsOtherCratersDirt) {
    worldgen::IslandLayout l = flat();
    TerrainEdits edits;
    const Crater older{cell_pos(60, 64), 8.0f, 2.0f};
    const Crater newer{cell_pos(66, 64), 8.0f, 2.0f};
    const Crater shallow{cell_pos(70, 64), 8.0f, 0.5f};
    for (const Crater& c : {older, newer, shallow}) {
        dig_crater(l, edits, c.centre, c.radius, c.depth);
        edits.craters.push_back(c);
    }
    // The mending crew fills the newer crater and takes it off the list first.
    std::erase(edits.craters, newer);
    mend_ground(l, edits, newer.centre, newer.radius, newer.depth);
    EXPECT_EQ(l.ground_kinds[at(l, 63, 64)], kDirt) << "inside the older crater too";
    EXPECT_EQ(l.ground_kinds[at(l, 66, 64)], GroundKind::Grass) << "grass without the generated kinds";
    EXPECT_EQ(l.ground_kinds[at(l, 69, 64)], GroundKind::Grass) << "a shallow crater keeps no dirt";
    EXPECT_EQ(l.ground_kinds[at(l, 58, 64)], kDirt) << "the older crater, outside the mended one";
    EXPECT_EQ(edits.reshaped, edits.repaint_later);
    EXPECT_FALSE(edits.reshaped.empty());

    // With the generated kinds at hand they come back; a short list gives grass beyond it.
    std::vector<GroundKind> pristine(l.ground_kinds.size(), GroundKind::Field);
    pristine.resize(at(l, 67, 64));
    dig_crater(l, edits, newer.centre, newer.radius, newer.depth);
    mend_ground(l, edits, newer.centre, newer.radius, newer.depth, pristine);
    EXPECT_EQ(l.ground_kinds[at(l, 66, 64)], GroundKind::Field);
    EXPECT_EQ(l.ground_kinds[at(l, 67, 64)], GroundKind::Grass);
    EXPECT_EQ(l.ground_kinds[at(l, 63, 64)], kDirt);
    EXPECT_EQ(l.ground_kinds[at(l, 66, 61)], GroundKind::Field) << "a row before the list ends";

    // Too shallow to have bared the ground: the kinds stay, the chunks are still marked.
    TerrainEdits fresh;
    l.ground_kinds[at(l, 66, 64)] = GroundKind::Snow;
    mend_ground(l, fresh, newer.centre, newer.radius, 0.8f, pristine);
    EXPECT_EQ(l.ground_kinds[at(l, 66, 64)], GroundKind::Snow);
    EXPECT_FALSE(fresh.repaint_later.empty());
}

TEST(TerrainEdits, DirtyChunksWidenByACellAndStopAtTheLastChunk) {
    struct Case {
        const char* what;
        worldgen::CellBox window;
        std::uint64_t cx0, cx1, cz0, cz1;  // expected inclusive range
    };
    const Case cases[] = {
        {"inside one chunk", {10, 10, 20, 20}, 0, 0, 0, 0},
        {"one cell past a border reaches back", {64, 64, 70, 70}, 0, 1, 0, 1},
        {"one cell before a border reaches on", {50, 50, 63, 63}, 0, 1, 0, 1},
        {"the last column and row", {4090, 1020, 4096, 1024}, 63, 63, 15, 15},
    };
    for (const Case& c : cases) {
        ChunkSet set;
        mark_dirty_chunks(worldgen::world_columns, set, c.window);
        ChunkSet expected;
        for (std::uint64_t cz = c.cz0; cz <= c.cz1; ++cz)
            for (std::uint64_t cx = c.cx0; cx <= c.cx1; ++cx) expected.insert(ChunkKey{cx, cz});
        EXPECT_EQ(set, expected) << c.what;
    }
    ChunkSet none;
    mark_dirty_chunks(worldgen::world_columns, none, worldgen::CellBox{4200, 0, 4096, 5});
    EXPECT_TRUE(none.empty()) << "an empty range";
}

TEST(TerrainEdits, CratersAtTheWorldsEdgesStayOnTheGrid) {
    worldgen::IslandLayout world = flat(worldgen::world_columns, 1025);
    TerrainEdits edits;
    dig_crater(world, edits, {7168.0f, 0.0f, 1024.0f}, 10.0f, 3.0f);
    EXPECT_FLOAT_EQ(world.heights.back(), 2.0f);
    EXPECT_EQ(edits.dirty, (ChunkSet{ChunkKey{63, 15}}));

    // Off the grid altogether: only clamped cells are visited, far outside the bowl.
    TerrainEdits off;
    const std::vector<float> before = world.heights;
    dig_crater(world, off, {-1500.0f, 0.0f, -1500.0f}, 10.0f, 3.0f);
    EXPECT_EQ(world.heights, before);
    EXPECT_EQ(off.dirty, (ChunkSet{ChunkKey{0, 0}}));

    // A radius of 0 changes no cell.
    dig_crater(world, off, cell_pos(100, 100), 0.0f, 3.0f);
    EXPECT_EQ(world.heights, before);
}

TEST(TerrainEdits, RequestsInAFrameAreDugInOrderAndKept) {
    eng::App app;
    app.add_message<DeformTerrain>();
    app.insert_resource(flat());
    app.init_resource<TerrainEdits>();
    app.add_systems(eng::Update, eng::systems<apply_deformations>());
    app.update();
    const DeformTerrain first{cell_pos(40, 40), 6.0f, 1.0f};
    const DeformTerrain second{cell_pos(41, 40), 6.0f, 2.0f};
    app.world().write_message(first);
    app.world().write_message(second);
    app.update();
    app.update();  // each request is dug once
    const TerrainEdits& edits = *app.world().resource<TerrainEdits>();
    ASSERT_EQ(edits.craters.size(), 2u);
    EXPECT_EQ(edits.craters[0], (Crater{first.centre, first.radius, first.depth}));
    EXPECT_EQ(edits.craters[1], (Crater{second.centre, second.radius, second.depth}));
    const worldgen::IslandLayout& l = *app.world().resource<worldgen::IslandLayout>();
    const float one = (1.0f - (2.0f / 6.0f) * (2.0f / 6.0f)) * 1.0f;
    EXPECT_NEAR(l.heights[at(l, 41, 40)], 5.0f - one - 2.0f, 1e-5f);
    EXPECT_EQ(edits.dirty, (ChunkSet{ChunkKey{0, 0}}));
}
