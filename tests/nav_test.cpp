#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "nav/nav.h"
#include "support/allocations.h"

namespace {

using nav::RoadGraph;

worldgen::Road road(std::vector<glm::vec3> points, float half_width = 3.0f) {
    worldgen::Road r;
    r.points = std::move(points);
    r.half_width = half_width;
    return r;
}

// The cheapest link from `a` to `b`, or none.
std::optional<float> link_cost(const RoadGraph& g, std::uint32_t a, std::uint32_t b) {
    std::optional<float> best;
    for (const nav::Link& l : g.edges[a])
        if (l.to == b && (!best || l.cost < *best)) best = l.cost;
    return best;
}

bool roads_joined(const RoadGraph& g, std::uint32_t first_of_b) {
    for (std::uint32_t a = 0; a < first_of_b; ++a)
        for (const nav::Link& l : g.edges[a])
            if (l.to >= first_of_b) return true;
    return false;
}

float path_cost(const RoadGraph& g, const std::vector<std::uint32_t>& path) {
    float sum = 0.0f;
    for (std::size_t i = 1; i < path.size(); ++i) sum += *link_cost(g, path[i - 1], path[i]);
    return sum;
}

// Plain Dijkstra, the yardstick for the search's costs.
std::vector<float> dijkstra(const RoadGraph& g, std::uint32_t start) {
    std::vector<float> d(g.nodes.size(), std::numeric_limits<float>::infinity());
    using Entry = std::pair<float, std::uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    d[start] = 0.0f;
    open.push({0.0f, start});
    while (!open.empty()) {
        const auto [cost, n] = open.top();
        open.pop();
        if (cost > d[n]) continue;
        for (const nav::Link& l : g.edges[n])
            if (cost + l.cost < d[l.to]) {
                d[l.to] = cost + l.cost;
                open.push({d[l.to], l.to});
            }
    }
    return d;
}

}  // namespace

TEST(NavGraph, JoinsRoadsOnlyWhereTheirPointsMeet) {
    struct Case {
        const char* what;
        worldgen::Road other;  // beside a road along x through (0, 0, 0)
        bool joined;
    };
    const std::vector<Case> cases{
        {"a point 4 m away within half width + 2", road({{4, 0, -30}, {4, 0, 0}, {4, 0, 30}}), true},
        {"a bridge 3 m up", road({{0, 3, -30}, {0, 3, 0}, {0, 3, 30}}), false},
        {"just under 3 m up", road({{0, 2.9f, -30}, {0, 2.9f, 0}, {0, 2.9f, 30}}), true},
        {"a road end 15 m away, its own radius 3", road({{0, 0, 15}, {0, 0, 60}}, 1.0f), true},
        {"a middle point 15 m away", road({{-60, 0, 15}, {0, 0, 15}, {60, 0, 15}}, 1.0f), false},
        {"crossing between points", road({{10, 0, -30}, {10, 0, 30}}), false},
    };
    for (const Case& c : cases) {
        const RoadGraph g = nav::build_graph({road({{-40, 0, 0}, {0, 0, 0}, {40, 0, 0}}), c.other});
        EXPECT_EQ(roads_joined(g, 3), c.joined) << c.what;
    }
}

TEST(NavGraph, JunctionCostsTheGapPlusAMetreAndLoopsCloseOnlyOnEqualEnds) {
    const RoadGraph joined = nav::build_graph({road({{-40, 0, 0}, {0, 0, 0}, {40, 0, 0}}), road({{4, 0, 0}, {4, 0, 50}})});
    EXPECT_FLOAT_EQ(*link_cost(joined, 1, 3), 5.0f);
    EXPECT_FLOAT_EQ(*link_cost(joined, 3, 1), 5.0f);

    const glm::vec3 a{0, 0, 0}, b{30, 0, 0}, c{30, 0, 30};
    const RoadGraph loop = nav::build_graph({road({a, b, c, a})});
    EXPECT_FLOAT_EQ(*link_cost(loop, 0, 3), 0.5f);
    const RoadGraph open = nav::build_graph({road({a, b, c, a + glm::vec3(0.001f, 0, 0)})});
    EXPECT_FALSE(link_cost(open, 0, 3));
}

TEST(NavGraph, SnappingCountsHeightDoubleAndKeepsToItsLimit) {
    // 10 m away on the same level against 4 m across and 4 m up: 10 against 12.
    const RoadGraph g = nav::build_graph({road({{0, 4, 4}, {0, 4, 100}}), road({{10, 0, 0}, {10, 0, -100}})});
    EXPECT_EQ(nav::nearest_node(g, glm::vec3(0.0f), 60.0f), 2u);
    EXPECT_EQ(nav::nearest_node(g, glm::vec3(0.0f), 10.0f), std::nullopt) << "the limit is strict";
    EXPECT_EQ(nav::nearest_node(g, glm::vec3(0.0f), 10.5f), 2u);
    EXPECT_EQ(nav::nearest_node(g, glm::vec3(500, 0, 500), 160.0f), std::nullopt);
    EXPECT_EQ(nav::nearest_node(RoadGraph{}, glm::vec3(0.0f), 160.0f), std::nullopt);
    // Far off in a band beyond the first cells, yet within the limit.
    EXPECT_EQ(nav::nearest_node(g, glm::vec3(10, 0, -150), 60.0f), 3u);
}

TEST(NavGraph, SearchCostsMatchAPlainDijkstra) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-150.0f, 150.0f);
    std::vector<worldgen::Road> roads;
    for (int r = 0; r < 40; ++r) {
        std::vector<glm::vec3> pts;
        glm::vec3 p(coord(rng), 0.0f, coord(rng));
        for (int i = 0; i < 8; ++i) {
            pts.push_back(p);
            p += glm::vec3(coord(rng) * 0.1f, 0.0f, coord(rng) * 0.1f);
        }
        roads.push_back(road(pts, 2.0f + float(r % 3)));
    }
    const RoadGraph g = nav::build_graph(roads);
    std::uniform_int_distribution<std::uint32_t> pick(0, std::uint32_t(g.nodes.size() - 1));
    int reached = 0;
    for (int q = 0; q < 60; ++q) {
        const std::uint32_t s = pick(rng), t = pick(rng);
        const std::vector<float> best = dijkstra(g, s);
        const auto path = nav::shortest_path(g, s, t);
        ASSERT_EQ(path.has_value(), std::isfinite(best[t])) << s << " to " << t;
        if (!path) continue;
        ++reached;
        EXPECT_EQ(path->front(), s);
        EXPECT_EQ(path->back(), t);
        EXPECT_NEAR(path_cost(g, *path), best[t], 1e-3f * (1.0f + best[t]));
    }
    EXPECT_GT(reached, 10) << "the made-up network should join some pairs";
}

TEST(NavGraph, OneNodeRoutesAndNoRoutes) {
    const RoadGraph g = nav::build_graph({road({{0, 0, 0}, {50, 0, 0}}), road({{500, 0, 0}, {550, 0, 0}})});
    EXPECT_EQ(nav::shortest_path(g, 1, 1), std::vector<std::uint32_t>{1});
    EXPECT_EQ(nav::shortest_path(g, 0, 3), std::nullopt);
    nav::SearchMemory memory;
    EXPECT_EQ(nav::shortest_path(g, 0, 3, memory), std::nullopt);
    EXPECT_EQ(memory.failed, (std::pair<std::uint32_t, std::uint32_t>{0, 3}));
    EXPECT_EQ(nav::shortest_path(g, 0, 3, memory), std::nullopt) << "asked again, remembered";
    EXPECT_EQ(nav::shortest_path(g, 0, 1, memory), (std::vector<std::uint32_t>{0, 1})) << "other pairs still searched";
    EXPECT_EQ(nav::shortest_path(g, 0, 3, memory), std::nullopt);

    // A rebuilt graph is not answered from what was learnt on the old one: the same pair
    // joins once a road links them.
    const RoadGraph linked = nav::build_graph(
        {road({{0, 0, 0}, {50, 0, 0}}), road({{500, 0, 0}, {550, 0, 0}}), road({{50, 0, 0}, {500, 0, 0}})});
    EXPECT_NE(linked.fingerprint, g.fingerprint);
    EXPECT_TRUE(nav::shortest_path(linked, 0, 3, memory));
    EXPECT_FALSE(memory.failed);

    const auto one = nav::find_route(g, glm::vec3(1, 0, 1), glm::vec3(-2, 0, 0));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_FALSE(nav::find_route(g, glm::vec3(0, 0, 61), glm::vec3(50, 0, 0))) << "start snaps within 60 m";
    EXPECT_TRUE(nav::find_route(g, glm::vec3(0, 0, 59), glm::vec3(50, 0, 89))) << "end within 90 m";
    EXPECT_FALSE(nav::find_route(g, glm::vec3(0, 0, 0), glm::vec3(520, 0, 0)));
}

TEST(NavGraph, CallersSearchingOneGraphKeepTheirOwnAnswers) {
    // Two roads that never meet, searched through one const graph by two callers.
    const RoadGraph g = nav::build_graph({road({{0, 0, 0}, {50, 0, 0}}), road({{500, 0, 0}, {550, 0, 0}})});
    const RoadGraph before = g;
    nav::SearchMemory chase, parade;
    EXPECT_EQ(nav::find_route(g, glm::vec3(0, 0, 0), glm::vec3(520, 0, 0), chase), std::nullopt);
    EXPECT_EQ(nav::shortest_path(g, 0, 3, chase), std::nullopt);
    EXPECT_TRUE(g == before) << "a failed search writes nothing into the shared graph";

    // The other caller's searches are its own: answered by searching, remembered apart.
    EXPECT_EQ(nav::shortest_path(g, 1, 0, parade), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_FALSE(parade.failed) << "the chase's failure is not the parade's";
    EXPECT_EQ(nav::shortest_path(g, 2, 1, parade), std::nullopt);
    EXPECT_EQ(parade.failed, (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
    EXPECT_EQ(chase.failed, (std::pair<std::uint32_t, std::uint32_t>{0, 3})) << "nor the parade's the chase's";
    EXPECT_EQ(nav::shortest_path(g, 3, 2, chase), (std::vector<std::uint32_t>{3, 2}));
    EXPECT_EQ(nav::shortest_path(g, 3, 2), (std::vector<std::uint32_t>{3, 2}));
    EXPECT_TRUE(g == before);
}

TEST(NavGraph, LookAheadWalksOnFromTheNearestPoint) {
    const std::vector<glm::vec3> pts{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
    struct Case {
        glm::vec3 at;
        float ahead;
        glm::vec3 expect;
    };
    for (const Case& c : {Case{{1, 0, 1}, 0.0f, {0, 0, 0}}, Case{{1, 0, 1}, 15.0f, {10, 0, 5}},
                          Case{{9, 0, 1}, 4.0f, {10, 0, 4}}, Case{{0, 0, 0}, 500.0f, {10, 0, 10}},
                          Case{{10, 0, 11}, 3.0f, {10, 0, 10}}}) {
        const auto got = nav::route_lookahead_point(pts, c.at, c.ahead);
        ASSERT_TRUE(got);
        EXPECT_NEAR(glm::length(*got - c.expect), 0.0f, 1e-4f) << c.ahead;
    }
    EXPECT_FALSE(nav::route_lookahead_point({}, glm::vec3(0.0f), 5.0f));
}

// ---- the satnav ----

namespace {

tasks::Tasks task_at(glm::vec3 place, bool pinned) {
    tasks::Tasks list;
    tasks::Task t;
    t.title = "Errand";
    t.target = place;
    t.id = 5;
    list.tasks.push_back(t);
    if (pinned) list.guided = 5;
    return list;
}

// A straight road north along x = 0 from z = 0 to z = -1000, a point every 20 m.
RoadGraph straight_north() {
    std::vector<glm::vec3> pts;
    for (int i = 0; i <= 50; ++i) pts.push_back(glm::vec3(0.0f, 0.0f, -20.0f * float(i)));
    return nav::build_graph({road(pts)});
}

}  // namespace

TEST(Satnav, WaypointThenEscapeUnlessPinnedThenTheTask) {
    const glm::vec3 wp{1, 0, 0}, escape{2, 0, 0}, task{3, 0, 0};
    const tasks::Tasks open = task_at(task, false), pinned = task_at(task, true);
    struct Case {
        const char* what;
        std::optional<glm::vec3> waypoint, escape;
        const tasks::Tasks* tasks;
        std::optional<glm::vec3> expect;
    };
    for (const Case& c : {Case{"all three", wp, escape, &pinned, wp}, Case{"escape over an open task", {}, escape, &open, escape},
                          Case{"a pin beats the escape", {}, escape, &pinned, task},
                          Case{"escape without a list", {}, escape, nullptr, escape},
                          Case{"only the task", {}, {}, &open, task}, Case{"nothing", {}, {}, nullptr, std::nullopt}})
        EXPECT_EQ(nav::choose_destination(c.waypoint, c.escape, c.tasks, glm::vec3(0.0f)), c.expect) << c.what;
}

TEST(Satnav, ReplansWhenTheDestinationMovesOrThePlayerStrays) {
    const RoadGraph g = straight_north();
    nav::Route route;
    nav::SearchMemory memory;
    const glm::vec3 start{0, 0, 0}, goal{0, 0, -800};
    ASSERT_TRUE(nav::step_route(route, g, memory, start, goal, 0.0f));
    ASSERT_GT(route.points.size(), 30u);
    EXPECT_EQ(route.points.back(), goal);
    EXPECT_NEAR(route.remaining, 800.0f, 0.01f);

    EXPECT_FALSE(nav::step_route(route, g, memory, start, goal + glm::vec3(4, 0, 0), 0.1f)) << "4 m keeps the route";
    EXPECT_TRUE(nav::step_route(route, g, memory, start, goal + glm::vec3(4.1f, 0, 0), 0.1f)) << "more re-plans at once";

    // Driving on drops the points passed.
    EXPECT_FALSE(nav::step_route(route, g, memory, glm::vec3(0, 0, -100), goal + glm::vec3(4.1f, 0, 0), 0.1f));
    EXPECT_EQ(route.points.front(), glm::vec3(0, 0, -100));

    // 36 m off the road: a re-plan only once 1.2 s have run since the last; 35 m is on it.
    const glm::vec3 off{36, 0, -100}, moved = goal + glm::vec3(4.1f, 0, 0);
    route.replan_timer = 1.2f;
    for (int frame = 0; frame < 4; ++frame) EXPECT_FALSE(nav::step_route(route, g, memory, off, moved, 0.25f)) << frame;
    EXPECT_TRUE(nav::step_route(route, g, memory, off, moved, 0.25f)) << "1.25 s on";
    route.replan_timer = 0.0f;
    EXPECT_FALSE(nav::step_route(route, g, memory, glm::vec3(35, 0, -100), moved, 0.25f));
}

TEST(Satnav, AReplanSearchesAndWritesTheRouteInTheRoomOfTheLast) {
    const RoadGraph g = straight_north();
    nav::Route route;
    nav::SearchMemory memory;
    const glm::vec3 start{0, 0, 0}, goal{0, 0, -800};
    ASSERT_TRUE(nav::step_route(route, g, memory, start, goal, 0.0f));
    const std::vector<glm::vec3> first = route.points;
    // The player strays and the destination moves: each re-plan searches the graph again.
    for (const glm::vec3 to : {goal + glm::vec3(5, 0, 0), goal + glm::vec3(10, 0, 0), goal}) {
        const std::uint64_t before = test::heap_allocations();
        const auto plan = nav::step_route(route, g, memory, start, to, 0.1f);
        EXPECT_EQ(test::heap_allocations(), before);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->points, route.points.size());
        EXPECT_EQ(route.points.back(), to);
    }
    EXPECT_EQ(route.points, first) << "the same search finds the same road";
}

TEST(Satnav, NearOrUnreachableDestinationsAreOnePointAndReplanEveryFrame) {
    const RoadGraph g = straight_north();
    nav::Route route;
    nav::SearchMemory memory;
    ASSERT_TRUE(nav::step_route(route, g, memory, glm::vec3(0, 0, -100), glm::vec3(30, 0, -140), 0.0f));
    EXPECT_EQ(route.points.size(), 1u);
    EXPECT_NEAR(route.remaining, 50.0f, 1e-3f);
    EXPECT_TRUE(nav::step_route(route, g, memory, glm::vec3(0, 0, -100), glm::vec3(30, 0, -140), 0.0f));

    const glm::vec3 sea{900, 0, 900};  // no road within 160 m
    ASSERT_TRUE(nav::step_route(route, g, memory, glm::vec3(0, 0, 0), sea, 0.0f));
    EXPECT_EQ(route.points, std::vector<glm::vec3>{sea});

    EXPECT_FALSE(nav::step_route(route, g, memory, glm::vec3(0, 0, 0), std::nullopt, 0.5f));
    EXPECT_TRUE(route.points.empty());
    EXPECT_FALSE(route.destination);
    EXPECT_EQ(route.remaining, 0.0f);
}

TEST(Satnav, ChipTextsNameTheNextTurnOrTheDistance) {
    auto straight = [](float metres) {
        nav::Route r;
        r.points = {glm::vec3(0.0f), glm::vec3(0, 0, -metres)};
        r.remaining = metres;
        return r;
    };
    // North for 20 m, then a turn by `angle` towards the west (left).
    auto corner = [](float angle, float side) {
        nav::Route r;
        const glm::vec3 bend{0, 0, -20};
        r.points = {glm::vec3(0.0f), bend, bend + 60.0f * glm::vec3(side * -std::sin(angle), 0, -std::cos(angle))};
        r.remaining = 80.0f;
        return r;
    };
    struct Case {
        nav::Route route;
        std::string expect;
    };
    const float right_angle = 1.5707964f;
    std::string out = "a line the chip showed before";
    for (const Case& c : {Case{straight(14.0f), "YOU'RE THERE IN 10 m"}, Case{straight(16.0f), "YOU'RE THERE IN 20 m"},
                          Case{straight(3.0f), "YOU'RE THERE IN 10 m"}, Case{straight(150.0f), "YOU'RE THERE IN 150 m"},
                          Case{straight(5000.0f), "FOLLOW THE ROAD, 5000 m"},
                          Case{straight(9990.0f), "FOLLOW THE ROAD, 9990 m"},
                          Case{straight(25000.0f), "FOLLOW THE ROAD, 9990 m"},
                          Case{corner(right_angle, 1.0f), "TURN LEFT IN 20 m"},
                          Case{corner(right_angle, -1.0f), "TURN RIGHT IN 20 m"},
                          Case{corner(0.5f, 1.0f), "YOU'RE THERE IN 80 m"}}) {
        nav::chip_text(out, c.route);
        EXPECT_EQ(out, c.expect);
    }
    nav::chip_text(out, corner(2.8f, 1.0f));
    EXPECT_EQ(out.rfind("SHARP LEFT IN ", 0), 0u) << out;
    // Written over the last line, into its room.
    const nav::Route far = straight(5000.0f);
    const std::uint64_t before = test::heap_allocations();
    nav::chip_text(out, far);
    EXPECT_EQ(test::heap_allocations(), before);
    EXPECT_EQ(out, "FOLLOW THE ROAD, 5000 m");
}

TEST(Satnav, OnlyAVehicleOnTheRoutesRoadIsOnTheRoute) {
    nav::Route route;
    route.points = {glm::vec3(0.0f), glm::vec3(0, 0, -300)};
    struct Case {
        const char* what;
        glm::vec3 at;
        bool on;
    };
    // A long straight road has its points far apart: midway along it is as much on it as at a point.
    for (const Case& c : {Case{"at its start", glm::vec3(0.0f), true}, Case{"beside the road", {20, 0, 0}, true},
                          Case{"midway along it", {0, 0, -150}, true}, Case{"beside it midway", {-20, 0, -150}, true},
                          Case{"on a runway beyond it", {120, 0, 0}, false},
                          Case{"on a runway beside it midway", {120, 0, -150}, false},
                          Case{"flying over it", {0, 80, 0}, false}, Case{"flying over it midway", {0, 80, -150}, false},
                          Case{"past its end", {0, 0, -340}, false}})
        EXPECT_EQ(nav::on_route(route, c.at), c.on) << c.what;
    nav::Route one;
    one.points = {glm::vec3(0.0f)};
    EXPECT_TRUE(nav::on_route(one, {0, 0, -20})) << "a route of one point, near it";
    EXPECT_FALSE(nav::on_route(one, {0, 0, -150})) << "a route of one point, far from it";
    EXPECT_FALSE(nav::on_route(nav::Route{}, glm::vec3(0.0f))) << "no route";
}

TEST(Satnav, ChipHidesOffTheRoadAndBehindOtherScreens) {
    nav::Route two;
    two.points = {glm::vec3(0.0f), glm::vec3(0, 0, -300)};
    nav::Route one;
    one.points = {glm::vec3(0.0f)};
    struct Case {
        const char* what;
        const nav::Route* route;
        nav::ChipView view;
        bool shown;
    };
    for (const Case& c : {Case{"driving", &two, {true}, true}, Case{"on foot", &two, {false}, false},
                          Case{"one point", &one, {true}, false}, Case{"a menu", &two, {true, true}, false},
                          Case{"hud hidden", &two, {true, false, true}, false},
                          Case{"map open", &two, {true, false, false, true}, false},
                          Case{"a banner", &two, {true, false, false, false, true}, false},
                          Case{"off the route's road", &two, {true, false, false, false, false, false}, false}})
        EXPECT_EQ(nav::chip_shown(*c.route, c.view), c.shown) << c.what;
}
