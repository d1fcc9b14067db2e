// The open-spot test the spawners share and the north ramp's spot.
#include <gtest/gtest.h>

#include "engine/kind.h"
#include "props/props.h"
#include "support/layout.h"
#include "worldgen/queries.h"

namespace {

using worldgen::GroundKind;

worldgen::IslandLayout open_ground() { return test::flat_layout(1025, 1025, 10.0f); }

void paint(worldgen::IslandLayout& l, float x, float z, GroundKind kind) {
    const std::size_t row = worldgen::nearest_cell(z, l.grid_rows), col = worldgen::nearest_cell(x, l.grid_width);
    l.ground_kinds[row * l.grid_width + col] = kind;
}

TEST(PropsOpenSpot, TunnelMouthsKeepFortyMetresInFrontAndFifteenInside) {
    worldgen::IslandLayout l = open_ground();
    // Wide enough that 40 m in front still lies within half width + 26 of the mouth.
    l.tunnels.push_back({{0.0f, 5.0f, 0.0f}, {100.0f, 5.0f, 0.0f}, 15.0f, 6.0f});
    const struct {
        float x, z;
        bool open;
    } cases[] = {
        {14.0f, 0.0f, false},  {15.0f, 0.0f, true},   // inside the start mouth
        {-40.0f, 0.0f, false}, {-40.5f, 0.0f, true},  // in front of it
        {85.5f, 0.0f, false},  {84.5f, 0.0f, true},   // inside the end mouth
        {140.0f, 0.0f, true},  {139.5f, 0.0f, false}, // in front of the end
        {0.0f, 40.5f, false},  {0.0f, 41.5f, true},   // beside the axis: half width + 26
        {-45.0f, 0.0f, true},                          // beyond 40 m, though within the gate
    };
    for (const auto& c : cases)
        EXPECT_EQ(worldgen::spot_is_open(l, c.x, c.z, 1.0f), c.open) << c.x << ", " << c.z;
}

TEST(PropsOpenSpot, GridSamplesRefuseTakenAndUnpropGround) {
    const struct {
        glm::vec2 offset;  // of the painted cell from the centre (radius 3)
        std::uint8_t kind;
        bool open;
    } cases[] = {
        {{0.0f, 0.0f}, 4, false},   {{3.0f, 0.0f}, 5, false},  {{-3.0f, 0.0f}, 8, false},
        {{0.0f, 3.0f}, 4, false},   {{0.0f, -3.0f}, 4, false}, {{0.0f, 3.0f}, 9, true},
        {{0.0f, -3.0f}, 9, false},  // the last sample takes only the kinds that carry props
        {{0.0f, -3.0f}, 7, true},   {{0.0f, 0.0f}, 2, true},
    };
    for (const auto& c : cases) {
        worldgen::IslandLayout l = open_ground();
        paint(l, 100.0f + c.offset.x, 100.0f + c.offset.y, static_cast<GroundKind>(c.kind));
        EXPECT_EQ(worldgen::spot_is_open(l, 100.0f, 100.0f, 3.0f), c.open)
            << "kind " << int(c.kind) << " at " << c.offset.x << ", " << c.offset.y;
    }
    worldgen::IslandLayout taken = open_ground();
    taken.occupancy.assign(taken.heights.size(), 0);
    taken.occupancy[worldgen::nearest_cell(97.0f, 1025) * 1025 + worldgen::nearest_cell(100.0f, 1025)] = 1;
    EXPECT_FALSE(worldgen::spot_is_open(taken, 100.0f, 100.0f, 3.0f)) << "an occupied last sample";
    taken.occupancy.resize(10);  // a short grid counts as free beyond its end
    EXPECT_TRUE(worldgen::spot_is_open(taken, 100.0f, 100.0f, 3.0f));
}

TEST(PropsNorthRamp, TakesTheFirstClearRowAndNoneWhenAllAreBlocked) {
    worldgen::IslandLayout l = open_ground();
    l.seed = 1337;
    const std::optional<glm::vec2> free = props::north_ramp_spot(l);
    ASSERT_TRUE(free);
    EXPECT_FLOAT_EQ(free->y, 474.4f);
    EXPECT_NEAR(free->x, 4347.79f, 60.0f);
    EXPECT_EQ(props::north_ramp_spot(l), free) << "a pure function of the layout";

    // A road along the first row (14 m from the second, which stays clear of it), towns on
    // the second and third.
    worldgen::Road road;
    road.points = {{free->x - 50.0f, 0.0f, 474.4f}, {free->x + 50.0f, 0.0f, 474.4f}};
    road.lengths = {0.0f, 100.0f};
    l.roads.push_back(road);
    for (const float z : {488.4f, 502.4f}) l.towns.push_back({"Blockham", {free->x, z}, 1.0f});
    const std::optional<glm::vec2> last = props::north_ramp_spot(l);
    ASSERT_TRUE(last);
    EXPECT_FLOAT_EQ(last->y, 516.4f);
    EXPECT_FLOAT_EQ(last->x, free->x);

    l.towns.push_back({"Blockham End", {free->x, 516.4f}, 1.0f});
    EXPECT_FALSE(props::north_ramp_spot(l));
}

}  // namespace
