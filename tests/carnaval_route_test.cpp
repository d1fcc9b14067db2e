// The parade's route (sampling, locating, thinning, the four tries), its road searches, the
// night test and the start's first half with a route finder of our own.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "carnaval/carnaval.h"
#include "carnaval/systems.h"
#include "happenings_state/happenings_state.h"
#include "support/roads.h"
#include "worldgen/layout.h"

namespace {

carnaval::Parade along(std::vector<glm::vec3> points) {
    carnaval::Parade p;
    p.route_dist = carnaval::cumulative(points);
    p.route = std::move(points);
    return p;
}

// A straight finder's route: points every 10 m from `from` to `to`, as the satnav would give.
std::vector<glm::vec3> straight(glm::vec3 from, glm::vec3 to, float step = 10.0f) {
    std::vector<glm::vec3> out;
    const float length = glm::distance(from, to);
    const int n = std::max(1, int(std::ceil(length / step)));
    for (int i = 0; i <= n; ++i) out.push_back(from + (to - from) * (float(i) / float(n)));
    return out;
}

}  // namespace

TEST(CarnavalRoute, SampleClampsInterpolatesAndCopesWithShortRoutes) {
    const carnaval::Parade p = along({{0, 0, 0}, {0, 0, -10}, {10, 2, -10}});
    struct Case {
        float s;
        glm::vec3 point, dir;
    };
    for (const Case& c : {Case{-5.0f, {0, 0, 0}, {0, 0, -1}}, Case{4.0f, {0, 0, -4}, {0, 0, -1}},
                          Case{10.0f, {0, 0, -10}, {0, 0, -1}}, Case{999.0f, {10, 2, -10}, {1, 0, 0}}}) {
        const carnaval::RouteSample r = carnaval::route_sample(p, c.s);
        EXPECT_NEAR(glm::distance(r.point, c.point), 0.0f, 1e-4f) << c.s;
        EXPECT_NEAR(glm::distance(r.dir, c.dir), 0.0f, 1e-4f) << c.s;
    }
    const carnaval::RouteSample up = carnaval::route_sample(along({{0, 0, 0}, {0, 5, 0}}), 2.0f);
    EXPECT_EQ(up.dir, glm::vec3(0, 0, -1)) << "no horizontal extent";
    const carnaval::RouteSample one = carnaval::route_sample(along({{3, 4, 5}}), 10.0f);
    EXPECT_EQ(one.point, glm::vec3(3, 4, 5));
    EXPECT_EQ(one.dir, glm::vec3(0, 0, -1));
    EXPECT_EQ(carnaval::route_sample(carnaval::Parade{}, 10.0f).point, glm::vec3(0.0f));
}

TEST(CarnavalRoute, LocateLooksOnlyNearTheHint) {
    // A hairpin: out along x for 100 m, then back 5 m to the side.
    const carnaval::Parade p = along({{0, 0, 0}, {100, 0, 0}, {100, 0, 5}, {0, 0, 5}});
    struct Case {
        float x, z, hint, expect;
    };
    for (const Case& c : {Case{30.0f, 1.0f, 30.0f, 30.0f}, Case{30.0f, 4.0f, 30.0f, 30.0f},
                          Case{30.0f, 4.0f, 175.0f, 175.0f}, Case{30.0f, 1.0f, 175.0f, 175.0f},
                          Case{30.0f, 1.0f, 1000.0f, 1000.0f}}) {
        EXPECT_NEAR(carnaval::route_locate(p, c.x, c.z, c.hint), c.expect, 1e-3f) << c.x << "," << c.z << " @" << c.hint;
    }
    EXPECT_NEAR(carnaval::route_locate(p, 120.0f, 2.5f, 100.0f), 102.5f, 1e-3f) << "the end segment";
}

TEST(CarnavalRoute, ThinningComesBeforeLengthAndFit) {
    const std::vector<glm::vec3> thin = carnaval::thin_route({{0, 0, 0}, {0.3f, 0, 0}, {0.5f, 0, 0}, {0.6f, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(thin, (std::vector<glm::vec3>{{0, 0, 0}, {0.5f, 0, 0}, {2, 0, 0}}));
    const glm::vec3 anchor(0.0f);
    struct Case {
        float length;
        bool fits;
    };
    for (const Case& c : {Case{149.9f, false}, Case{150.0f, true}, Case{449.0f, true}, Case{450.0f, false}})
        EXPECT_EQ(carnaval::route_fits({{-50, 0, 0}, {0, 0, 0}, {c.length - 50.0f, 0, 0}}, anchor), c.fits) << c.length;
    EXPECT_FALSE(carnaval::route_fits({{25, 0, 0}, {300, 0, 0}}, anchor)) << "must pass within 20 m";
}

TEST(CarnavalRoute, FourDirectionsAreTriedInOrder) {
    std::vector<glm::vec3> asked;
    const glm::vec3 d(1, 0, 0);
    // The first direction's route is exactly 450 m: refused; the quarter turn's 225 m fits.
    const carnaval::RouteFinder find = [&](glm::vec3 from, glm::vec3 to) -> std::optional<std::vector<glm::vec3>> {
        asked.push_back(glm::normalize(to - from));
        if (asked.size() == 1) return straight(from, from + glm::normalize(to - from) * 450.0f);
        return straight(from, to);
    };
    const std::optional<std::vector<glm::vec3>> route = carnaval::choose_route(glm::vec3(0.0f), d, find);
    ASSERT_TRUE(route);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NEAR(glm::distance(asked[1], glm::vec3(0, 0, 1)), 0.0f, 1e-5f) << "(-d.z, 0, d.x)";
    EXPECT_NEAR(route->front().z, -95.0f, 1e-4f);
    EXPECT_NEAR(route->back().z, 130.0f, 1e-4f);
    asked.clear();
    const carnaval::RouteFinder none = [&](glm::vec3 from, glm::vec3 to) -> std::optional<std::vector<glm::vec3>> {
        asked.push_back(glm::normalize(to - from));
        return std::nullopt;
    };
    EXPECT_FALSE(carnaval::choose_route(glm::vec3(0.0f), d, none));
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_NEAR(glm::distance(asked[2], -d), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(asked[3], glm::vec3(0, 0, -1)), 0.0f, 1e-5f);
}

TEST(CarnavalRoute, RoadSearchesRefuseRingsAndShortRoads) {
    const worldgen::Road ring = test::road({{-50, 0, 1}, {50, 0, 1}, {0, 0, 40}, {-50, 0, 1}});
    const worldgen::Road short_road = test::road({{-10, 0, 2}, {10, 0, 2}});           // exactly 20 m
    const worldgen::Road just_long = test::road({{-10.005f, 0, 3}, {10.005f, 0, 3}});  // 20.01 m
    const worldgen::Road far_road = test::road({{-100, 0, 50}, {100, 0, 50}});
    struct Case {
        const char* what;
        std::vector<worldgen::Road> roads;
        std::optional<std::size_t> exit;  // the nearest open road of any distance
        bool anchor;                      // one within 60 m
    };
    for (const Case& c : std::vector<Case>{
             {"a ring, however near", {ring}, std::nullopt, false},
             {"20 m is too short", {short_road}, std::nullopt, false},
             {"20.01 m will do", {short_road, just_long}, 1, true},
             {"ties to the earlier", {far_road, far_road}, 0, true},
         }) {
        const std::optional<carnaval::RoadMatch> m = carnaval::nearest_road_step(c.roads, 0, 0.0f, 0.0f, std::nullopt);
        EXPECT_EQ(m ? std::optional<std::size_t>(m->road) : std::nullopt, c.exit) << c.what;
        EXPECT_EQ(carnaval::nearest_road_point_step(c.roads, 0, 0.0f, 0.0f, std::nullopt).has_value(), c.anchor) << c.what;
    }
    worldgen::Road nan_ring = ring;
    nan_ring.points.back().x = std::nanf("");
    EXPECT_TRUE(carnaval::open_road(nan_ring)) << "a coordinate that is no number differs";
    const worldgen::Road road = test::road({{-100, 0, 0}, {100, 0, 0}});
    for (const float z : {59.0f, 60.0f}) {
        const std::optional<carnaval::RoadPointMatch> m = carnaval::nearest_road_point_step({&road, 1}, 0, 5.0f, z, std::nullopt);
        EXPECT_EQ(m.has_value(), z < 60.0f) << z;
        if (m) {
            EXPECT_NEAR(glm::distance(m->point, glm::vec3(5, 0, 0)), 0.0f, 1e-4f);
            EXPECT_NEAR(glm::distance(m->dir, glm::vec3(1, 0, 0)), 0.0f, 1e-4f);
        }
    }
}

TEST(CarnavalRoute, NightIsWhenTheSunIsLow) {
    struct Case {
        float t;
        bool night;
    };
    for (const Case& c : {Case{0.209f, true}, Case{0.791f, true}, Case{0.2f, true}, Case{0.8f, true},
                          Case{0.21f, false}, Case{0.79f, false}, Case{0.5f, false}, Case{0.95f, true}})
        EXPECT_EQ(carnaval::night_at(c.t), c.night) << c.t;
}

TEST(CarnavalStart, ARequestBecomesARouteOrIsCancelled) {
    worldgen::IslandLayout l;
    l.seed = 1337;
    l.roads = {test::road({{-300, 0, 0}, {300, 0, 0}})};
    worldgen::Town far_village, near_village, dutch;
    far_village.name = "Playa Leeuw", far_village.centre = {900, 0}, far_village.culture = 4;
    near_village.name = "Kas di Pali", near_village.centre = {50, 50}, near_village.culture = 4;
    dutch.name = "Klompendam", dutch.centre = {0, 0}, dutch.culture = 3;
    l.towns = {far_village, near_village, dutch};
    const carnaval::RouteFinder find = [](glm::vec3 from, glm::vec3 to) { return std::optional(straight(from, to, 0.3f)); };
    struct Case {
        float z;
        bool starts;
    };
    for (const Case& c : {Case{59.0f, true}, Case{60.0f, false}}) {
        carnaval::Parade p;
        p.request = glm::vec3(10.0f, 0.0f, c.z);
        p.head = 99.0f;
        p.danced = p.crashed = true;
        happenings::Happenings h;
        h.current = happenings::kCarnival;
        h.time_left = 420.0f;
        const std::optional<glm::vec3> r = carnaval::begin_parade(p, h, l, 0.5f, find);
        EXPECT_FALSE(p.request) << "taken";
        EXPECT_EQ(r.has_value(), c.starts) << c.z;
        if (!c.starts) {
            EXPECT_EQ(h.current, happenings::kNone);
            EXPECT_EQ(h.time_left, 0.0f);
            EXPECT_EQ(h.wait, 30.0f);
            continue;
        }
        EXPECT_EQ(h.current, happenings::kCarnival);
        EXPECT_EQ(p.town, "Kas di Pali");
        ASSERT_GE(p.route.size(), 2u);
        EXPECT_NEAR(p.route_dist.back(), 225.0f, 0.5f) << "thinned at 0.5 m, 95 m behind and 130 m ahead";
        EXPECT_EQ(p.head, 52.0f);
        EXPECT_FALSE(p.danced || p.crashed);
        EXPECT_FALSE(p.night);
    }
    EXPECT_EQ(carnaval::route_log_line(225.9f, "Kas di Pali", false), "[carnaval] 225 m of route through Kas di Pali, by day");
    EXPECT_EQ(carnaval::route_log_line(std::nanf(""), "", true), "[carnaval] 0 m of route through , after dark");
    EXPECT_EQ(carnaval::announcement(true, "Kas di Pali"), "KARNAVAL! THE MARCHA DI DESPEDIDA, ALL LIT UP, IN Kas di Pali");
    EXPECT_EQ(carnaval::announcement(false, "Kas di Pali"), "KARNAVAL! THE GRAN MARCHA IS COMING THROUGH Kas di Pali");
    EXPECT_EQ(carnaval::parade_seed(glm::vec3(-2.0f, 5.0f, 3.0f), 1337), (47ull ^ 1337ull ^ 0x9E3779B9B55858B4ull));
    EXPECT_EQ(carnaval::parade_seed(glm::vec3(std::nanf(""), 0.0f, 0.0f), 0), 0x9E3779B9B55858B4ull);
}
