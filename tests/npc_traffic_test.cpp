// How busy the roads are and what the HUD calls it, where the roads meet, and handing a
// vehicle to the traffic.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "support/roads.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "npc/traffic_systems.h"
#include "sky/sky.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

constexpr std::uint64_t kWorldSeed = 1337;
// Seed 1337's days, by their rolls: 1 plain, 2 a jam, 39 sleepy (all weekdays); 5 a plain
// weekend day, 13 a weekend jam.
constexpr std::uint32_t kPlain = 1, kJam = 2, kSleepy = 39, kWeekend = 5, kWeekendJam = 13;

using test::road;

TEST(TrafficDensity, DayRollIsTheSeedsAndDaysOwn) {
    // Values worked out by hand from the mixing rule.
    EXPECT_FLOAT_EQ(npc::day_roll(1337, 2), 0.1687842607498169f);
    EXPECT_FLOAT_EQ(npc::day_roll(0, 1), 0.8712430596351624f);
    EXPECT_FLOAT_EQ(npc::day_roll(~0ull, 0xFFFFFFFFu), 0.09039294719696045f);
    EXPECT_EQ(npc::day_label(kWorldSeed, kJam), "JAM DAY");
    EXPECT_EQ(npc::day_label(kWorldSeed, kSleepy), "SLEEPY DAY");
    EXPECT_EQ(npc::day_label(kWorldSeed, kPlain), "");
    // Day 0 has no type whatever its roll.
    for (std::uint64_t seed : {0ull, 1ull, 1337ull, 99ull}) EXPECT_EQ(npc::day_label(seed, 0), "");
}

TEST(TrafficDensity, LevelAndLabelAtTheClocksEdges) {
    struct Case {
        const char* what;
        float time;
        std::uint32_t day;
        bool event;
        float level;
        const char* label;
    };
    const Case cases[] = {
        {"evening rush", 0.72f, 0, false, 2.3f, "RUSH HOUR"},
        {"morning rush", 0.34f, kPlain, false, 2.3f, "RUSH HOUR"},
        {"noon", 0.5f, 0, false, 1.0f, ""},
        {"midnight", 0.0f, kPlain, false, 0.35f, "quiet roads"},
        {"sleepy midnight", 0.0f, kSleepy, false, 0.1575f, "quiet roads"},
        {"jam midnight", 0.0f, kJam, false, 0.91f, ""},
        {"jam rush", 0.72f, kJam, false, 5.98f, "GRIDLOCK"},
        {"event night", 0.0f, kPlain, true, 1.55f, "busy roads"},
        {"event noon", 0.5f, 0, true, 2.2f, "RUSH HOUR"},
        {"weekend midday bump", 0.55f, kWeekend, false, 1.78f, "busy roads"},
        {"no rush on a weekend evening", 0.72f, kWeekend, false, 1.0f, ""},
        {"weekend jam at midday", 0.55f, kWeekendJam, false, 4.628f, "GRIDLOCK"},
        {"day 0 has the weekday rush", 0.72f, 0, false, 2.3f, "RUSH HOUR"},
        {"still dark before dawn", 0.17f, kPlain, false, 0.35f, "quiet roads"},
        {"full daylight", 0.25f, kPlain, false, 1.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const npc::TrafficLevel got = npc::traffic_level(sky::TimeOfDay{c.time, 1200.0f, 1.0f, c.day}, kWorldSeed, c.event);
        EXPECT_NEAR(got.level, c.level, 1e-4f);
        EXPECT_EQ(got.label, c.label);
    }
}

TEST(TrafficDensity, LabelsAreThresholdsNotABlend) {
    struct Case {
        float level;
        const char* label;
    };
    for (const Case& c : {Case{3.2f, "GRIDLOCK"}, Case{3.19f, "RUSH HOUR"}, Case{2.0f, "RUSH HOUR"},
                          Case{1.99f, "busy roads"}, Case{1.4f, "busy roads"}, Case{1.39f, ""}, Case{0.5f, ""},
                          Case{0.49f, "quiet roads"}, Case{0.0f, "quiet roads"}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(npc::level_label(c.level), c.label);
    }
}

// The HUD's tree, with the label system run on it once a frame.
struct LabelWorld : test::HeadlessApp {
    explicit LabelWorld(sky::TimeOfDay clock, float event_boost = 0.0f) {
        worldgen::IslandLayout layout;
        layout.seed = kWorldSeed;
        insert_resource(std::move(clock));
        npc::NpcDirector director;
        director.event_boost = event_boost;
        insert_resource(director);
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const eng::Entity root = world().spawn(ui::Node{}, hud::HudRoot{});
        hud::build_hud_tree(commands, root, {7, 8}, layout);
        queue.apply(world());
        insert_resource(std::move(layout));
        add_systems(eng::Update, eng::systems<npc::show_traffic_label>());
    }
    eng::Entity label() {
        eng::Entity found{};
        world().query<eng::Entity, eng::With<hud::TrafficLabel>>().each([&](eng::Entity e) { found = e; });
        return found;
    }
};

TEST(TrafficDensity, HudLabelJoinsDayTypeAndTrafficAndHidesWhenEmpty) {
    struct Case {
        const char* what;
        float time;
        std::uint32_t day;
        float boost;
        const char* text;
        glm::vec4 colour;
    };
    const glm::vec4 gold{1.0f, 0.83f, 0.26f, 1.0f}, coral{1.0f, 0.4f, 0.32f, 1.0f}, mint{0.32f, 0.93f, 0.64f, 1.0f},
        dim{0.9f, 0.92f, 1.0f, 0.72f};
    const Case cases[] = {
        {"rush hour", 0.72f, 0, 0.0f, "RUSH HOUR", gold},
        {"a plain noon shows nothing", 0.5f, 0, 0.0f, "", dim},
        {"a jam day's quiet hour", 0.0f, kJam, 0.0f, "JAM DAY", dim},
        {"a jam day's rush", 0.72f, kJam, 0.0f, "JAM DAY: GRIDLOCK", coral},
        {"a sleepy night", 0.0f, kSleepy, 0.0f, "SLEEPY DAY: quiet roads", mint},
        {"an event at night", 0.0f, kPlain, 30.0f, "busy roads", dim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelWorld app(sky::TimeOfDay{c.time, 1200.0f, 0.0f, c.day}, c.boost);
        app.frames(1);
        const eng::Entity label = app.label();
        EXPECT_EQ(app.world().get<ui::Text>(label)->text, c.text);
        const glm::vec4 colour = app.world().get<ui::TextColor>(label)->color;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], c.colour[i]);
        EXPECT_EQ(app.world().get<ui::Node>(label)->display,
                  std::string(c.text).empty() ? ui::Display::None : ui::Display::Flex);
    }
}

TEST(TrafficDensity, AnUnchangedLabelIsNotWrittenAgain) {
    LabelWorld app(sky::TimeOfDay{0.72f, 1200.0f, 0.0f, 0});
    app.frames(1);
    const eng::Entity label = app.label();
    std::size_t changes = 0;
    app.add_systems(eng::Last, eng::system("count_label_changes",
                                           [&changes](eng::Query<const ui::Text&, eng::Changed<ui::Text>,
                                                                 eng::With<hud::TrafficLabel>> texts) {
                                               changes += texts.count();
                                           }));
    app.frames(1);  // the counter's first look sees the label as new
    changes = 0;
    app.frames(3);
    EXPECT_EQ(app.world().get<ui::Text>(label)->text, "RUSH HOUR");
    EXPECT_EQ(changes, 0u);
}

TEST(RoadNodes, ThreeRoadsMeetAndOneStandsApart) {
    const std::vector<worldgen::Road> roads{
        road({{-100, 0, 0}, {0, 0, 0}}),             // 0: its end at the junction
        road({{3, 1, 2}, {3, 1, 100}}),              // 1: starts 3.6 m away, 1 m up
        road({{100, 0, -1}, {60, 0, 0}, {1, 2.5f, -2}}),  // 2: its end there too
        road({{0, 6, 0}, {0, 6, -100}}),             // 3: right above, 6 m up: apart
        road({{-50, 0, 10}, {-50, 0, -10}}),         // 4: touches road 0 mid-way: a dead end
    };
    const npc::RoadNodes nodes = npc::number_road_ends(roads);
    // The node is named by its smallest end number: road 0's last point, 0 × 2 + 1.
    EXPECT_EQ(npc::node_of(nodes, 0, 1), 1u);
    EXPECT_EQ(npc::node_of(nodes, 1, 0), 1u);
    EXPECT_EQ(npc::node_of(nodes, 2, 1), 1u);
    EXPECT_EQ(npc::node_of(nodes, 3, 0), 6u);
    EXPECT_EQ(npc::node_of(nodes, 4, 0), 8u);
    EXPECT_EQ(npc::node_of(nodes, 4, 1), 9u);
    EXPECT_EQ(npc::node_of(nodes, 0, 0), 0u);
    EXPECT_EQ(npc::shared_end_count(nodes), 3u);
    // A road the numbering never saw is its own dead end.
    EXPECT_EQ(npc::node_of(nodes, 40, 1), 81u);
}

TEST(RoadNodes, NearlyTouchingEndsChainIntoOneNode) {
    // Each end is within reach of the next but the outer two are 7.5 m apart.
    const std::vector<worldgen::Road> roads{
        road({{0, 0, 0}, {0, 0, 50}}), road({{0, 0, 50.2f}, {30, 0, 50}}), road({{0, 0, -50}, {0, 0, -0.1f}}),
        road({{3.9f, 0, 0}, {30, 0, 0}}), road({{7.5f, 0, 0}, {7.5f, 0, -30}})};
    const npc::RoadNodes nodes = npc::number_road_ends(roads);
    for (std::uint64_t end : {0u, 5u, 6u, 8u}) EXPECT_EQ(nodes.node[end], 0u) << end;
    EXPECT_EQ(nodes.node[1], 1u) << "road 0's far end meets road 1";
    EXPECT_EQ(nodes.node[2], 1u);
    EXPECT_EQ(nodes.node[3], 3u);
    EXPECT_EQ(npc::shared_end_count(nodes), 6u);
}

TEST(RoadNodes, ClosedLoopsAndEmptyRoads) {
    EXPECT_TRUE(npc::is_closed_loop(road({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 0}})));
    EXPECT_FALSE(npc::is_closed_loop(road({{0, 0, 0}, {0, 0, 0}})));
    EXPECT_FALSE(npc::is_closed_loop(road({{0, 0, 0}, {10, 0, 0}, {0, 0, 0.5f}})));
    const npc::RoadNodes nodes = npc::number_road_ends({worldgen::Road{}, road({{0, 0, 0}, {5, 0, 0}})});
    EXPECT_EQ(npc::shared_end_count(nodes), 0u);
}

eng::GlobalTransform facing(glm::vec3 at, glm::vec3 forward) {
    return eng::GlobalTransform{eng::Transform::from_translation(at).looking_at(at + forward).matrix()};
}

TEST(JoinNearestRoad, TakesTheNearestOpenRoadFacingTheVehiclesWay) {
    worldgen::IslandLayout layout;
    layout.roads = {road({{0, 0, 0}, {100, 0, 0}}),                  // 10 m away
                    road({{0, 0, 5}, {100, 0, 5}}, 4.0f, true),      // nearer, but a town street
                    road({{100, 0, 20}, {0, 0, 20}}),                // 10 m away too: the earlier wins
                    road({{0, 0, 40}, {100, 0, 40}})};
    struct Case {
        glm::vec3 at, forward;
        std::uint64_t road;
        float along, direction;
    };
    for (const Case& c : {Case{{30, 0, 10}, {1, 0, 0}, 0, 30.0f, 1.0f}, Case{{30, 0, 10}, {-1, 0, 0.2f}, 0, 30.0f, -1.0f},
                          Case{{30, 0, 36}, {0, 0, 1}, 3, 30.0f, 1.0f}, Case{{70, 0, 21}, {1, 0, 0}, 2, 30.0f, -1.0f}}) {
        npc::TrafficAi ai;
        ai.wait_time = 5.0f;
        ai.reverse_timer = 1.0f;
        ai.hurry_timer = 2.0f;
        ai.cruise_speed = 14.0f;
        npc::join_nearest_road(layout, ai, facing(c.at, c.forward));
        EXPECT_EQ(ai.road, c.road);
        EXPECT_NEAR(ai.along, c.along, 1e-3f);
        EXPECT_EQ(ai.direction, c.direction);
        EXPECT_EQ(ai.wait_time, 0.0f);
        EXPECT_EQ(ai.reverse_timer, 0.0f);
        EXPECT_EQ(ai.hurry_timer, 0.0f);
        EXPECT_EQ(ai.cruise_speed, 14.0f);
    }
}

TEST(JoinNearestRoad, WithNoOpenRoadOnlyTheTimersAreCleared) {
    for (const bool any_road : {false, true}) {
        worldgen::IslandLayout layout;
        if (any_road) layout.roads = {road({{0, 0, 0}, {100, 0, 0}}, 4.0f, true)};
        npc::TrafficAi ai;
        ai.road = 7;
        ai.along = 12.0f;
        ai.direction = -1.0f;
        ai.wait_time = ai.reverse_timer = ai.hurry_timer = 3.0f;
        npc::join_nearest_road(layout, ai, facing({5, 0, 5}, {1, 0, 0}));
        EXPECT_EQ(ai.road, 7u);
        EXPECT_EQ(ai.along, 12.0f);
        EXPECT_EQ(ai.direction, -1.0f);
        EXPECT_EQ(ai.wait_time + ai.reverse_timer + ai.hurry_timer, 0.0f);
    }
}

TEST(NpcShared, OutOfViewByDistanceAndCone) {
    const npc::Viewer viewer{{0, 0, 0}, {0, 0, -1}};
    EXPECT_FALSE(npc::out_of_view({0, 0, -219}, viewer));
    EXPECT_TRUE(npc::out_of_view({0, 0, -221}, viewer)) << "too far even straight ahead";
    EXPECT_TRUE(npc::out_of_view({0, 0, 10}, viewer)) << "behind";
    EXPECT_TRUE(npc::out_of_view({10, 0, -2.9f}, viewer)) << "outside the cone";
    EXPECT_FALSE(npc::out_of_view({10, 0, -3.2f}, viewer));
    // Right at the camera the distance counts as 0.1 m: 0.05 m ahead is a dot product of 0.5.
    EXPECT_FALSE(npc::out_of_view({0, 0, -0.05f}, viewer));
    EXPECT_TRUE(npc::out_of_view({0, 0, -0.02f}, viewer));
    EXPECT_TRUE(npc::out_of_view({0, 0, -5}, std::nullopt)) << "no camera";
}

TEST(NpcShared, RandomInDiscStaysInsideAndTakesTwoDraws) {
    SplitMix64 a{42}, b{42};
    for (int i = 0; i < 200; ++i) {
        const glm::vec2 d = npc::random_in_disc(a, 30.0f);
        EXPECT_LE(glm::length(d), 30.0f + 1e-3f);
        b.next_u64();
        b.next_u64();
        EXPECT_EQ(a.state, b.state);
    }
}

}  // namespace
