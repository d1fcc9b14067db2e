// The woods' terrain on narrow grids: the campsite record, the valley plan,
// the hand-written noise sums, the seam and the threaded fill.
#include "worldgen/woods.h"

#include "noise/noise.h"
#include "support/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using worldgen::GroundKind;
using worldgen::IslandLayout;

namespace {

worldgen::Town lagom_at(glm::vec2 centre, float angle) {
    worldgen::Town t;
    t.name = "Lagom";
    t.centre = centre;
    t.radius = 100.0f;
    t.base_height = 50.0f;
    t.angle = angle;
    return t;
}

}  // namespace

TEST(WoodsTerrain, ANarrowGridOnlyClearsTheCampsite) {
    woods::CAMPSITE.replace(woods::Campsite{{6000.0f, 0.0f}, 0.0f});
    IslandLayout l = test::seeded_flat_layout(3073, 6, 30.0f);
    const std::vector<float> heights = l.heights;
    const std::vector<GroundKind> kinds = l.ground_kinds;
    woods::generate_woods_terrain(l);
    woods::lay_out_woods(l);
    EXPECT_FALSE(woods::CAMPSITE.copy());
    EXPECT_FALSE(l.woods_area);
    EXPECT_EQ(l.heights, heights);
    EXPECT_EQ(l.ground_kinds, kinds);
}

TEST(WoodsTerrain, WithoutLagomTheValleyStartsAtTheMiddle) {
    IslandLayout l = test::seeded_flat_layout(3300, 8, 30.0f);
    // A Lagom outside the north does not count.
    l.towns.push_back(lagom_at({2900.0f, 0.0f}, 0.0f));
    EXPECT_FALSE(woods::find_woods_tunnel(l));
    woods::generate_woods_terrain(l);
    ASSERT_TRUE(l.woods_area);
    EXPECT_EQ(l.woods_area->centre.x, 6590.0f);
    EXPECT_EQ(l.woods_area->radii, (glm::vec2{440.0f, 520.0f}));
    EXPECT_FLOAT_EQ(l.woods_area->level, 79.94f);
    const woods::WoodsValley v = woods::plan_woods_valley(1337, std::nullopt);
    EXPECT_EQ(v.centreline.front(), (glm::vec2{5520.0f, 0.0f}));
    EXPECT_EQ(v.centreline.back(), (glm::vec2{6590.0f, l.woods_area->centre.y}));
    EXPECT_FLOAT_EQ(v.floor_end, 60.0f);
    EXPECT_EQ(v.noise_seed, static_cast<std::uint32_t>(1337u ^ 0xA070F1u));
    // zc lies within 60 m of the middle with no portal to pull it.
    EXPECT_LE(std::fabs(v.ellipse.centre.y), 60.0f);
    // Samples some 10 m apart (the spline runs unevenly), the valley running on toward +x.
    for (std::size_t i = 0; i + 1 < v.centreline.size(); ++i) {
        EXPECT_LE(glm::length(v.centreline[i + 1] - v.centreline[i]), 20.0f) << i;
        EXPECT_GT(v.centreline[i + 1].x, v.centreline[i].x) << i;
        EXPECT_LE(std::fabs(v.centreline[i].y), 720.0f);
    }
}

TEST(WoodsTerrain, TheTunnelRisesOnLagomsEasternAxis) {
    // Level at 50 m with a 30 m step at x = 4500.
    IslandLayout l = test::grid_layout(4097, 1025, [](std::size_t c, std::size_t) {
        return worldgen::cell_centre(c) >= 4500.0f ? 80.0f : 50.0f;
    });
    // Turned a quarter: the axis (-sin, cos) = (-1, 0) points west, (sin, -cos) east.
    for (const float angle : {0.0f, 1.5707964f, 3.1415927f}) {
        l.towns = {lagom_at({4300.0f, 40.0f}, angle)};
        const std::optional<woods::WoodsTunnel> t = woods::find_woods_tunnel(l);
        ASSERT_TRUE(t) << angle;
        EXPECT_NEAR(t->north_portal.x, 4502.0f, 0.01f) << angle;
        EXPECT_NEAR(t->north_portal.z, 40.0f, 0.01f) << angle;
        EXPECT_EQ(t->north_portal.y, 51.5f);
        EXPECT_EQ(t->woods_portal.x, woods::portal_x);
        EXPECT_EQ(t->woods_portal.y, 59.5f);
        EXPECT_EQ(t->woods_portal.z, t->north_portal.z);
    }
    // A rise of only 14 m is not enough, nor one 700 m out.
    IslandLayout low = test::grid_layout(4097, 1025, [](std::size_t c, std::size_t) {
        return worldgen::cell_centre(c) >= 4500.0f ? 64.0f : 50.0f;
    });
    low.towns = {lagom_at({4300.0f, 40.0f}, 0.0f)};
    EXPECT_FALSE(woods::find_woods_tunnel(low));
    l.towns = {lagom_at({3790.0f, 40.0f}, 0.0f)};
    EXPECT_FALSE(woods::find_woods_tunnel(l));
}

TEST(WoodsTerrain, TheNoiseSumsMatchTheFractalWhereTheyCoincide) {
    const std::uint32_t s = 0x1234567u;
    for (const glm::vec2 p : {glm::vec2{5200.0f, -300.0f}, glm::vec2{6100.5f, 77.25f}, glm::vec2{7000.0f, 900.0f}}) {
        const woods::WoodsNoise n = woods::woods_noise(s, p.x, p.y);
        const auto fb = [&](float f, std::uint32_t oct, float lac, std::uint32_t off) {
            return fbm2(f * p.x, f * p.y, oct, lac, 0.5f, s + off);
        };
        EXPECT_NEAR(n.a / 1.5f, fb(0.011f, 2, 2.0f, 5), 2e-3f);
        EXPECT_NEAR(n.b / 1.5f, fb(0.006f, 2, 2.0f, 10), 2e-3f);
        EXPECT_NEAR(n.c / 1.9375f, fb(0.0024f, 5, 2.05f, 3), 2e-3f);
        EXPECT_NEAR(n.e / 1.5f, fb(0.015f, 2, 2.0f, 7), 2e-3f);
        EXPECT_NEAR(n.f / 1.75f, fb(0.0045f, 3, 2.0f, 6), 2e-3f);
        EXPECT_NEAR(n.g / 1.5f, fb(0.04f, 2, 2.0f, 9), 2e-3f);
        EXPECT_NEAR(n.h / 1.75f, fb(0.013f, 3, 2.1f, 8), 2e-3f);
        // D's offset of 7 is scaled with each octave, as the fractal's input is.
        EXPECT_NEAR(n.d / 1.75f, fbm2(0.0062f * p.x + 7.0f, 0.0062f * p.y, 3, 2.1f, 0.5f, s + 4), 2e-3f);
    }
}

TEST(WoodsTerrain, SeamBlendsOverTheFirst260Metres) {
    IslandLayout a = test::seeded_flat_layout(3300, 10, 20.0f);
    IslandLayout b = test::seeded_flat_layout(3300, 10, 60.0f);
    woods::generate_woods_terrain(a);
    woods::generate_woods_terrain(b);
    for (std::size_t r = 0; r < 10; ++r) {
        const auto at = [r](const IslandLayout& l, std::size_t c) { return l.heights[r * l.grid_width + c]; };
        EXPECT_EQ(at(a, 3072), 20.0f);
        EXPECT_NEAR(1.0f - (at(b, 3073) - at(a, 3073)) / 40.0f, 0.000177f, 0.00002f) << r;
        EXPECT_NE(at(a, 3201), at(b, 3201));
        for (const std::size_t c : {3202u, 3250u, 3299u}) EXPECT_FLOAT_EQ(at(a, c), at(b, c)) << c;
        for (std::size_t c = 3073; c < 3300; ++c) {
            const GroundKind k = a.ground_kinds[r * 3300 + c];
            ASSERT_TRUE(k == GroundKind::Grass || k == GroundKind::Rock || k == GroundKind::Dirt) << c;
        }
    }
}

TEST(WoodsTerrain, EveryChunkingFillsTheSameRows) {
    IslandLayout base = test::seeded_flat_layout(4097, 33, 25.0f);
    woods::generate_woods_terrain(base, worldgen::GenOptions{1});
    for (const std::size_t rows : {3u, 8u, 32u, 0u}) {
        IslandLayout l = test::seeded_flat_layout(4097, 33, 25.0f);
        woods::generate_woods_terrain(l, worldgen::GenOptions{rows});
        EXPECT_EQ(l.heights, base.heights) << rows;
        EXPECT_EQ(l.ground_kinds, base.ground_kinds) << rows;
    }
}

// The fill sweeps each row with its noise rows and a nearest-segment search that
// skips far segments; every cell must still be the height the point query gives.
TEST(WoodsTerrain, TheRowFillIsThePointHeightBitForBit) {
    for (const float portal_z : {-200.0f, 610.0f}) {
        const woods::WoodsValley v = woods::plan_woods_valley(4242, glm::vec3{5520.0f, 75.0f, portal_z});
        std::vector<float> seam(worldgen::island_cells);
        for (std::size_t r = 0; r < seam.size(); ++r) seam[r] = 30.0f + 0.01f * static_cast<float>(r);
        const woods::WoodsFill fill{&v, seam, worldgen::world_columns};
        std::vector<float> grid(worldgen::world_columns * worldgen::island_cells, -1.0f);
        // Rows across the whole valley: the tunnel mouth, the centreline, the rims.
        for (const std::size_t r : {0u, 1u, 200u, 311u, 412u, 512u, 613u, 700u, 805u, 930u, 1024u}) {
            woods::fill_woods_rows(grid, r, 1, fill);
            const float z = worldgen::cell_centre(r);
            for (std::size_t c = woods::first_column; c < worldgen::world_columns; ++c) {
                const float x = worldgen::cell_centre(c);
                ASSERT_EQ(grid[r * worldgen::world_columns + c], woods::woods_height_at(v, x, z, seam[r]))
                    << x << " " << z;
            }
        }
    }
}

TEST(WoodsTerrain, TheFloorSinksAlongTheValleyAndTheRimsRise) {
    const woods::WoodsValley v = woods::plan_woods_valley(1337, glm::vec3{5520.0f, 90.0f, -200.0f});
    EXPECT_EQ(v.centreline.front(), (glm::vec2{5520.0f, -200.0f}));
    // Deep in the basin the ground lies near the woods' floor, 20 m under the portal.
    const float basin = woods::woods_height_at(v, 6590.0f, v.ellipse.centre.y, 0.0f);
    EXPECT_LE(basin, v.floor_end + 2.0f);
    EXPECT_GE(basin, v.floor_end - 20.0f);
    // At the tunnel mouth the floor is the portal's, give or take the valley's noise.
    EXPECT_NEAR(woods::woods_height_at(v, 5530.0f, -200.0f, 0.0f), v.floor_start, 2.0f);
    // The rim walls stand over the shape beside them.
    EXPECT_GT(woods::woods_height_at(v, 7160.0f, 0.0f, 0.0f), woods::woods_height_at(v, 6990.0f, 0.0f, 0.0f) + 40.0f);
    EXPECT_GT(woods::woods_height_at(v, 6590.0f, 1020.0f, 0.0f), woods::woods_height_at(v, 6590.0f, 820.0f, 0.0f));
}

TEST(WoodsTerrain, TheSearchHintNeverChangesTheNearestSegment) {
    const woods::WoodsValley v = woods::plan_woods_valley(99, glm::vec3{5520.0f, 70.0f, 300.0f});
    const std::size_t last = v.centreline.size() - 2;
    // Every segment in order, the first of the nearest kept.
    const auto scan = [&](glm::vec2 p) {
        float best = std::numeric_limits<float>::max();
        float along = 0.0f;
        for (std::size_t i = 0; i + 1 < v.centreline.size(); ++i) {
            const glm::vec2 a = v.centreline[i];
            const glm::vec2 ab = v.centreline[i + 1] - a;
            const float l2 = ab.x * ab.x + ab.y * ab.y;
            const float t = l2 < 1e-6f ? 0.0f : std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / l2, 0.0f, 1.0f);
            const float d = glm::length(p - (a + t * ab));
            if (d < best) {
                best = d;
                along = (static_cast<float>(i) + t) / static_cast<float>(last + 1);
            }
        }
        return along;
    };
    for (float x = 5122.0f; x < 7168.0f; x += 97.0f)
        for (float z = -1020.0f; z < 1024.0f; z += 131.0f) {
            const woods::ValleyFit plain = woods::valley_fit(v, {x, z});
            ASSERT_EQ(plain.along, scan({x, z})) << x << " " << z;
            for (const std::size_t start : {std::size_t{0}, last / 2, last, last + 40}) {
                std::size_t hint = start;
                const woods::ValleyFit fit = woods::valley_fit(v, {x, z}, hint);
                ASSERT_EQ(fit.distance, plain.distance) << x << " " << z << " " << start;
                ASSERT_EQ(fit.along, plain.along) << x << " " << z << " " << start;
            }
        }
    // On a centreline vertex, whichever of its two segments answers, the fraction is the vertex's.
    std::size_t hint = 20;
    const woods::ValleyFit on = woods::valley_fit(v, v.centreline[20], hint);
    EXPECT_LT(on.distance, 1e-3f);
    EXPECT_NEAR(on.along, 20.0f / static_cast<float>(last + 1), 1e-5f);
}
