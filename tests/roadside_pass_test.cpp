// The dressing pass on small flat fixtures: which roads take part, guardrails, town edges,
// zebras, posts by region, junction and dead-end signs and barriers, and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "props/props.h"
#include "roadside/roadside.h"
#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/queries.h"

namespace {

worldgen::Town town_at(glm::vec2 centre, float radius, std::uint8_t culture, std::string name = "Snorebury") {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

// The pass run once on a layout, its commands applied.
struct Dressed {
    eng::World world;
    eng::CommandQueue queue;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    roadside::Furniture placed;

    explicit Dressed(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites = {}) {
        eng::Commands commands(world, queue);
        placed = roadside::dress_roads(commands, layout, sites, meshes, materials);
        queue.apply(world);
    }
    std::vector<eng::Entity> named(std::string_view name) {
        std::vector<eng::Entity> out;
        for (auto [e, n] : world.query<eng::Entity, const eng::Name&>())
            if (n.text == name) out.push_back(e);
        return out;
    }
    const eng::Mesh& mesh_of(eng::Entity e) { return *meshes.get(world.get<eng::Mesh3d>(e)->mesh); }
    glm::vec3 at(eng::Entity e) { return world.get<eng::Transform>(e)->translation; }
    std::size_t zebra_vertices() { return mesh_of(named("Zebra crossings").at(0)).positions.size(); }
};

// Ground at 1 m, a country road of `length` along +x at height `y` between two small towns.
worldgen::IslandLayout between_towns(float length, float y = 3.5f, std::uint8_t culture = 1, float half_width = 4.0f) {
    worldgen::IslandLayout l = test::flat_layout(16, 16, 1.0f);
    l.towns.push_back(town_at({0, 0}, 10.0f, culture, "Upper Dribble"));
    l.towns.push_back(town_at({length, 0}, 10.0f, culture, "Lower Dribble"));
    worldgen::Road r = test::road({{0, y, 0}, {length, y, 0}}, half_width);
    r.from = 0;
    r.to = 1;
    l.roads.push_back(r);
    l.island_road_count = 1;  // island roads: never taken for bridges
    return l;
}

}  // namespace

TEST(RoadsidePass, NoRoadsGiveOnlyTheEmptyZebraEntityAndZeroCounts) {
    eng::LogCapture log;
    Dressed d(test::flat_layout(16, 16, 1.0f));
    EXPECT_EQ(d.world.entity_count(), 1u);
    ASSERT_EQ(d.named("Zebra crossings").size(), 1u);
    EXPECT_TRUE(d.mesh_of(d.named("Zebra crossings")[0]).positions.empty());
    EXPECT_FALSE(d.world.get<eng::Collider>(d.named("Zebra crossings")[0]));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Power lines: 0 runs, 0 spans"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                             "Road furniture: 0 direction signs, 0 speed limits, 0 guardrails, 0 dead-end barriers, "
                             "0 junction signs, 0 dead-end signs, 0 snow poles, 0 Leitpfosten, 0 chevron boards, "
                             "0 hectometer posts, 0 Amsterdammertjes, 0 Interstate shields and limits"));
}

TEST(RoadsidePass, RoadsOf80MetresTakePartAnd79DoNot) {
    struct Case {
        float length;
        std::uint32_t direction_signs, guardrails;
        bool zebras;
    };
    for (const Case& c : {Case{79.0f, 0, 0, false}, Case{80.0f, 2, 2, true}}) {
        Dressed d(between_towns(c.length));
        EXPECT_EQ(d.placed.direction_signs, c.direction_signs) << c.length;
        EXPECT_EQ(d.placed.guardrails, c.guardrails) << c.length;
        EXPECT_EQ(d.zebra_vertices() > 0, c.zebras) << c.length;
        EXPECT_EQ(d.named("Direction sign").size(), c.direction_signs);
        EXPECT_EQ(d.named("Guardrail").size(), c.guardrails);
    }
}

TEST(RoadsidePass, RingsAreSkippedByTheRoadLoopAndThePosts) {
    for (const bool ring : {true, false}) {
        worldgen::IslandLayout l = test::flat_layout(16, 16, 1.0f);
        const glm::vec3 end = ring ? glm::vec3{6000, 1, 0} : glm::vec3{6000, 1, 10};
        l.roads.push_back(test::road({{6000, 1, 0}, {6200, 1, 0}, {6200, 1, 200}, end}));
        l.roads.push_back(test::road({{0, 4, 0}, {200, 4, 0}, {200, 4, 200}, ring ? glm::vec3{0, 4, 0} : glm::vec3{0, 4, 10}}));
        l.island_road_count = 2;
        Dressed d(l);
        EXPECT_EQ(d.placed.leitpfosten == 0, ring);
        EXPECT_EQ(d.placed.guardrails == 0, ring);
    }
}

TEST(RoadsidePass, GuardrailsNeedTheRoadMoreThan2Point2MetresUp) {
    struct Case {
        float road_y;
        std::uint32_t rails;
    };
    for (const Case& c : {Case{3.2f, 0}, Case{3.21f, 2}}) {
        // Heights read exactly, with no blend to round: the road has a point at every sample, and
        // the ground beside it lies on the grid's own points (rail line 4.3 + 0.7 m out, 3 m beyond).
        worldgen::IslandLayout l = test::flat_layout(620, 530, 1.0f);
        l.island_road_count = 1;
        std::vector<glm::vec3> points;
        for (int k = 0; k <= 50; ++k) points.push_back({4.0f * float(k), c.road_y, 0.0f});
        l.roads.push_back(test::road(points, 4.3f));
        Dressed d(l);
        EXPECT_EQ(d.placed.guardrails, c.rails) << c.road_y;
    }
    // East of 3472 m the north's roads run without rails.
    worldgen::IslandLayout north = test::flat_layout(16, 16, 1.0f);
    north.roads.push_back(test::road({{3472, 4, 0}, {3672, 4, 0}}));
    north.island_road_count = 1;
    EXPECT_EQ(Dressed(north).placed.guardrails, 0u);
}

TEST(RoadsidePass, TownEdgesSignByCulture) {
    struct Case {
        std::uint8_t culture;
        std::size_t town_signs, speed_limits;
    };
    // Two ends each: leaving and arriving slots, and a town sign behind some arriving speed signs.
    for (const Case& c : {Case{3, 4, 0}, Case{8, 4, 0}, Case{0, 2, 4}, Case{5, 2, 4}, Case{1, 2, 4}, Case{7, 2, 4},
                          Case{4, 0, 4}}) {
        Dressed d(between_towns(80.0f, 1.0f, c.culture));
        EXPECT_EQ(d.named("Town sign").size(), c.town_signs) << int(c.culture);
        EXPECT_EQ(d.placed.speed_limits, c.speed_limits) << int(c.culture);
        for (const eng::Entity e : d.named("Town sign")) EXPECT_TRUE(d.world.get<props::Declutter>(e));
    }
    const roadside::EdgeSigns dutch = roadside::edge_signs(3);
    EXPECT_EQ(dutch.leaving, roadside::EdgeSign::CrossedTownSign);
    EXPECT_EQ(dutch.arriving, roadside::EdgeSign::TownSign);
    EXPECT_EQ(roadside::edge_signs(6).leaving, roadside::EdgeSign::Panel50);
    EXPECT_EQ(roadside::edge_signs(6).arriving, roadside::EdgeSign::Panel30);
    EXPECT_EQ(roadside::edge_signs(2).leaving, roadside::EdgeSign::Round80);
    EXPECT_FALSE(roadside::edge_signs(4).town_sign_behind);
}

TEST(RoadsidePass, DirectionSignsShowTheDistanceAndNeedTheirPoint) {
    EXPECT_EQ(roadside::distance_label(60.0f), "0.1 KM");
    EXPECT_EQ(roadside::distance_label(2449.0f), "2.4 KM");
    EXPECT_EQ(roadside::distance_label(0.0f), "0.1 KM");

    // The start town's radius leaves no room for the sign point: that end gets nothing at all.
    worldgen::IslandLayout l = test::flat_layout(16, 16, 1.0f);
    l.towns.push_back(town_at({0, 0}, 180.0f, 0));
    l.towns.push_back(town_at({200, 0}, 10.0f, 0));
    worldgen::Road r = test::road({{0, 1, 0}, {200, 1, 0}});
    r.from = 0, r.to = 1;
    l.roads.push_back(r);
    const std::optional<roadside::TownEdge> none = roadside::find_town_edge(r, l.towns[0], true);
    EXPECT_FALSE(none);
    const std::optional<roadside::TownEdge> edge = roadside::find_town_edge(r, l.towns[1], false);
    ASSERT_TRUE(edge);
    EXPECT_FLOAT_EQ(edge->edge, 176.0f);  // 24 m out: more than 10 + 12
    EXPECT_FLOAT_EQ(edge->sign, 154.0f);  // 46 m out: more than 10 + 34
    Dressed d(l);
    EXPECT_EQ(d.placed.direction_signs, 1u);
    for (const eng::Entity e : d.named("Speed limit")) EXPECT_GT(d.at(e).x, 100.0f);

    // A road end towards no town (a negative marker or an index past the list) is left alone.
    l.roads[0].from = worldgen::no_town;
    l.roads[0].to = 7;
    EXPECT_EQ(Dressed(l).placed.direction_signs, 0u);
}

TEST(RoadsidePass, ARecordedEdgeSpotBlocksLaterOnesEvenWhenItGotNoSign) {
    // Two roads leave one town side by side, 12.2 m apart. A tunnel portal rules out the first
    // road's right slot; the second road's left slot lies 1 m from it.
    for (const bool both : {true, false}) {
        worldgen::IslandLayout l = test::flat_layout(16, 16, 1.0f);
        l.towns.push_back(town_at({0, 6.1f}, 20.0f, 0));
        l.towns.push_back(town_at({400, 6.1f}, 20.0f, 0));
        worldgen::Tunnel t;
        t.start = {32, 1, -9.3f};
        t.end = {32, 1, 990};
        t.half_width = 4.0f;
        l.tunnels.push_back(t);
        for (const float z : {0.0f, 12.2f}) {
            if (!both && z == 0.0f) continue;
            worldgen::Road r = test::road({{0, 1, z}, {400, 1, z}});
            r.from = 0, r.to = 1;
            l.roads.push_back(r);
        }
        Dressed d(l);
        std::size_t near_first_town = 0;
        for (const eng::Entity e : d.named("Speed limit")) near_first_town += d.at(e).x < 100.0f;
        EXPECT_EQ(near_first_town, both ? 1u : 2u) << both;
    }
}

TEST(RoadsidePass, ZebrasStripeNarrowRoadsAndKeepTheirDistance) {
    const std::vector<float> hw3 = roadside::zebra_offsets(3.0f);
    ASSERT_EQ(hw3.size(), 5u);
    const std::vector<float> centres{-2.15f, -1.15f, -0.15f, 0.85f, 1.85f};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(hw3[i] + 0.25f, centres[i], 1e-5f);

    struct Case {
        float half_width;
        bool zebras;
    };
    for (const Case& c : {Case{6.0f, true}, Case{6.01f, false}, Case{3.0f, true}})
        EXPECT_EQ(Dressed(between_towns(80.0f, 1.0f, 1, c.half_width)).zebra_vertices() > 0, c.zebras) << c.half_width;

    // Two zebras of five stripes; a parallel road 10 m off paints none of its own.
    worldgen::IslandLayout l = between_towns(80.0f, 1.0f, 1, 3.0f);
    EXPECT_EQ(Dressed(l).zebra_vertices(), 40u);
    worldgen::Road beside = l.roads[0];
    for (glm::vec3& p : beside.points) p.z = 10.0f;
    l.roads.push_back(beside);
    EXPECT_EQ(Dressed(l).zebra_vertices(), 40u);

    // The stripes face up.
    Dressed one(between_towns(80.0f, 1.0f, 1, 3.0f));
    const eng::Mesh& zebra = one.mesh_of(one.named("Zebra crossings")[0]);
    for (const glm::vec3& n : zebra.normals) EXPECT_GT(n.y, 0.99f);
}

TEST(RoadsidePass, AZebraStaysEightMetresFromTheRoadsEnd) {
    // The town reaches back past the road's start, so 0.45 radius in would be behind it.
    worldgen::IslandLayout l = test::flat_layout(16, 16, 1.0f);
    l.towns.push_back(town_at({-40, 0}, 40.0f, 0));
    l.towns.push_back(town_at({120, 0}, 10.0f, 0));
    worldgen::Road r = test::road({{0, 1, 0}, {120, 1, 0}}, 3.0f);
    r.from = 0, r.to = 1;
    l.roads.push_back(r);
    Dressed d(l);
    float min_x = 1e9f;
    for (const glm::vec3& p : d.mesh_of(d.named("Zebra crossings")[0]).positions) min_x = std::min(min_x, p.x);
    EXPECT_NEAR(min_x, 8.0f - 1.6f, 1e-4f);
}

TEST(RoadsidePosts, RegionsPickThePostAndTheStep) {
    struct Case {
        const char* what;
        glm::vec3 from;
        float length;
        std::uint32_t snow, leit;
    };
    for (const Case& c : {Case{"north at 3471", {3471, 2, 0}, 100, 0, 0}, Case{"north at 3472", {3472, 2, 0}, 100, 4, 0},
                          Case{"woods, 40 m", {6000, 2, 0}, 40, 0, 0}, Case{"woods, 41 m", {6000, 2, 0}, 41, 0, 2},
                          Case{"woods, 141 m", {6000, 2, 0}, 141, 0, 6}}) {
        worldgen::IslandLayout l = test::flat_layout(16, 16, 2.0f);
        l.roads.push_back(test::road({c.from, c.from + glm::vec3{0, 0, c.length}}));
        Dressed d(l);
        EXPECT_EQ(d.placed.snow_poles, c.snow) << c.what;
        EXPECT_EQ(d.placed.leitpfosten, c.leit) << c.what;
        for (const char* name : {"Snow pole", "Leitpfosten"})
            for (const eng::Entity e : d.named(name)) {
                EXPECT_TRUE(d.world.get<props::Declutter>(e)) << name;
                EXPECT_FLOAT_EQ(d.world.get<common::Breakable>(e)->break_speed, 1.0f) << name;
                EXPECT_FLOAT_EQ(d.world.get<common::Breakable>(e)->carry_through, 0.97f) << name;
            }
    }
}

TEST(RoadsidePosts, ChevronsStandOutsideSharpBendsOnly) {
    struct Case {
        float degrees;
        bool boards;
    };
    for (const Case& c : {Case{40.0f, false}, Case{45.0f, true}, Case{90.0f, true}}) {
        // Turning from +x toward +z: a right-hand bend for the traffic along the road.
        const float a = glm::radians(c.degrees);
        worldgen::IslandLayout l = test::flat_layout(16, 16, 2.0f);
        const glm::vec3 corner{100, 2, 0};
        l.roads.push_back(test::road({{0, 2, 0}, corner, corner + 100.0f * glm::vec3{std::cos(a), 0, std::sin(a)}}));
        Dressed d(l);
        EXPECT_EQ(d.placed.chevron_boards > 0, c.boards) << c.degrees;
        const std::vector<glm::vec3> pointing_right = roadside::chevron_board_mesh(false).positions;
        for (const eng::Entity e : d.named("Chevron board")) {
            const glm::vec3 p = d.at(e);
            const worldgen::RoadDistance near = worldgen::road_nearest(l.roads[0], p.x, p.z);
            const worldgen::RoadPoint at = worldgen::road_point_at(l.roads[0], near.s);
            const glm::vec2 right{-at.direction.z, at.direction.x};
            EXPECT_LT(glm::dot(glm::vec2{p.x - at.point.x, p.z - at.point.z}, right), 0.0f) << "on the left";
            EXPECT_EQ(d.mesh_of(e).positions, pointing_right);
        }
    }
}

TEST(RoadsideJunctions, StreetEndsGetBarriersUnlessSomethingMeetsThem) {
    struct Case {
        const char* what;
        float half_width;
        bool round_place, road_at_end;
        std::uint32_t barriers;
    };
    for (const Case& c : {Case{"both ends free", 3.0f, false, false, 2}, Case{"a round place at the end", 3.0f, true, false, 1},
                          Case{"a road at the end", 3.0f, false, true, 1}, Case{"too narrow", 0.25f, false, false, 0}}) {
        worldgen::IslandLayout l = test::flat_layout(16, 16, 2.0f);
        l.roads.push_back(test::road({{0, 2, 0}, {100, 2, 0}}, c.half_width, true));
        if (c.round_place) l.round_places.push_back({0, 1, {106, 2, 0}, {1, 0, 0}, 6.0f});
        if (c.road_at_end) l.roads.push_back(test::road({{100, 2, 0}, {100, 2, 100}}));
        Dressed d(l);
        EXPECT_EQ(d.placed.dead_end_barriers, c.barriers) << c.what;
        EXPECT_EQ(d.named("Road closed").size(), c.barriers) << c.what;
    }
    worldgen::IslandLayout l = test::flat_layout(16, 16, 2.0f);
    l.roads.push_back(test::road({{0, 2, 0}, {100, 2, 0}}, 3.0f, true));
    Dressed d(l);
    ASSERT_EQ(d.named("Road closed").size(), 2u);
    const eng::Entity first = d.named("Road closed")[0];
    EXPECT_LT(glm::length(d.at(first) - glm::vec3{0.6f, 2.03f, 0}), 1e-5f);
    const glm::vec3 face = d.world.get<eng::Transform>(first)->rotation * glm::vec3{0, 0, 1};
    EXPECT_LT(glm::length(face - glm::vec3{1, 0, 0}), 1e-5f) << "toward the arriving traffic";
}

TEST(RoadsideJunctions, CrossingsGetOneSignMeshPerCultureAndSpotsAreShared) {
    // Each town has a street crossed by a country road; dead ends lie far from the crossings.
    auto layout = [](bool duplicate) {
        worldgen::IslandLayout l = test::flat_layout(16, 16, 2.0f);
        l.towns.push_back(town_at({100, 0}, 150.0f, 1));
        l.towns.push_back(town_at({100, 600}, 150.0f, 7));
        for (const float z : {0.0f, 600.0f}) {
            worldgen::Road street = test::road({{0, 2, z}, {200, 2, z}}, 3.0f, true);
            street.from = street.to = z == 0.0f ? 0 : 1;
            l.roads.push_back(street);
            if (duplicate && z == 0.0f) l.roads.push_back(street);
            l.roads.push_back(test::road({{100, 2, z - 100}, {100, 2, z + 100}}, 3.0f));
        }
        return l;
    };
    eng::LogCapture log;
    eng::set_log_debug(true);
    Dressed d(layout(false));
    eng::set_log_debug(false);
    EXPECT_TRUE(log.contains(eng::LogLevel::Debug, "[roads] dead-end sign at "));
    const std::vector<eng::Entity> signs = d.named("Junction sign");
    ASSERT_EQ(signs.size(), 4u);
    std::vector<eng::Handle<eng::Mesh>> handles;
    for (const eng::Entity e : signs) {
        const auto& h = d.world.get<eng::Mesh3d>(e)->mesh;
        if (std::find(handles.begin(), handles.end(), h) == handles.end()) handles.push_back(h);
    }
    EXPECT_EQ(handles.size(), 2u) << "one mesh per culture";
    EXPECT_EQ(d.placed.dead_end_signs, 4u);
    for (const eng::Entity e : d.named("Dead end sign"))
        EXPECT_EQ(d.mesh_of(e).positions.size(), roadside::dead_end_sign_mesh(false).positions.size());

    // The same street twice: its spots are claimed by the first.
    EXPECT_EQ(Dressed(layout(true)).placed.junction_signs, 4u);
}
