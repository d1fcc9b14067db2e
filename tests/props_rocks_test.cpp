// The boulders, the large rock and the ore deposits, from one stream of the world seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "noise/noise.h"
#include "props/planting.h"
#include "support/layout.h"

namespace {

using worldgen::GroundKind;

worldgen::IslandLayout ground(GroundKind kind, float height = 10.0f) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, height);
    std::fill(l.ground_kinds.begin(), l.ground_kinds.end(), kind);
    l.seed = 1337;
    return l;
}

props::RockPlan plan(const worldgen::IslandLayout& l, bool hulls = true, std::size_t* asked = nullptr) {
    const landmarks::LandmarkSites none;
    return props::plan_rocks(l, none, 4, [&](std::uint32_t) {
        if (asked) ++*asked;
        return hulls;
    });
}

TEST(PropsRocks, GroundKindsDecideTheBoulders) {
    const struct {
        GroundKind kind;
        std::size_t min, max;
    } cases[] = {
        {GroundKind::Rock, 900, 900}, {GroundKind::Snow, 900, 900}, {GroundKind::Dirt, 900, 900},
        {GroundKind::Grass, 300, 420},  // only the attempts whose extra draw is 0.6 or more
        {GroundKind::Sand, 0, 0},     {GroundKind::Field, 0, 0},   {GroundKind::Road, 0, 0},
    };
    for (const auto& c : cases) {
        const props::RockPlan p = plan(ground(c.kind));
        EXPECT_GE(p.boulders.size(), c.min) << int(c.kind);
        EXPECT_LE(p.boulders.size(), c.max) << int(c.kind);
        for (const props::BoulderPlant& b : p.boulders) {
            ASSERT_FLOAT_EQ(b.at.y, 10.0f - 0.25f * b.scale.y) << "sunk a quarter of its height";
            ASSERT_LT(b.variant, 4u);
        }
    }
}

// The stream as the attempts take it: angle, radius, the grass draw, variant, three scales, yaw.
TEST(PropsRocks, TheFirstGrassBoulderFollowsTheStream) {
    const worldgen::IslandLayout l = ground(GroundKind::Grass);
    SplitMix64 rng{l.seed ^ 0x9E3779B97F4A3CD1ull};
    props::BoulderPlant want;
    for (;;) {
        const float angle = 6.2831855f * rng.next_unit();
        const float radius = std::sqrt(rng.next_unit()) * 972.8f;
        if (!(rng.next_unit() >= 0.6f)) continue;  // a rejected attempt keeps its draws
        want.variant = static_cast<std::uint32_t>(rng.next_u64() % 4);
        want.scale.x = 0.8f + 2.2f * rng.next_unit();
        want.scale.y = 0.6f + 1.6f * rng.next_unit();
        want.scale.z = 0.8f + 2.2f * rng.next_unit();
        want.yaw = 6.2831855f * rng.next_unit();
        want.at = {radius * std::cos(angle), 0.0f, radius * std::sin(angle)};
        break;
    }
    const props::RockPlan p = plan(l);
    ASSERT_FALSE(p.boulders.empty());
    const props::BoulderPlant& got = p.boulders.front();
    EXPECT_EQ(got.variant, want.variant);
    EXPECT_EQ(got.scale, want.scale);
    EXPECT_EQ(got.yaw, want.yaw);
    EXPECT_FLOAT_EQ(got.at.x, want.at.x);
    EXPECT_FLOAT_EQ(got.at.z, want.at.z);
}

TEST(PropsRocks, AFailedHullEndsTheAttemptButStillCounts) {
    std::size_t asked = 0;
    const props::RockPlan p = plan(ground(GroundKind::Rock), false, &asked);
    EXPECT_TRUE(p.boulders.empty());
    EXPECT_EQ(asked, 900u) << "900 attempts, not 900 boulders";
    EXPECT_FALSE(p.large_rock);
}

TEST(PropsRocks, TheLargeRockNeedsItsPlace) {
    worldgen::IslandLayout l = ground(GroundKind::Grass);
    EXPECT_FALSE(plan(l).large_rock);
    l.places.push_back({"The Suspiciously Large Rock", {120.0f, -40.0f}, worldgen::PlaceKind::Rock});
    const props::RockPlan p = plan(l);
    ASSERT_TRUE(p.large_rock);
    EXPECT_EQ(*p.large_rock, glm::vec3(120.0f, 13.0f, -40.0f));
    EXPECT_EQ(p.boulders.size(), plan(ground(GroundKind::Grass)).boulders.size()) << "it takes no draws";
}

TEST(PropsRocks, TheQuarryGivesSixteenSitesAndTheRestAreDrawnAfter) {
    worldgen::IslandLayout l = ground(GroundKind::Rock, 20.0f);
    const props::RockPlan without = plan(l);
    EXPECT_EQ(without.deposit_sites.size(), 71u);
    l.places.push_back({"Quarry", {300.0f, 300.0f}, worldgen::PlaceKind::Quarry});
    const props::RockPlan with = plan(l);
    ASSERT_EQ(with.deposit_sites.size(), 71u) << "16 quarry sites plus at most 55";
    for (std::size_t i = 0; i < 16; ++i) EXPECT_LE(glm::length(with.deposit_sites[i] - glm::vec2(300.0f)), 55.0f);
    worldgen::IslandLayout high = ground(GroundKind::Rock, 95.0f);
    high.places = l.places;
    EXPECT_EQ(plan(high).deposit_sites.size(), 16u) << "the random sites need 8 <= h < 90";
    EXPECT_EQ(plan(high).deposits.size(), 16u);
}

// On sand no boulder takes more than its point's two draws, so the deposit stream can be
// walked by hand: the first deposit's size, then its cells in index order.
TEST(PropsRocks, DepositCellsAreDrawnInIndexOrder) {
    const worldgen::IslandLayout l = ground(GroundKind::Sand);
    SplitMix64 rng{l.seed ^ 0x9E3779B97F4A3CD1ull};
    for (int i = 0; i < 900 * 2 + 71 * 2; ++i) rng.next_u64();
    const int nx = static_cast<int>(4 + rng.next_u64() % 3);
    const int ny = static_cast<int>(3 + (rng.next_u64() & 1));
    const int nz = static_cast<int>(4 + rng.next_u64() % 3);
    std::vector<std::uint8_t> cells;
    for (int y = 0; y < ny; ++y)
        for (int z = 0; z < nz; ++z)
            for (int x = 0; x < nx; ++x) {
                const float u = rng.next_unit();
                const float ex = (x + 0.5f - nx / 2.0f) / (0.55f * nx), ey = (y + 0.5f) / ny;
                const float ez = (z + 0.5f - nz / 2.0f) / (0.55f * nz);
                if (!(0.85f + 0.25f * u > std::sqrt(ex * ex + ey * ey + ez * ez))) {
                    cells.push_back(0);
                    continue;
                }
                if (rng.next_unit() < 0.12f) cells.push_back(19);
                else cells.push_back(rng.next_unit() < 0.45f ? 18 : 17);
            }
    const props::RockPlan p = plan(l);
    EXPECT_TRUE(p.boulders.empty());
    ASSERT_EQ(p.deposits.size(), 71u);
    const props::DepositPlant& d = p.deposits.front();
    EXPECT_EQ(d.nx, nx);
    EXPECT_EQ(d.ny, ny);
    EXPECT_EQ(d.nz, nz);
    EXPECT_EQ(d.cells, cells);
    EXPECT_EQ(d.structure_key, 100'000);
    EXPECT_EQ(p.deposits.back().structure_key, 100'070);
    EXPECT_FLOAT_EQ(d.at.y, 10.0f);
    EXPECT_TRUE(std::any_of(d.cells.begin(), d.cells.end(), [](std::uint8_t c) { return c != 0; }));
}

}  // namespace
