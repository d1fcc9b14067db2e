// The happenings director as a plain step (its first pick, first visits, the draw list, road
// reach, forced kinds, reproducible picks), the nearest-road search, and the end step letting
// a happening's people and cars go in a small app.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "carnaval/carnaval.h"
#include "characters/characters.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "happenings/happenings.h"
#include "npc/traffic.h"
#include "support/app.h"
#include "support/placed.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using happenings::Happenings;
using happenings::kCarnival;
using happenings::kKingsDay;
using happenings::kNone;

worldgen::Town town(glm::vec2 centre, float radius, std::uint8_t culture) {
    worldgen::Town t;
    t.name = "Kas di Pali";
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

// A Caribbean village at the origin (radius 100) and a Dutch one at (1000, 0) (radius 100).
worldgen::IslandLayout two_villages() {
    worldgen::IslandLayout l;
    l.seed = 1337;
    l.towns = {town({0.0f, 0.0f}, 100.0f, 4), town({1000.0f, 0.0f}, 100.0f, 3)};
    return l;
}

// Runs the director frame by frame until it picks or `seconds` have gone.
std::optional<happenings::Pick> run(Happenings& h, glm::vec3 at, float seconds, const worldgen::IslandLayout& l,
                                    float dt = 0.5f, bool held = false) {
    for (float t = 0.0f; t < seconds; t += dt)
        if (std::optional<happenings::Pick> p = happenings::direct(h, at, dt, l, held)) return p;
    return std::nullopt;
}

}  // namespace

TEST(HappeningsDirector, TheFirstPickComesAt210SecondsAndOnlyWithAPlayer) {
    const worldgen::IslandLayout l = two_villages();
    Happenings h;
    const glm::vec3 far_away(5000.0f, 0.0f, 5000.0f);
    EXPECT_FALSE(happenings::direct(h, std::nullopt, 500.0f, l)) << "no player: the countdown stands";
    EXPECT_FLOAT_EQ(h.wait, 210.0f);
    EXPECT_FALSE(run(h, far_away, 209.5f, l));
    const std::optional<happenings::Pick> p = run(h, far_away, 1.0f, l);
    ASSERT_TRUE(p);
    EXPECT_EQ(h.picks, 1u);
    EXPECT_GE(h.wait, 280.0f);
    EXPECT_LT(h.wait, 520.0f);
    // Outside every town only the convoy, the marathon and the tractors come by draw.
    EXPECT_TRUE(p->kind == 0 || p->kind == 1 || p->kind == 3) << int(p->kind);
}

TEST(HappeningsDirector, HeldBackOnlyAForcedKindComes) {
    const worldgen::IslandLayout l = two_villages();
    Happenings h;
    EXPECT_FALSE(run(h, glm::vec3(0.0f), 600.0f, l, 0.5f, true)) << "in the Caribbean village, far past 210 s";
    EXPECT_EQ(h.visited, 0u) << "no first visit queued for later either";
    EXPECT_EQ(h.picks, 0u);
    h.forced = kKingsDay;
    const std::optional<happenings::Pick> p = happenings::direct(h, glm::vec3(1000.0f, 0.0f, 0.0f), 0.5f, l, true);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, kKingsDay);
    EXPECT_FALSE(run(h, glm::vec3(0.0f), 600.0f, l, 0.5f, true)) << "and it stays held after";
}

TEST(HappeningsDirector, AFirstVisitBringsItsFestivityOnlyToAPlayerStillNear) {
    const worldgen::IslandLayout l = two_villages();
    struct Case {
        const char* what;
        glm::vec3 then;  // where the player is when the wait runs out
        bool carnival;
    };
    for (const Case& c : {Case{"still in the village", {10.0f, 0.0f, 0.0f}, true},
                          Case{"just within radius + 40 m", {139.0f, 0.0f, 0.0f}, true},
                          Case{"gone far away", {3000.0f, 0.0f, 0.0f}, false}}) {
        SCOPED_TRACE(c.what);
        Happenings h;
        EXPECT_FALSE(happenings::direct(h, glm::vec3(79.0f, 0.0f, 0.0f), 0.5f, l)) << "inside 0.8 × radius";
        EXPECT_EQ(h.visited, 1u);
        EXPECT_EQ(h.first_visit, kCarnival);
        EXPECT_LE(h.wait, 15.0f);
        const std::optional<happenings::Pick> p = run(h, c.then, 15.0f, l);
        ASSERT_TRUE(p) << "within 15 s";
        EXPECT_EQ(p->kind == kCarnival, c.carnival);
        EXPECT_EQ(h.first_visit, kNone);
    }
    // 80 m is not inside 0.8 × radius; a second visit queues nothing.
    Happenings h;
    happenings::direct(h, glm::vec3(80.0f, 0.0f, 0.0f), 0.5f, l);
    EXPECT_EQ(h.visited, 0u);
    h.visited = 1;
    happenings::direct(h, glm::vec3(0.0f), 0.5f, l);
    EXPECT_EQ(h.first_visit, kNone);
    EXPECT_GT(h.wait, 15.0f);
    // The Dutch village queues King's Day.
    Happenings dutch;
    happenings::direct(dutch, glm::vec3(1000.0f, 0.0f, 0.0f), 0.5f, l);
    EXPECT_EQ(dutch.visited, 2u);
    EXPECT_EQ(dutch.first_visit, kKingsDay);
}

TEST(HappeningsDirector, TheDrawListFollowsWhereThePlayerIs) {
    using List = std::vector<std::uint8_t>;
    struct Case {
        bool in_town, caribbean, dutch;
        List list;
    };
    for (const Case& c : {Case{true, false, false, {0, 2, 1}}, Case{false, false, false, {0, 1, 3}},
                          Case{true, true, false, {0, 2, 1, 4, 4, 4}}, Case{false, false, true, {0, 1, 3, 5, 5, 5}},
                          Case{true, true, true, {0, 2, 1, 4, 4, 4, 5, 5, 5}},
                          Case{false, true, true, {0, 1, 3, 4, 4, 4, 5, 5, 5}}})
        EXPECT_EQ(happenings::pick_list(c.in_town, c.caribbean, c.dutch), c.list)
            << c.in_town << c.caribbean << c.dutch;
}

TEST(HappeningsDirector, InTownNoTractorsAndOutsideNoStreetParty) {
    const worldgen::IslandLayout l = two_villages();
    struct Case {
        glm::vec3 at;
        std::uint8_t never;
    };
    for (const Case& c : {Case{{0.0f, 0.0f, 129.0f}, 3}, Case{{0.0f, 0.0f, 131.0f}, 2}}) {
        Happenings h;
        h.visited = 3;
        for (int i = 0; i < 60; ++i) {
            h.current = kNone;
            h.wait = 0.0f;
            const std::optional<happenings::Pick> p = happenings::direct(h, c.at, 0.1f, l);
            ASSERT_TRUE(p);
            EXPECT_NE(p->kind, c.never) << "pick " << h.picks;
        }
    }
}

TEST(HappeningsDirector, APickIsReproducedFromTheSeedAndTheCount) {
    const worldgen::IslandLayout l = two_villages();
    Happenings a, b;
    a.visited = b.visited = 3;
    a.wait = b.wait = 0.0f;
    a.picks = b.picks = 41;
    const std::optional<happenings::Pick> pa = happenings::direct(a, glm::vec3(0.0f), 0.1f, l);
    const std::optional<happenings::Pick> pb = happenings::direct(b, glm::vec3(0.0f), 0.1f, l);
    ASSERT_TRUE(pa && pb);
    EXPECT_EQ(pa->kind, pb->kind);
    EXPECT_EQ(a.wait, b.wait);
    EXPECT_EQ(pa->rng.state, pb->rng.state);
    // By hand: pick 42's generator, the wait from its first draw, the kind from its second.
    SplitMix64 g{(42ull * 6007ull) ^ 1337ull ^ 0x9E3779B97F4A7C15ull};
    EXPECT_FLOAT_EQ(a.wait, 280.0f + 240.0f * g.next_unit());
    const std::vector<std::uint8_t> list = happenings::pick_list(true, true, false);
    EXPECT_EQ(pa->kind, list[g.next_u64() % list.size()]);
    // The product wraps rather than overflowing into anything undefined.
    EXPECT_EQ(happenings::pick_generator(~0ull, 0).state, (~0ull * 6007ull) ^ 0x9E3779B97F4A7C15ull);
}

TEST(HappeningsDirector, ForcedWaitsForTheRunningHappeningToEnd) {
    const worldgen::IslandLayout l = two_villages();
    Happenings h;
    h.current = kCarnival;
    h.forced = kCarnival;
    EXPECT_FALSE(happenings::direct(h, glm::vec3(0.0f), 1.0f, l));
    EXPECT_EQ(h.forced, kCarnival) << "kept while one runs";
    EXPECT_FLOAT_EQ(h.wait, 210.0f) << "and the countdown stands";
    h.current = kNone;
    const std::optional<happenings::Pick> p = happenings::direct(h, glm::vec3(3000.0f, 0.0f, 0.0f), 1.0f, l);
    ASSERT_TRUE(p) << "taken at once, the wait notwithstanding";
    EXPECT_EQ(p->kind, kCarnival);
    EXPECT_EQ(h.forced, kNone);
}

TEST(HappeningsDirector, TheFestivitiesStartByTheirRequestsAndRoadHappeningsCheckTheirReach) {
    worldgen::IslandLayout l = two_villages();
    l.roads = {test::road({{-100.0f, 0.0f, 150.0f}, {100.0f, 0.0f, 150.0f}})};
    for (const std::uint8_t kind : {kCarnival, kKingsDay}) {
        Happenings h;
        std::optional<glm::vec3> parade, market;
        happenings::Pick pick{kind, SplitMix64{1}, std::nullopt};
        EXPECT_TRUE(happenings::start_pick(h, pick, glm::vec3(5.0f, 0.0f, 6.0f), l, {&parade, &market}));
        const std::optional<glm::vec3> asked = glm::vec3(5.0f, 0.0f, 6.0f);
        EXPECT_EQ(parade, kind == kCarnival ? asked : std::nullopt) << int(kind);
        EXPECT_EQ(market, kind == kKingsDay ? asked : std::nullopt) << int(kind);
        EXPECT_EQ(h.current, kind);
        EXPECT_FLOAT_EQ(h.time_left, kind == kCarnival ? 420.0f : 200.0f);
    }
    struct Case {
        float z;
        float wait;  // after the pick drew 300 s
        bool starts;
    };
    for (const Case& c : {Case{0.0f, 300.0f, true}, Case{-0.01f, 30.0f, false}}) {
        Happenings h;
        h.wait = 300.0f;
        h.wished = true;
        happenings::Pick pick{0, SplitMix64{1}, std::nullopt};
        std::optional<happenings::RoadMatch> road;
        EXPECT_EQ(happenings::start_pick(h, pick, glm::vec3(0.0f, 0.0f, c.z), l, {nullptr, nullptr, &road}), c.starts)
            << "150 m away or 150.01 m";
        EXPECT_EQ(h.wait, c.wait);
        EXPECT_EQ(h.current, c.starts ? happenings::kWeddingConvoy : kNone);
        EXPECT_EQ(road.has_value(), c.starts) << "the road goes to the vehicles";
        if (c.starts) {
            EXPECT_FLOAT_EQ(h.time_left, 110.0f);
            EXPECT_FALSE(h.wished) << "a new convoy waits for its honk";
            EXPECT_NEAR(road->along, 100.0f, 1e-3f);
        }
    }
}

TEST(HappeningsRoads, LongRoadsOnlyTiesToTheEarlierAndPavementSkipped) {
    const auto line = [](float z, float length, bool pavement = false) {
        return test::road({{0.0f, 0.0f, z}, {length, 0.0f, z}}, 4.0f, pavement);
    };
    struct Case {
        const char* what;
        std::vector<worldgen::Road> roads;
        bool any_road;
        std::optional<std::size_t> expect;
    };
    worldgen::Road ring = test::road({{0.0f, 0.0f, 5.0f}, {90.0f, 0.0f, 5.0f}, {45.0f, 0.0f, 40.0f}, {0.0f, 0.0f, 5.0f}});
    for (const Case& c : std::vector<Case>{
             {"80 m is too short", {line(5.0f, 80.0f)}, true, std::nullopt},
             {"80.01 m will do", {line(5.0f, 80.01f)}, true, 0},
             {"a ring counts", {line(30.0f, 100.0f), ring}, true, 1},
             {"ties go to the earlier", {line(10.0f, 100.0f), line(-10.0f, 100.0f)}, true, 0},
             {"pavement skipped", {line(1.0f, 100.0f, true), line(20.0f, 100.0f)}, false, 1},
             {"pavement allowed", {line(1.0f, 100.0f, true), line(20.0f, 100.0f)}, true, 0},
         }) {
        const std::optional<happenings::RoadMatch> m = happenings::nearest_road(c.roads, 40.0f, 0.0f, c.any_road);
        EXPECT_EQ(m ? std::optional<std::size_t>(m->road) : std::nullopt, c.expect) << c.what;
    }
}

namespace {

using test::placed_at;

struct EndScene {
    test::HeadlessApp app;
    EndScene() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>().init_resource<player::PlayerState>();
        app.add_plugins(happenings::HappeningsPlugin{});
    }
    eng::World& world() { return app.world(); }
    Happenings& director() { return *world().resource_mut<Happenings>(); }
};

}  // namespace

TEST(HappeningsEnd, EachKindOfPartGoesBackToOrdinaryLifeOrAway) {
    EndScene s;
    eng::World& w = s.world();
    npc::TrafficAi convoy_ai;
    convoy_ai.cruise_speed = 6.0f;
    const eng::Entity car = w.spawn(placed_at({0, 0, 0}), vehicles::Vehicle{}, convoy_ai, happenings::Part{},
                                    happenings::Convoy{});
    npc::Pedestrian walk;
    walk.wander_timer = 9999.0f;
    const eng::Entity runner =
        w.spawn(placed_at({1, 0, 0}), characters::Character{}, walk, happenings::Part{}, happenings::Runner{});
    const eng::Entity dancer =
        w.spawn(placed_at({2, 0, 0}), characters::Character{}, walk, happenings::Part{}, happenings::Dancer{});
    const eng::Entity reveller =
        w.spawn(placed_at({3, 0, 0}), characters::Character{}, walk, happenings::Part{}, carnaval::Reveller{});
    const eng::Entity float_car = w.spawn(placed_at({4, 0, 0}), vehicles::Vehicle{}, carnaval::Float{}, happenings::Part{});
    const eng::Entity stage = w.spawn(placed_at({5, 0, 0}), happenings::Part{});
    const eng::Entity light = w.spawn(placed_at({5, 3, 0}), happenings::Part{}, eng::ChildOf{stage});
    const eng::Entity plain_child = w.spawn(placed_at({5, 1, 0}), eng::ChildOf{stage});
    const eng::Entity bystander = w.spawn(placed_at({6, 0, 0}), characters::Character{}, walk);
    Happenings& h = s.director();
    h.current = 0;
    h.time_left = 0.01f;
    s.app.frames(1);

    EXPECT_EQ(h.current, kNone);
    EXPECT_EQ(h.time_left, 0.0f);
    ASSERT_TRUE(w.alive(car));
    EXPECT_FLOAT_EQ(w.get<npc::TrafficAi>(car)->cruise_speed, 13.0f);
    EXPECT_FALSE(w.get<happenings::Part>(car));
    EXPECT_FALSE(w.get<happenings::Convoy>(car));
    for (const eng::Entity person : {runner, dancer, reveller}) {
        ASSERT_TRUE(w.alive(person));
        EXPECT_EQ(w.get<npc::Pedestrian>(person)->wander_timer, 0.0f);
        EXPECT_FALSE(w.get<happenings::Part>(person));
    }
    EXPECT_FALSE(w.get<happenings::Runner>(runner));
    EXPECT_FALSE(w.get<happenings::Dancer>(dancer));
    EXPECT_FALSE(w.get<carnaval::Reveller>(reveller));
    EXPECT_FALSE(w.alive(float_car));
    EXPECT_FALSE(w.alive(stage));
    EXPECT_FALSE(w.alive(light));
    EXPECT_FALSE(w.alive(plain_child)) << "children go with the stage";
    EXPECT_EQ(w.get<npc::Pedestrian>(bystander)->wander_timer, 9999.0f) << "not part of it";
}

TEST(HappeningsEnd, TimeRunsOnlyWhileAHappeningRuns) {
    EndScene s;
    Happenings& h = s.director();
    s.app.frames(3);
    EXPECT_EQ(h.time_left, 0.0f);
    h.current = kCarnival;
    h.time_left = 1.0f;
    s.app.frames(10);
    EXPECT_EQ(h.current, kCarnival);
    EXPECT_NEAR(h.time_left, 1.0f - 10 * 0.016f, 1e-4f);
}
