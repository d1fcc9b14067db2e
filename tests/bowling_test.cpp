// Cow bowling's rules without the world: the rack, what counts as a cow down, the results
// table, the count window, the unwatched reset and the chip's line.
#include "bowling/lane.h"

#include <gtest/gtest.h>

#include <cmath>

#include "attractions/attractions.h"

namespace {

using bowling::Bowling;

worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout l;
    l.heights.assign(worldgen::island_cells * worldgen::island_cells, height);
    l.ground_kinds.assign(worldgen::island_cells * worldgen::island_cells, worldgen::GroundKind::Grass);
    return l;
}

// A lane for a cow field at (300, 400): it points at the island's middle.
Bowling lane() {
    static const worldgen::IslandLayout island = flat_island(10.0f);
    Bowling b;
    bowling::frame_lane(b, island, {300.0f, 400.0f});
    b.pins = bowling::rack_spots(island, b.lane, b.dir);
    return b;
}

TEST(BowlingRack, TenSpotsRowByRowTowardsTheMiddle) {
    const Bowling b = lane();
    EXPECT_NEAR(b.dir.x, -0.6f, 1e-6f);
    EXPECT_NEAR(b.dir.z, -0.8f, 1e-6f);
    EXPECT_NEAR(b.lane.x, 300.0f - 62.0f * 0.6f, 1e-3f);
    EXPECT_NEAR(b.lane.z, 400.0f - 62.0f * 0.8f, 1e-3f);
    EXPECT_EQ(b.lane.y, 10.0f);
    ASSERT_EQ(b.pins.size(), 10u);
    const glm::vec3 p{-b.dir.z, 0.0f, b.dir.x};
    struct Case { std::size_t i; float along, across; };
    for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{1, 2.8f, -1.2f}, Case{2, 2.8f, 1.2f}, Case{4, 5.6f, 0.0f},
                          Case{6, 8.4f, -3.6f}, Case{9, 8.4f, 3.6f}}) {
        const glm::vec3 r = b.pins[c.i] - b.lane;
        EXPECT_NEAR(glm::dot(r, b.dir), c.along, 1e-3f) << c.i;
        EXPECT_NEAR(glm::dot(r, p), c.across, 1e-3f) << c.i;
        EXPECT_FLOAT_EQ(b.pins[c.i].y, 10.05f) << c.i;
    }
    // A cow field on the island's middle has no way to point: the lane runs along +x.
    Bowling centred;
    bowling::frame_lane(centred, flat_island(1.0f), {0.0f, 0.0f});
    EXPECT_EQ(centred.dir, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(centred.lane, glm::vec3(62.0f, 1.0f, 0.0f));
}

TEST(BowlingRack, TheMarksLieOnTheGroundFacingUp) {
    const Bowling b = lane();
    const meshgen::MeshBuilder m = bowling::lane_marks(flat_island(10.0f), b.lane, b.dir);
    ASSERT_EQ(m.positions.size(), 8u * 4u);  // the foul line and seven approach marks
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        EXPECT_FLOAT_EQ(m.positions[i].y, 10.08f);
        EXPECT_GT(m.normals[i].y, 0.99f) << "quad " << i / 4 << " faces down";
    }
    // The foul line's middle lies 40 m back from the head.
    const glm::vec3 mid = 0.25f * (m.positions[0] + m.positions[1] + m.positions[2] + m.positions[3]);
    EXPECT_NEAR(glm::length(mid - (b.lane - 40.0f * b.dir + glm::vec3(0.0f, 0.08f, 0.0f))), 0.0f, 1e-3f);
}

TEST(BowlingCount, TippedOrShovedCows) {
    const glm::vec3 home{10.0f, 0.0f, 10.0f};
    const auto tilted = [](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return glm::vec3(std::sin(a), std::cos(a), 0.0f) * 2.0f;  // the axis need not be unit
    };
    struct Case { const char* what; glm::vec3 up, at; bool down; };
    for (const Case& c : {Case{"standing on its spot", tilted(0.0f), home, false},
                          Case{"upright, 2.1 m away", tilted(0.0f), home + glm::vec3(2.1f, 5.0f, 0.0f), true},
                          Case{"1.9 m away and 50 degrees over", tilted(50.0f), home + glm::vec3(0.0f, 0.0f, 1.9f), false},
                          Case{"60 degrees over on its spot", tilted(60.0f), home, true},
                          Case{"lifted 3 m straight up", tilted(0.0f), home + glm::vec3(0.0f, 3.0f, 0.0f), false}})
        EXPECT_EQ(bowling::cow_down(c.up, c.at, home), c.down) << c.what;
}

TEST(BowlingResults, TextColourAndMoneyByCountAndBest) {
    struct Case { std::uint32_t n, best; const char* text; glm::vec3 colour; std::int64_t money; };
    for (const Case& c : {Case{10, 0, "STRIKE!!!  NEW BEST", attractions::kGold, 1000},
                          Case{10, 10, "STRIKE!!!", attractions::kGold, 333},
                          Case{7, 9, "7 COWS!", attractions::kGreen, 140},
                          Case{9, 8, "9 COWS!  NEW BEST", attractions::kGreen, 540},
                          Case{1, 0, "1 COWS. GUTTER-ISH.  NEW BEST", attractions::kBlue, 40},
                          Case{6, 6, "6 COWS. GUTTER-ISH.", attractions::kBlue, 80},
                          Case{0, 0, "THE COWS ARE UNIMPRESSED", attractions::kGrey, 0},
                          Case{11, 3, "THE COWS ARE UNIMPRESSED  NEW BEST", attractions::kGrey, 0}}) {
        const bowling::BowlResult r = bowling::score_bowl(c.n, c.best);
        EXPECT_EQ(r.text, c.text) << c.n;
        EXPECT_EQ(r.colour, c.colour) << c.n;
        EXPECT_EQ(r.money, c.money) << c.n;
    }
}

struct Bowl {
    Bowling b = lane();
    economy::Stats stats;
    bowling::BowlOutput out;
    glm::vec3 near_player() const { return b.lane - 20.0f * b.dir; }
    glm::vec3 far_player() const { return b.lane - 95.0f * b.dir; }
    void step(std::optional<glm::vec3> at, std::uint32_t down, float dt) {
        out.clear();
        bowling::step_bowling(b, stats, at, down, dt, out);
    }
};

TEST(BowlingPlay, TheCountIsTakenAtTheWindowsEnd) {
    Bowl g;
    g.step(g.near_player(), 0, 0.1f);
    EXPECT_FALSE(g.b.count_timer);
    g.step(g.near_player(), 2, 0.1f);
    ASSERT_TRUE(g.b.count_timer);
    ASSERT_EQ(g.out.sounds.size(), 1u);
    EXPECT_EQ(g.out.sounds[0].sound, common::Sfx::Thud);
    EXPECT_FLOAT_EQ(g.out.sounds[0].pitch, 0.7f);
    // More cows fall in the window, then one stands back on its spot; driving off does not stop it.
    // Eighths of a second add up exactly: after 48 of them the window stands at 6 s, not past it.
    for (int i = 0; i < 24; ++i) g.step(g.near_player(), 5, 0.125f);
    for (int i = 0; i < 24; ++i) g.step(g.far_player(), 4, 0.125f);
    EXPECT_TRUE(g.b.count_timer);
    EXPECT_TRUE(g.out.stamps.empty());
    g.step(g.far_player(), 4, 0.125f);
    EXPECT_FALSE(g.b.count_timer);
    EXPECT_EQ(g.b.last, 4u);
    EXPECT_EQ(g.stats.bowling, 4u);
    EXPECT_FLOAT_EQ(g.b.reset_delay, 7.0f);
    ASSERT_EQ(g.out.stamps.size(), 1u);
    EXPECT_EQ(g.out.stamps[0].text, "4 COWS. GUTTER-ISH.  NEW BEST");
    ASSERT_EQ(g.out.earnings.size(), 1u);
    EXPECT_EQ(g.out.earnings[0].amount, 160);
    EXPECT_EQ(g.out.earnings[0].reason, "COW BOWLING");
    EXPECT_EQ(g.out.earnings[0].at, g.far_player());
    // Seven seconds on the cows come back with a puff over every spot; nothing is counted meanwhile.
    for (int i = 0; i < 55; ++i) {
        g.step(g.near_player(), 10, 0.125f);
        ASSERT_FALSE(g.out.reset) << i;
        ASSERT_FALSE(g.b.count_timer) << i;
    }
    g.step(g.near_player(), 4, 0.125f);
    EXPECT_TRUE(g.out.reset);
    EXPECT_EQ(g.out.effects.size(), 10u);
    EXPECT_EQ(g.out.effects[3].at, g.b.pins[3] + glm::vec3(0.0f, 1.5f, 0.0f));
    std::string line;
    ASSERT_TRUE(bowling::bowling_line(g.b, g.stats, line));
    EXPECT_EQ(line, "COW BOWLING: drive into the cows!   best 4/10   last 4");
}

TEST(BowlingPlay, AStrikeBurstsOverTheLaneAndPaysThePlayerNowhere) {
    Bowl g;
    g.step(g.near_player(), 10, 0.1f);
    for (int i = 0; i < 60 && g.out.stamps.empty(); ++i) g.step(std::nullopt, 10, 0.11f);
    ASSERT_EQ(g.out.stamps.size(), 1u);
    EXPECT_EQ(g.out.stamps[0].text, "STRIKE!!!  NEW BEST");
    ASSERT_EQ(g.out.earnings.size(), 1u);
    EXPECT_EQ(g.out.earnings[0].amount, 1000);
    EXPECT_EQ(g.out.earnings[0].at, g.b.lane) << "no player found: the lane pays";
    ASSERT_EQ(g.out.effects.size(), 1u);
    EXPECT_EQ(g.out.effects[0].count, 150u);
    EXPECT_EQ(g.out.effects[0].velocity, glm::vec3(0.0f, 9.0f, 0.0f));
    ASSERT_EQ(g.out.sounds.size(), 1u);
    EXPECT_EQ(g.out.sounds[0].sound, common::Sfx::Fanfare);
}

TEST(BowlingPlay, CowsDownWhileNobodyWatchesGoBackUnscored) {
    Bowl g;
    g.step(g.far_player(), 3, 0.1f);
    EXPECT_FALSE(g.b.near);
    EXPECT_FALSE(g.b.count_timer);
    EXPECT_FLOAT_EQ(g.b.reset_delay, 5.0f);
    g.step(g.near_player(), 3, 4.9f);
    EXPECT_FALSE(g.out.reset);
    g.step(g.near_player(), 3, 0.2f);
    EXPECT_TRUE(g.out.reset);
    EXPECT_TRUE(g.out.stamps.empty());
    EXPECT_FALSE(g.b.last);
    EXPECT_EQ(g.stats.bowling, 0u);
}

TEST(BowlingPlay, WithoutACowFieldNothingHappens) {
    Bowl g;
    g.b = Bowling{};
    g.step(glm::vec3(0.0f), 10, 7.0f);
    EXPECT_FALSE(g.b.near);
    EXPECT_FALSE(g.b.count_timer);
    EXPECT_EQ(g.b.reset_delay, 0.0f);
    std::string line;
    EXPECT_FALSE(bowling::bowling_line(g.b, g.stats, line));
}

}  // namespace
