// Sandcastles: the presses that raise one, the refusals, the sixth-castle limit and the sea.
#include <gtest/gtest.h>

#include "engine/transform.h"
#include "sandcastles/sandcastles.h"
#include "support/layout.h"

namespace {

using sandcastles::Sandcastles;

// Sand everywhere at 1 m; with `sea`, the sea starts 10 m west of x = 0.
worldgen::IslandLayout beach(bool sea) {
    worldgen::IslandLayout l =
        test::grid_layout(worldgen::island_cells, worldgen::island_cells, [sea](std::size_t c, std::size_t r) {
            return sea && test::cell_position(c, r).x < -10.0f ? -2.0f : 1.0f;
        });
    std::fill(l.ground_kinds.begin(), l.ground_kinds.end(), worldgen::GroundKind::Sand);
    return l;
}

struct Builder {
    worldgen::IslandLayout layout;
    Sandcastles sc;
    std::uint32_t finished = 0;
    sandcastles::PressOutput out;
    std::uint64_t next_entity = 1;
    explicit Builder(bool sea) : layout(beach(sea)) {}
    void press(glm::vec2 s) {
        out.clear();
        sandcastles::press_at(sc, layout, s, finished, out);
        if (out.started) sc.castles[*out.started].entity = eng::Entity::from_bits(next_entity++);
    }
};

TEST(Sandcastles, FivePressesFinishOneAndTheSixthOnlySaysSo) {
    Builder b(false);
    for (int i = 0; i < 5; ++i) b.press({0.0f, 0.0f});
    ASSERT_EQ(b.sc.castles.size(), 1u);
    EXPECT_EQ(b.sc.castles[0].stage, 5u);
    EXPECT_EQ(b.finished, 1u);
    ASSERT_EQ(b.out.stamps.size(), 1u);
    EXPECT_EQ(b.out.notices.back().text,
              "A sandcastle in the desert. Nothing will ever wash it away. Not even you.");
    b.press({1.0f, 0.5f});  // within 1.8 m: the same castle
    EXPECT_EQ(b.out.notices.at(0).text, "IT'S FINISHED. IT'S PERFECT. LEAVE IT ALONE.");
    EXPECT_TRUE(b.out.sounds.empty());
    EXPECT_EQ(b.finished, 1u);
    b.press({1.8f, 0.0f});  // 1.8 m away: a new one beside it
    EXPECT_EQ(b.sc.castles.size(), 2u);
}

TEST(Sandcastles, TheSeventhRemovesTheFirstAndTheSameSpotDrawsTheSameCastle) {
    Builder b(false);
    for (int i = 0; i < 6; ++i) b.press({10.0f * static_cast<float>(i), 0.0f});
    const eng::Entity first = b.sc.castles[0].entity;
    b.press({100.0f, 0.0f});
    ASSERT_EQ(b.sc.castles.size(), 6u);
    ASSERT_TRUE(b.out.pushed_out);
    EXPECT_EQ(*b.out.pushed_out, first);
    EXPECT_EQ(b.sc.castles[0].position.x, 10.0f);
    const auto a = sandcastles::castle_draws({3.5f, -7.25f}, true), c = sandcastles::castle_draws({3.5f, -7.25f}, true);
    EXPECT_EQ(a.yaw, c.yaw);
    EXPECT_EQ(a.wash_timer, c.wash_timer);
    EXPECT_GE(a.wash_timer, 180.0f);
    EXPECT_LE(a.wash_timer, 360.0f);
}

TEST(Sandcastles, OnlyOpenSandAboveTheSeaWithNothingElseToUseTakesACastle) {
    worldgen::IslandLayout l = beach(false);
    EXPECT_TRUE(sandcastles::castle_ground(l, {0.0f, 1.0f, 0.0f}));
    EXPECT_FALSE(sandcastles::castle_ground(l, {0.0f, -0.01f, 0.0f})) << "below 0";
    worldgen::IslandLayout grass = l;
    std::fill(grass.ground_kinds.begin(), grass.ground_kinds.end(), worldgen::GroundKind::Grass);
    EXPECT_FALSE(sandcastles::castle_ground(grass, {0.0f, 1.0f, 0.0f})) << "not sand";
    worldgen::IslandLayout built = l;
    built.occupancy.assign(built.heights.size(), 1);
    EXPECT_FALSE(sandcastles::castle_ground(built, {0.0f, 1.0f, 0.0f})) << "occupied";
    const std::vector<eng::GlobalTransform> bottle{eng::GlobalTransform{eng::Transform::from_xyz(2.59f, 0.0f, 0.0f).matrix()}};
    const std::vector<eng::GlobalTransform> farther{eng::GlobalTransform{eng::Transform::from_xyz(2.6f, 0.0f, 0.0f).matrix()}};
    const std::vector<eng::GlobalTransform> none;
    EXPECT_TRUE(sandcastles::any_within_reach(bottle, glm::vec3(0.0f)));
    EXPECT_FALSE(sandcastles::any_within_reach(farther, glm::vec3(0.0f)));
    EXPECT_FALSE(sandcastles::any_within_reach(none, glm::vec3(0.0f)));
}

TEST(Sandcastles, TheSeaTakesAFinishedCastleWithAWordAndAnUnfinishedOneSilently) {
    for (const bool finished : {true, false}) {
        Builder b(true);
        for (int i = 0; i < (finished ? 5 : 2); ++i) b.press({0.0f, 0.0f});
        ASSERT_TRUE(b.sc.castles[0].near_sea);
        std::uint32_t lost = 0;
        std::vector<common::Notify> said;
        EXPECT_TRUE(sandcastles::wash(b.sc, 179.0f, lost, said).empty());
        ASSERT_EQ(b.sc.castles.size(), 1u);
        std::vector<eng::Entity> gone;
        for (int i = 0; i < 200 && gone.empty(); ++i) gone = sandcastles::wash(b.sc, 1.0f, lost, said);
        ASSERT_EQ(gone.size(), 1u) << finished;
        EXPECT_TRUE(b.sc.castles.empty());
        EXPECT_EQ(lost, finished ? 1u : 0u);
        ASSERT_EQ(said.size(), finished ? 1u : 0u);
        if (finished) {
            EXPECT_EQ(said[0].text, "The sea took your sandcastle. It was always going to. It was a good one.");
        }
    }
    Builder inland(false);
    inland.press({0.0f, 0.0f});
    std::uint32_t lost = 0;
    std::vector<common::Notify> said;
    EXPECT_TRUE(sandcastles::wash(inland.sc, 10000.0f, lost, said).empty());
}

TEST(Sandcastles, EachStageHoldsEveryPartOfTheOneBelow) {
    std::size_t before = 0;
    for (std::uint8_t s = 1; s <= 5; ++s) {
        const std::size_t n = sandcastles::build_castle_mesh(s).positions.size();
        EXPECT_GT(n, before) << int(s);
        before = n;
    }
}

}  // namespace
