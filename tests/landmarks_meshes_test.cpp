// Landmark meshes and their cache, the gondola, the room test with its road grid, and the
// foghorn's timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "landmarks/landmarks.h"
#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/queries.h"

namespace {

using landmarks::LandmarkKind;

glm::vec3 lowest(const eng::Mesh& m) {
    glm::vec3 lo(std::numeric_limits<float>::max());
    for (const glm::vec3& p : m.positions) lo = glm::min(lo, p);
    return lo;
}
glm::vec3 highest(const eng::Mesh& m) {
    glm::vec3 hi(-std::numeric_limits<float>::max());
    for (const glm::vec3& p : m.positions) hi = glm::max(hi, p);
    return hi;
}

}  // namespace

TEST(LandmarksMeshes, EachKindBuildsItsSetOnceAndSharesItAfter) {
    eng::Assets<eng::Mesh> meshes;
    landmarks::MeshSetCache cache;
    struct Case { std::uint8_t kind; std::size_t count; };
    for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{2, 2}, Case{3, 10}, Case{7, 1}, Case{8, 3}, Case{4, 0}, Case{5, 0},
                          Case{6, 0}}) {
        const std::size_t before = meshes.len();
        const landmarks::MeshHandles first = landmarks::build_landmark_meshes(cache, c.kind, meshes);
        EXPECT_EQ(first.size(), c.count) << int(c.kind);
        EXPECT_EQ(meshes.len() - before, c.count) << int(c.kind);
        const landmarks::MeshHandles again = landmarks::build_landmark_meshes(cache, c.kind, meshes);
        EXPECT_EQ(meshes.len() - before, c.count) << "asked twice, built once: " << int(c.kind);
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].id(), first[i].id());
        for (const auto& h : first) EXPECT_FALSE(meshes.get(h)->positions.empty()) << int(c.kind);
    }
    EXPECT_EQ(cache.rows.size(), 9u) << "empty kinds keep a row too";
}

TEST(LandmarksMeshes, TheBeamShinesBothWaysDippingAlikeIntoBlack) {
    eng::Assets<eng::Mesh> meshes;
    landmarks::MeshSetCache cache;
    const eng::Mesh& beam = *meshes.get(landmarks::build_landmark_meshes(cache, 0, meshes)[2]);
    const glm::vec3 lo = lowest(beam), hi = highest(beam);
    EXPECT_NEAR(hi.x, -lo.x, 1e-3f) << "the two cones mirror each other";
    EXPECT_GT(hi.x, 59.0f);
    for (std::size_t i = 0; i < beam.positions.size(); ++i) {
        const glm::vec3 p = beam.positions[i];
        if (std::fabs(p.x) > 59.0f) {
            EXPECT_EQ(glm::vec3(beam.colors[i]), glm::vec3(0.0f)) << "the far tips are black";
            // 60 m out the axis has dropped 60 tan(1.89 degrees), about 1.98 m.
            EXPECT_NEAR(p.y, -1.98f, 3.3f);
        }
    }
    // The far rim's middle height, on either side.
    float lo_pos = 1e9f, hi_pos = -1e9f, lo_neg = 1e9f, hi_neg = -1e9f;
    for (const glm::vec3& p : beam.positions) {
        if (p.x > 59.0f) lo_pos = std::min(lo_pos, p.y), hi_pos = std::max(hi_pos, p.y);
        if (p.x < -59.0f) lo_neg = std::min(lo_neg, p.y), hi_neg = std::max(hi_neg, p.y);
    }
    ASSERT_LT(lo_pos, hi_pos);
    EXPECT_NEAR((lo_pos + hi_pos) / 2.0f, (lo_neg + hi_neg) / 2.0f, 1e-3f);
    EXPECT_NEAR((lo_pos + hi_pos) / 2.0f, -60.0f * std::tan(0.032994f), 0.01f);
}

TEST(LandmarksMeshes, AGondolaHangsInItsBoxAndRepeatsForOneColour) {
    const glm::vec4 pink{1.0f, 0.2f, 0.5f, 1.0f};
    std::vector<eng::Mesh> out;
    landmarks::gondola_meshes(out, {});
    EXPECT_TRUE(out.empty());
    landmarks::gondola_meshes(out, {pink, pink, glm::vec4(0.2f, 0.8f, 1.0f, 1.0f)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].positions, out[1].positions);
    EXPECT_EQ(out[0].colors, out[1].colors);
    const glm::vec3 lo = lowest(out[0]), hi = highest(out[0]);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(lo[a], glm::vec3(-1.0f, -2.57f, -1.15f)[a], 1e-4f) << a;
        EXPECT_NEAR(hi[a], glm::vec3(1.0f, -0.06f, 1.15f)[a], 1e-4f) << a;
    }
}

TEST(LandmarksSites, TheRoadGridAnswersAsTheFullScanDoes) {
    worldgen::IslandLayout l = test::flat_layout(8, 8, 0.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-400.0f, 400.0f);
    for (int r = 0; r < 12; ++r) {
        std::vector<glm::vec3> points;
        for (int k = 0; k < 1 + r % 5; ++k) points.push_back({coord(rng), 0.0f, coord(rng)});
        if (r == 3) points.push_back(points.back());  // a zero-length segment
        l.roads.push_back(test::road(points, 2.0f + static_cast<float>(r % 4)));
    }
    l.round_places.push_back(worldgen::RoundPlace{0, 0, {10.0f, 0.0f, 20.0f}, {1, 0, 0}, 9.0f});
    const landmarks::RoadGrid grid(l, 10.0f);
    int near = 0;
    for (int i = 0; i < 4000; ++i) {
        const float x = coord(rng), z = coord(rng);
        for (const float m : {0.0f, 0.4f, 1.3f, 8.0f, 10.0f, 14.0f}) {
            const bool want = worldgen::near_road(l, x, z, m);
            ASSERT_EQ(grid.near_road(x, z, m), want) << x << ", " << z << " margin " << m;
            near += want;
        }
    }
    EXPECT_GT(near, 100);
}

TEST(LandmarksSites, TheRoomTestsBoundsAreStrict) {
    // Flat at 5 m, the runway out of the way; one cell at the origin and one 4 m east of
    // (200, 0) take the case's heights.
    worldgen::IslandLayout flat = test::flat_layout(worldgen::island_cells, worldgen::island_cells, 5.0f);
    flat.runway.centre = {-900.0f, -900.0f};
    struct Case { const char* what; float centre_h, ring_h; float x, z; bool clear; };
    for (const Case& c : {Case{"level ground", 5.0f, 5.0f, 0.0f, 0.0f, true},
                          Case{"centre at 1.0, ring high", 1.0f, 5.0f, 0.0f, 0.0f, false},
                          Case{"centre just above 1.0", 1.01f, 5.0f, 0.0f, 0.0f, true},
                          Case{"a ring point at 0.8", 5.0f, 0.8f, 200.0f, 0.0f, false},
                          Case{"a ring point just above", 5.0f, 0.81f, 200.0f, 0.0f, true},
                          Case{"4 m inside the west edge", 5.0f, 5.0f, -1020.0f, 0.0f, false},
                          Case{"just inside that", 5.0f, 5.0f, -1019.9f, 0.0f, true},
                          Case{"4 m inside the east edge", 5.0f, 5.0f, 1020.0f, 0.0f, false},
                          Case{"4 m inside the north edge", 5.0f, 5.0f, 0.0f, 1020.0f, false},
                          Case{"just inside the south one", 5.0f, 5.0f, 0.0f, -1019.9f, true}}) {
        worldgen::IslandLayout l = flat;
        auto set = [&](float x, float z, float h) {
            l.heights[worldgen::nearest_cell(z, l.grid_rows) * l.grid_width + worldgen::nearest_cell(x, l.grid_width)] = h;
        };
        set(0.0f, 0.0f, c.centre_h);
        set(204.0f, 0.0f, c.ring_h);
        const landmarks::RoadGrid roads(l, 10.0f);
        EXPECT_EQ(landmarks::site_is_clear(l, roads, {}, {}, c.x, c.z, 4.0f, 10.0f, 2.0f), c.clear) << c.what;
    }
}

TEST(LandmarksSites, RoadsTownsItemsAndPointsTakeTheirRoom) {
    worldgen::IslandLayout l = test::flat_layout(worldgen::island_cells, worldgen::island_cells, 5.0f);
    l.runway.centre = {-900.0f, -900.0f};
    l.roads.push_back(test::road({{-50.0f, 5.0f, 30.0f}, {50.0f, 5.0f, 30.0f}}, 4.0f));
    worldgen::Town t;
    t.centre = {300.0f, 0.0f};
    t.radius = 50.0f;
    l.towns.push_back(t);
    const landmarks::RoadGrid roads(l, 10.0f);
    const std::vector<glm::vec2> points{{-300.0f, 0.0f}};
    const std::vector<landmarks::PlacedItem> placed{{{0.0f, -300.0f}, 5.0f}};
    struct Case { const char* what; float x, z; bool clear; };
    for (const Case& c : {Case{"open ground", 0.0f, 0.0f, true}, Case{"by the road", 0.0f, 25.0f, false},
                          Case{"in the town's reach", 300.0f - 57.9f, 0.0f, false},
                          Case{"past it", 300.0f - 58.1f, 0.0f, true}, Case{"by a placed item", 0.0f, -285.0f, false},
                          Case{"by a point", -294.0f, 0.0f, false}, Case{"clear of the point", -293.9f, 0.0f, true}})
        EXPECT_EQ(landmarks::site_is_clear(l, roads, points, placed, c.x, c.z, 4.0f, 2.0f, 2.0f), c.clear) << c.what;
}

TEST(LandmarksFoghorn, FogSoundsTheFirstLighthouseEveryElevenSeconds) {
    landmarks::LandmarkSites sites;
    sites.sites.push_back({{}, {50.0f, 0.0f, 0.0f}, 0.0f, 0.0f, LandmarkKind::Turbine});
    sites.sites.push_back({{}, {10.0f, 2.0f, 3.0f}, 0.0f, 0.0f, LandmarkKind::Lighthouse});
    sites.sites.push_back({{}, {90.0f, 0.0f, 0.0f}, 0.0f, 0.0f, LandmarkKind::Lighthouse});
    float timer = 0.0f;
    const auto first = landmarks::foghorn_step(timer, 0.1f, 0.4f, sites);
    ASSERT_TRUE(first) << "0.4 is fog, and no clear frame came before";
    EXPECT_EQ(*first, glm::vec3(10.0f, 20.0f, 3.0f));
    EXPECT_EQ(timer, 11.0f);

    // A clear frame winds the wait back to 3 s.
    EXPECT_FALSE(landmarks::foghorn_step(timer, 0.5f, 0.39f, sites));
    int frames = 0;
    while (!landmarks::foghorn_step(timer, 0.25f, 0.9f, sites)) ++frames;
    EXPECT_EQ(frames, 11) << "the twelfth quarter second after the fog returns";

    landmarks::LandmarkSites none;
    none.sites.push_back({{}, {50.0f, 0.0f, 0.0f}, 0.0f, 0.0f, LandmarkKind::Windmill});
    timer = 0.0f;
    EXPECT_FALSE(landmarks::foghorn_step(timer, 0.1f, 1.0f, none));
    EXPECT_EQ(timer, 11.0f) << "no lighthouse, and still the timer restarts";
}
