// The encounters' shared helpers: the marker and cat assets, reach, roads to stop on, ride
// destinations, the errand list and the clamp along a road.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "encounters/encounters.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "support/roads.h"
#include "tasks/tasks.h"

namespace {

using eng::Entity;

TEST(Encounters, AssetsAreBuiltOnTheFirstRequestOnly) {
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    std::optional<encounters::EncounterAssets> cache;
    const encounters::EncounterAssets first = encounters::encounter_assets(cache, meshes, materials);
    ASSERT_TRUE(cache);
    const encounters::EncounterAssets again = encounters::encounter_assets(cache, meshes, materials);
    EXPECT_EQ(again.marker_mesh.id(), first.marker_mesh.id());
    EXPECT_EQ(again.cat_mesh.id(), first.cat_mesh.id());
    EXPECT_EQ(again.marker_material.id(), first.marker_material.id());
    EXPECT_EQ(again.cat_material.id(), first.cat_material.id());
    EXPECT_EQ(meshes.len(), 2u);
    EXPECT_EQ(materials.len(), 2u);

    // The marker glows: an sRGB yellow base taken to linear, and a bright linear emissive.
    const eng::StandardMaterial& marker = *materials.get(first.marker_material);
    EXPECT_NEAR(marker.base_color.r, 1.0f, 1e-4f);
    EXPECT_NEAR(marker.base_color.g, 0.6921f, 1e-3f);
    EXPECT_NEAR(marker.base_color.b, 0.0100f, 1e-3f);
    EXPECT_EQ(glm::vec3(marker.emissive), glm::vec3(3.0f, 2.2f, 0.2f));
    const eng::StandardMaterial& cat = *materials.get(first.cat_material);
    EXPECT_EQ(cat.base_color, glm::vec4(1.0f)) << "white, so the vertex colours show";
    EXPECT_NE(first.marker_mesh.id(), first.cat_mesh.id());
}

TEST(Encounters, TheFirstWithinReachInQueryOrderCountsHeightToo) {
    eng::World world;
    const auto at = [&](glm::vec3 p) { return world.spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}); };
    at({10.0f, 0.0f, 0.0f});
    const Entity edge = at({3.2f, 0.0f, 0.0f});     // exactly 3.2 m: not yet
    const Entity above = at({0.0f, 3.0f, 2.0f});    // 3.6 m up and across
    const Entity near = at({1.0f, 2.0f, 2.0f});     // 3 m
    const Entity nearer = at({0.5f, 0.0f, 0.0f});   // nearer, but later
    (void)edge;
    (void)above;
    (void)nearer;
    auto query = world.query<Entity, const eng::GlobalTransform&>();
    const auto found = encounters::first_within_reach(query, glm::vec3(0.0f));
    ASSERT_TRUE(found);
    EXPECT_EQ(std::get<0>(*found), near);

    auto far = world.query<Entity, const eng::GlobalTransform&>();
    EXPECT_FALSE(encounters::first_within_reach(far, glm::vec3(500.0f)));
}

TEST(Encounters, RoadsOverSixtyMetresAndStreetsOnlyWhenAllowed) {
    const std::vector<worldgen::Road> roads{
        test::road({{0, 0, 0}, {60, 0, 0}}),              // exactly 60 m
        test::road({{0, 0, 10}, {60.5f, 0, 10}}),         // a lane
        test::road({{0, 0, 20}, {100, 0, 20}}, 4, true),  // a town street
        test::road({{0, 0, 30}, {30, 0, 30}, {30, 0, 70}}),
    };
    const glm::vec3 point(20.0f, 5.0f, 14.0f);
    const struct {
        bool a, b;
        std::vector<std::size_t> yielded;
    } cases[] = {
        {false, false, {1, 3}},
        {true, false, {1, 2, 3}},
        {false, true, {1, 2, 3}},
        {true, true, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> got;
        for (const encounters::NearRoad& near : encounters::roads_near(roads, point, c.a, c.b)) {
            got.push_back(std::size_t(near.road - roads.data()));
            const worldgen::RoadDistance expect = worldgen::road_nearest(*near.road, point.x, point.z);
            EXPECT_EQ(near.nearest.s, expect.s);
            EXPECT_EQ(near.nearest.d, expect.d);
        }
        EXPECT_EQ(got, c.yielded) << c.a << c.b;
    }
    const auto first = *encounters::roads_near(roads, point, false, false).begin();
    EXPECT_FLOAT_EQ(first.nearest.s, 20.0f);
    EXPECT_FLOAT_EQ(first.nearest.d, 4.0f);
}

worldgen::Town town(std::string name, float x) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = glm::vec2(x, 0.0f);
    return t;
}

TEST(Encounters, DestinationsLieInTheRingFrom350To1300Metres) {
    const std::vector<worldgen::Town> towns{town("Too Near", 349.9f), town("Inner Edge", 350.0f),
                                            town("Outer Edge", 1299.9f), town("Too Far", 1300.0f)};
    const std::vector<encounters::LandmarkSite> sites{
        {4, glm::vec2(0.0f, 800.0f)},
        {0, glm::vec2(0.0f, -600.0f)},
        {4, glm::vec2(0.0f, 100.0f)},  // a second donut: never offered
        {2, glm::vec2(0.0f, 2000.0f)},
        {7, glm::vec2(0.0f, 500.0f)},  // a kind of no name
    };
    std::set<std::string> picked;
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        SplitMix64 rng{seed};
        const auto d = encounters::pick_destination(towns, sites, glm::vec3(0.0f, 40.0f, 0.0f), rng);
        ASSERT_TRUE(d);
        picked.insert(d->name);
        EXPECT_EQ(rng.state, seed + 0x9E3779B97F4A7C15ull) << "one draw";
        if (d->name == "The Giant Donut (not edible)") {
            EXPECT_EQ(d->position, glm::vec2(0.0f, 800.0f));
        }
    }
    EXPECT_EQ(picked, (std::set<std::string>{"Inner Edge", "Outer Edge", "The Giant Donut (not edible)",
                                             "The Lighthouse of Mild Concern"}));
}

TEST(Encounters, NoDestinationInTheRingDrawsNothing) {
    const std::vector<worldgen::Town> towns{town("Home", 10.0f), town("Far Away", 5000.0f)};
    for (const std::vector<encounters::LandmarkSite>& sites :
         {std::vector<encounters::LandmarkSite>{}, std::vector<encounters::LandmarkSite>{{1, glm::vec2(200.0f, 0.0f)}}}) {
        SplitMix64 rng{42};
        EXPECT_FALSE(encounters::pick_destination(towns, sites, glm::vec3(0.0f), rng));
        EXPECT_EQ(rng.state, 42u);
    }
    SplitMix64 rng{42};
    EXPECT_FALSE(encounters::pick_destination({}, {}, glm::vec3(0.0f), rng));
    EXPECT_EQ(rng.state, 42u);
}

tasks::Task task(std::uint8_t kind, float progress, float goal = 1.0f, bool done = false) {
    tasks::Task t;
    t.kind = kind;
    t.progress = progress;
    t.goal = goal;
    t.done = done;
    t.title = "kind " + std::to_string(kind) + " at " + std::to_string(progress);
    return t;
}

std::vector<std::string> titles(const tasks::Tasks& list) {
    std::vector<std::string> out;
    for (const tasks::Task& t : list.tasks) out.push_back(t.title);
    return out;
}

TEST(Encounters, AnErrandIsPostedWithItsPlaceRadiusNoteAndGiver) {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    tasks::Tasks list;
    list.next_id = 41;
    const Entity giver{7, 2};
    const std::uint32_t id = encounters::add_errand(list, commands, 28, "Lost Cat", "Bring Mittens home", giver,
                                                    glm::vec3(5.0f, 2.0f, -7.0f), 6.0f, "Mittens", 120);
    EXPECT_EQ(id, 41u);
    EXPECT_EQ(list.next_id, 42u);
    ASSERT_EQ(list.tasks.size(), 1u);
    const tasks::Task& t = list.tasks[0];
    EXPECT_EQ(t.id, 41u);
    EXPECT_EQ(t.title, "Lost Cat");
    EXPECT_EQ(t.description, "Bring Mittens home");
    EXPECT_EQ(t.label, "Mittens");
    EXPECT_EQ(t.target, std::optional<glm::vec3>(glm::vec3(5.0f, 2.0f, -7.0f)));
    EXPECT_EQ(t.giver, std::optional<Entity>(giver));
    EXPECT_EQ(t.reward, 120);
    EXPECT_FLOAT_EQ(t.radius, 6.0f);
    EXPECT_FLOAT_EQ(t.progress, 0.0f);
    EXPECT_FLOAT_EQ(t.goal, 1.0f);
    EXPECT_FALSE(t.done);
    EXPECT_EQ(t.kind, 28);

    list.next_id = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(encounters::add_errand(list, commands, 27, "Fare", "", giver, glm::vec3(0.0f), 28.0f, "", 40),
              std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(list.next_id, 0u) << "the counter wraps";
}

TEST(Encounters, AFullListMakesRoomByDroppingItsFirstBarelyStartedErrand) {
    const struct {
        const char* what;
        std::vector<tasks::Task> before;
        std::optional<std::size_t> dropped;
    } cases[] = {
        {"the first under 30 %", {task(9, 0.5f), task(7, 10.0f, 80.0f), task(13, 0.0f), task(23, 0.1f)}, 1},
        {"all past 30 % or done", {task(9, 0.3f), task(7, 40.0f, 80.0f), task(13, 0.0f, 1.0f, true), task(23, 0.9f)}, {}},
        {"posters' own kinds stay", {task(27, 0.0f), task(28, 0.0f), task(29, 0.0f), task(19, 0.5f)}, {}},
        {"against no goal any progress is past 30 %", {task(9, 0.1f, 0.0f), task(19, 0.5f), task(9, 0.0f, 0.0f), task(9, 0.2f)}, 2},
        {"NaN progress is no start", {task(9, std::nanf("")), task(9, 0.5f), task(9, 0.5f), task(9, 0.5f)}, {}},
        {"three make no room", {task(9, 0.0f), task(9, 0.0f), task(9, 0.0f)}, {}},
        {"one at most", {task(9, 0.0f), task(9, 0.0f), task(9, 0.0f), task(9, 0.0f), task(9, 0.0f)}, 0},
    };
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    for (const auto& c : cases) {
        tasks::Tasks list;
        list.tasks = c.before;
        std::vector<std::string> expect = titles(list);
        if (c.dropped) expect.erase(expect.begin() + std::ptrdiff_t(*c.dropped));
        expect.push_back("New");
        encounters::add_errand(list, commands, 28, "New", "", Entity{}, glm::vec3(0.0f), 6.0f, "", 50);
        EXPECT_EQ(titles(list), expect) << c.what;
    }
}

TEST(Encounters, ClampFromFive) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value, max, expect;
    } cases[] = {
        {3.0f, 50.0f, 5.0f}, {5.0f, 50.0f, 5.0f},   {20.0f, 50.0f, 20.0f}, {80.0f, 50.0f, 50.0f},
        {inf, 50.0f, 50.0f}, {-inf, 50.0f, 5.0f},  {std::nanf(""), 50.0f, 5.0f},
        {20.0f, 3.0f, 5.0f},  // a max below five, outside the contract, still gives five
    };
    for (const auto& c : cases) EXPECT_EQ(encounters::clamp_from_five(c.value, c.max), c.expect) << c.value << " " << c.max;
}

}  // namespace
