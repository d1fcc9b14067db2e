// The regional furniture of the dressing pass: hectometer posts round the Dutch village,
// Interstate shields and limits near the ends of wide roads, and the Amsterdammertjes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/render.h"
#include "engine/transform.h"
#include "roadside/roadside.h"
#include "support/layout.h"
#include "support/roads.h"

namespace {

worldgen::Town regional_town(glm::vec2 centre, float radius, std::uint8_t culture, std::string name) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

struct DressedRegion {
    eng::World world;
    eng::CommandQueue queue;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    roadside::Furniture placed;

    explicit DressedRegion(const worldgen::IslandLayout& layout) {
        eng::Commands commands(world, queue);
        placed = roadside::dress_roads(commands, layout, {}, meshes, materials);
        queue.apply(world);
    }
    std::vector<glm::vec3> named(std::string_view name) {
        std::vector<glm::vec3> out;
        for (auto [n, t] : world.query<const eng::Name&, const eng::Transform&>())
            if (n.text == name) out.push_back(t.translation);
        return out;
    }
};

// A country road along +x from a village at the origin to a town at `length`, both small.
worldgen::IslandLayout country_road(float length, float half_width, std::uint8_t culture = 3) {
    worldgen::IslandLayout l = test::flat_layout(16, 16, 1.0f);
    l.towns.push_back(regional_town({0, 0}, 20.0f, culture, "Klompendam"));
    l.towns.push_back(regional_town({length, 0}, 20.0f, 0, "Snorebury"));
    worldgen::Road r = test::road({{0, 1.0f, 0}, {length, 1.0f, 0}}, half_width);
    r.from = 0;
    r.to = 1;
    l.roads.push_back(r);
    l.island_road_count = 1;
    return l;
}

}  // namespace

TEST(RoadsideRegional, HectometerReadingsRestartPerRoadWithADecimalComma) {
    struct Case {
        std::size_t road;
        std::int64_t metres;
        std::string_view text;
    };
    for (const Case& c : {Case{4, 300, "14,1"}, Case{8, 0, "24,6"}, Case{9, 0, "3,0"}, Case{18, 0, "3,0"},
                          Case{0, 1000, "4,0"}})
        EXPECT_EQ(roadside::hectometer_reading(c.road, c.metres), c.text) << c.road << " " << c.metres;
}

TEST(RoadsideRegional, SixMetresHalfWidthIsTheLastForPostsAndTheFirstBelowShields) {
    struct Case {
        float half_width;
        bool posts, shields;
    };
    for (const Case& c : {Case{6.0f, true, false}, Case{6.01f, false, true}}) {
        const DressedRegion d(country_road(1000.0f, c.half_width));
        EXPECT_EQ(d.placed.hectometer_posts > 0, c.posts) << c.half_width;
        EXPECT_EQ(d.placed.interstate > 0, c.shields) << c.half_width;
    }
    // Posts every 100 m up to 700 m past the village's edge, on the right of traffic.
    DressedRegion d(country_road(1000.0f, 6.0f));
    EXPECT_EQ(d.placed.hectometer_posts, 7u);
    for (const glm::vec3 p : d.named("Hectometer post")) EXPECT_NEAR(p.z, 7.5f, 1e-4f);
}

TEST(RoadsideRegional, PostsStandOnlyBetweenTheVillageEdgeAndSevenHundredMetresOut) {
    // A village of radius 150: 100 lies inside, 900 is beyond its edge + 700.
    worldgen::IslandLayout l = country_road(1200.0f, 4.0f);
    l.towns[0].radius = 150.0f;
    DressedRegion d(l);
    std::vector<float> xs;
    for (const glm::vec3 p : d.named("Hectometer post")) xs.push_back(p.x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{200, 300, 400, 500, 600, 700, 800}));
}

TEST(RoadsideRegional, WideRoadsOfTwoHundredMetresGetAShieldAndALimitAtEachEnd) {
    for (const auto& [length, count] : {std::pair{199.0f, 0u}, std::pair{200.0f, 4u}}) {
        DressedRegion d(country_road(length, 7.0f, 0));
        EXPECT_EQ(d.placed.interstate, count) << length;
        EXPECT_EQ(d.named("Interstate shield").size(), count / 2) << length;
    }
}

TEST(RoadsideRegional, BollardsStandInGroupsAlongTheVillagePavements) {
    std::vector<std::uint64_t> kept;
    for (std::uint64_t k = 1; k <= 20; ++k)
        if (roadside::bollard_sample_kept(k)) kept.push_back(k);
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{1, 2, 3, 7, 8, 9, 10, 14, 15, 16, 17}));

    // One central street of 37 m: 20 samples a side, eleven bollards on each.
    worldgen::IslandLayout l = test::flat_layout(16, 16, 0.0f);
    l.towns.push_back(regional_town({0, 0}, 100.0f, 3, "Klompendam"));
    worldgen::Road street = test::road({{-18.5f, 0, 0}, {18.5f, 0, 0}}, 4.0f, true);
    street.from = 0;
    l.roads.push_back(street);
    DressedRegion d(l);
    EXPECT_EQ(d.placed.amsterdammertjes, 22u);
    for (const glm::vec3 p : d.named("Amsterdammertje")) EXPECT_NEAR(std::fabs(p.z), 4.35f, 1e-4f);
}

TEST(RoadsideRegional, AnyPointWithinVisitsEveryStepthPoint) {
    const std::vector<glm::vec3> points = {{100, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {100, 0, 0},
                                           {5, 0, 0},   {6, 0, 0}, {7, 0, 0}, {8, 9, 0}};
    struct Case {
        glm::vec2 centre;
        bool near;
    };
    // Point 0, 4 and 8 are looked at; 8 is near in the ground plane whatever its height.
    for (const Case& c : {Case{{100, 0}, true}, Case{{8, 0}, true}, Case{{2, 0}, false}, Case{{6, 0}, false}})
        EXPECT_EQ(roadside::any_point_within(points, 4, c.centre, 0.5f), c.near) << c.centre.x;
    EXPECT_FALSE(roadside::any_point_within({}, 4, {0, 0}, 10.0f));
}
