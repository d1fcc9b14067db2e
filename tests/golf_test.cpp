#include "golf/golf.h"

#include <gtest/gtest.h>

#include <cmath>

#include "golf/systems.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

using golf::Golf;
using golf::RoundInput;
using golf::RoundOutput;

// A course turned a quarter about +y, away from the origin.
golf::GolfCourse course() {
    golf::GolfCourse c;
    c.rotation = glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f));
    c.origin = {100.0f, 6.0f, -40.0f};
    c.sign = golf::to_world(c, golf::kSignBase);
    return c;
}

struct Round {
    Golf golf;
    economy::Stats stats;
    RoundOutput out;
    Round() {
        golf.course = course();
        stats.money = 10;
    }
    const golf::GolfCourse& c() const { return *golf.course; }
    // Starts a round at the sign and hands the round a ball.
    void start() {
        RoundInput in;
        in.g_pressed = true;
        in.player = c().sign + glm::vec3(1.0f, 0.0f, 0.0f);
        step(in);
        golf.ball = eng::Entity{7};
    }
    void step(const RoundInput& in) {
        out.clear();
        golf::step_round(golf, stats, in, out);
    }
    // A frame with the player standing by the ball, which lies at `at` moving at `v`.
    RoundInput by_ball(glm::vec3 at, glm::vec3 v = glm::vec3(0.0f)) const {
        RoundInput in;
        in.dt = 1.0f / 60.0f;
        in.player = at + glm::vec3(0.5f, 0.8f, 0.0f);
        in.ball = golf::BallState{at, v};
        return in;
    }
    // Charges for `held` seconds in 1/60 s frames and lets go.
    float putt(float held) {
        const glm::vec3 at = golf.round->rest;
        const int n = static_cast<int>(std::lround(held * 60.0f));
        for (int i = 0; i < n; ++i) {
            RoundInput in = by_ball(at);
            in.left_held = true;
            step(in);
        }
        step(by_ball(at));
        return out.ball_velocity ? glm::length(*out.ball_velocity) : -1.0f;
    }
};

TEST(GolfCourseFrame, TeesCupsAndLanesFollowThePose) {
    const golf::GolfCourse c = course();
    struct Case {
        std::size_t hole;
        glm::vec3 tee, cup;
    };
    for (const Case& k : {Case{0, {-10.5f, 0.14f, -3.7f}, {-10.5f, 0.0f, 3.6f}},
                          Case{4, {6.3f, 0.14f, -5.2f}, {6.3f, 0.3f, 5.1f}},
                          Case{5, {10.5f, 0.14f, -4.7f}, {10.5f, 0.0f, 4.6f}}}) {
        EXPECT_LT(glm::length(golf::tee_position(c, k.hole) - (c.origin + c.rotation * k.tee)), 1e-4f) << k.hole;
        EXPECT_LT(glm::length(golf::cup_position(c, k.hole) - (c.origin + c.rotation * k.cup)), 1e-4f) << k.hole;
    }
    struct Lane {
        glm::vec3 local;
        bool on;
    };
    for (const Lane& l : {Lane{{-10.5f, 0.14f, 0.0f}, true}, Lane{{-9.25f, 0.2f, 0.0f}, true},
                          Lane{{-9.15f, 0.2f, 0.0f}, false}, Lane{{-10.5f, 0.2f, 4.75f}, true}, Lane{{-10.5f, 0.2f, 4.85f}, false},
                          Lane{{-10.5f, -0.59f, 0.0f}, true}, Lane{{-10.5f, -0.61f, 0.0f}, false}})
        EXPECT_EQ(golf::ball_on_lane(c, 0, c.origin + c.rotation * l.local), l.on) << l.local.x << " " << l.local.z;
}

worldgen::IslandLayout five_towns() {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, 5.0f);
    l.seed = 1337;
    const float radii[] = {60.0f, 90.0f, 40.0f, 80.0f, 70.0f};  // the fifth largest is the third
    for (int i = 0; i < 5; ++i) {
        worldgen::Town t;
        t.centre = {-600.0f + 300.0f * static_cast<float>(i), 0.0f};
        t.radius = radii[i];
        l.towns.push_back(t);
    }
    // A mainland city beyond the island's towns is no candidate, however big.
    l.island_town_count = 5;
    worldgen::Town city;
    city.centre = {2000.0f, 0.0f};
    city.radius = 400.0f;
    l.towns.push_back(city);
    return l;
}

std::size_t nearest_town(const worldgen::IslandLayout& l, glm::vec2 p) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < l.towns.size(); ++i)
        if (glm::length(l.towns[i].centre - p) < glm::length(l.towns[best].centre - p)) best = i;
    return best;
}

TEST(GolfPlacement, TriesTheFourLargestTownsInOrderAndNeverAFifth) {
    const worldgen::IslandLayout l = five_towns();
    // By size: towns 1, 3, 4, 0; town 2 is never tried.
    for (std::size_t open : {std::size_t{1}, std::size_t{3}, std::size_t{0}}) {
        std::vector<std::size_t> asked;
        const auto site = golf::find_course(l, [&](glm::vec3, glm::vec3 centre, glm::quat) {
            const std::size_t town = nearest_town(l, {centre.x, centre.z});
            if (asked.empty() || asked.back() != town) asked.push_back(town);
            return town == open;
        });
        ASSERT_TRUE(site) << open;
        EXPECT_EQ(nearest_town(l, {site->course.origin.x, site->course.origin.z}), open);
        const std::vector<std::size_t> order{1, 3, 4, 0};
        EXPECT_EQ(asked, std::vector<std::size_t>(order.begin(), std::find(order.begin(), order.end(), open) + 1));
    }
    std::vector<std::size_t> asked;
    EXPECT_FALSE(golf::find_course(l, [&](glm::vec3, glm::vec3 centre, glm::quat) {
        asked.push_back(nearest_town(l, {centre.x, centre.z}));
        return false;
    }));
    EXPECT_EQ(asked.size(), 4u * 140u);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), std::size_t{2}), 0);
}

TEST(GolfPlacement, TheSameSeedGivesTheSamePoseFacingTheTown) {
    const worldgen::IslandLayout l = five_towns();
    const auto free = [](glm::vec3, glm::vec3, glm::quat) { return true; };
    const auto a = golf::find_course(l, free), b = golf::find_course(l, free);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->course.origin, b->course.origin);
    EXPECT_EQ(a->course.rotation, b->course.rotation);
    EXPECT_FLOAT_EQ(a->course.origin.y, 5.35f);  // 0.35 m above the highest sample
    // Local +z (tee to cup) points away from the town; the sign stands on the town's side.
    const glm::vec3 along = a->course.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec2 away = glm::normalize(glm::vec2(a->course.origin.x, a->course.origin.z) - l.towns[1].centre);
    EXPECT_NEAR(along.x, away.x, 1e-4f);
    EXPECT_NEAR(along.z, away.y, 1e-4f);
    worldgen::IslandLayout other = l;
    other.seed = 1338;
    EXPECT_NE(golf::find_course(other, free)->course.origin, a->course.origin);
}

TEST(GolfPlacement, ASpreadOfTwoAndAHalfMetresPassesAndTheSkirtReachesAMetreBelow) {
    struct Case {
        float lowest, highest;
        bool ok, fits;
    };
    for (const Case& c : {Case{5.0f, 7.5f, true, true}, Case{5.0f, 7.5001f, true, false}, Case{5.0f, 5.0f, false, false},
                          Case{5.0f, std::nanf(""), true, false}}) {
        EXPECT_EQ(golf::ground_fits({c.ok, c.lowest, c.highest}), c.fits) << c.highest;
    }
    golf::CourseSite site;
    site.course.origin.y = 7.5f + 0.35f;
    site.lowest = 5.0f;
    EXPECT_FLOAT_EQ(golf::skirt_height(site), 3.85f);
    site.lowest = 7.5f;
    EXPECT_FLOAT_EQ(golf::skirt_height(site), 1.35f);
}

TEST(GolfRound, StartsOnlyOnFootNearTheSignWithTheFocusFreeAndThreeDollars) {
    struct Case {
        const char* what;
        float from_sign;
        bool ui_open, in_vehicle;
        std::int64_t money, money_after;
        bool started, refused;
    };
    for (const Case& c : {Case{"3.1 m away", 3.1f, false, false, 10, 10, false, false},
                          Case{"a menu open", 1.0f, true, false, 10, 10, false, false},
                          Case{"from a vehicle", 1.0f, false, true, 10, 10, false, false},
                          Case{"$2", 1.0f, false, false, 2, 2, false, true},
                          Case{"$3", 2.9f, false, false, 3, 0, true, false}}) {
        Round r;
        r.stats.money = c.money;
        RoundInput in;
        in.g_pressed = true;
        in.ui_open = c.ui_open;
        in.in_vehicle = c.in_vehicle;
        in.player = r.c().sign + glm::vec3(0.0f, 0.0f, c.from_sign);
        r.step(in);
        EXPECT_EQ(r.stats.money, c.money_after) << c.what;
        EXPECT_EQ(r.golf.round.has_value(), c.started) << c.what;
        EXPECT_EQ(r.out.spawn_ball.has_value(), c.started) << c.what;
        ASSERT_EQ(r.out.notices.size(), c.refused ? 1u : 0u) << c.what;
        if (c.refused) {
            EXPECT_EQ(r.out.notices[0].text, "$3 A ROUND. THE CLUBS ARE FREE, THE BALL ISN'T.");
        }
        if (c.started) {
            ASSERT_EQ(r.out.stamps.size(), 1u);
            EXPECT_EQ(r.out.stamps[0].text, "HOLE 1: A GENTLE START  (PAR 2)");
            EXPECT_LT(glm::length(*r.out.spawn_ball - golf::tee_position(r.c(), 0)), 1e-5f);
        }
    }
}

TEST(GolfRound, ThePowerSwingsUpAndBackAndATapStillCharges) {
    struct Case {
        float held, speed;
    };
    // 66 frames of 1/60 s are 1.1 s: the full putt; 132 frames are 2.2 s: back to the least.
    for (const Case& c : {Case{1.1f, 9.8f}, Case{2.2f, 0.8f}, Case{0.55f, 0.8f + 4.5f}}) {
        Round r;
        r.start();
        EXPECT_NEAR(r.putt(c.held), c.speed, 1e-3f) << c.held;
        EXPECT_EQ(r.golf.round->strokes_this_hole, 1u);
        EXPECT_TRUE(r.golf.round->moving);
        EXPECT_TRUE(r.out.hold_punch);
    }
    Round tap;
    tap.start();
    RoundInput in = tap.by_ball(tap.golf.round->rest);
    in.left_held = true;
    in.dt = 0.0f;  // a frame that took no time still charges 1/240 s
    tap.step(in);
    EXPECT_FLOAT_EQ(*tap.golf.charge, 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(golf::power(1.0f / 240.0f), 1.0f / 264.0f);
    // The putt goes along the camera's level heading.
    Round aimed;
    aimed.start();
    RoundInput hold = aimed.by_ball(aimed.golf.round->rest);
    hold.left_held = true;
    hold.yaw = 0.3f;
    aimed.step(hold);
    RoundInput let_go = aimed.by_ball(aimed.golf.round->rest);
    let_go.yaw = 0.3f;
    aimed.step(let_go);
    ASSERT_TRUE(aimed.out.ball_velocity);
    const glm::vec3 dir = glm::normalize(*aimed.out.ball_velocity);
    EXPECT_NEAR(dir.x, -std::sin(0.3f), 1e-5f);
    EXPECT_NEAR(dir.z, -std::cos(0.3f), 1e-5f);
    EXPECT_EQ(dir.y, 0.0f);
}

TEST(GolfRound, TheBallDropsOnlySlowAndLowAndHoleFiveCupIsRaised) {
    struct Case {
        const char* what;
        std::size_t hole;
        glm::vec3 off;
        float speed;
        bool holed;
    };
    for (const Case& c : {Case{"slow over the cup", 0, {0.1f, 0.14f, 0.0f}, 1.0f, true},
                          Case{"fast over the cup", 0, {0.0f, 0.14f, 0.0f}, 3.3f, false},
                          Case{"just beside it", 0, {0.23f, 0.14f, 0.0f}, 0.5f, false},
                          Case{"on the raised green", 4, {0.0f, 0.14f, 0.0f}, 0.5f, true},
                          Case{"under the raised green", 4, {0.0f, -0.3f, 0.0f}, 0.0f, true},
                          Case{"bounced high", 0, {0.0f, 0.27f, 0.0f}, 0.5f, false}}) {
        Round r;
        r.start();
        r.golf.round->hole = c.hole;
        r.golf.round->strokes_this_hole = 2;
        const glm::vec3 at = golf::cup_position(r.c(), c.hole) + c.off;
        r.step(r.by_ball(at, {c.speed, 0.0f, 0.0f}));
        EXPECT_EQ(r.golf.round->holed_for.has_value(), c.holed) << c.what;
        EXPECT_EQ(r.stats.golf_holes, c.holed ? 1u : 0u) << c.what;
    }
}

TEST(GolfRound, ResultStampsTestTheStrokeCountBeforeThePar) {
    struct Case {
        std::uint32_t strokes, par;
        const char* text;
        float alpha;
    };
    for (const Case& c : {Case{1, 2, "HOLE IN ONE!!!", 1.0f}, Case{1, 3, "HOLE IN ONE!!!", 1.0f},
                          Case{1, 1, "HOLE IN ONE!!!", 1.0f}, Case{2, 3, "BIRDIE!", 1.0f}, Case{3, 3, "PAR", 1.0f},
                          Case{4, 3, "BOGEY", 0.72f}, Case{5, 3, "DOUBLE BOGEY", 0.72f},
                          Case{7, 3, "7 STROKES. IT'S IN, THOUGH.", 0.72f}}) {
        const feedback::Stamp s = golf::result_stamp(c.strokes, c.par);
        EXPECT_EQ(s.text, c.text) << c.strokes << "/" << c.par;
        EXPECT_FLOAT_EQ(s.color.a, c.alpha) << c.text;
    }
    Round ace;
    ace.start();
    ace.golf.round->strokes_this_hole = 1;
    ace.step(ace.by_ball(golf::cup_position(ace.c(), 0) + glm::vec3(0.0f, 0.14f, 0.0f)));
    EXPECT_EQ(ace.stats.golf_aces, 1u);
    ASSERT_EQ(ace.out.effects.size(), 1u);
    EXPECT_EQ(ace.out.effects[0].count, 80u);
}

TEST(GolfRound, OutOfBoundsAddsAStrokeAndSevenOrMoreAtRestArePickedUp) {
    Round r;
    r.start();
    const glm::vec3 tee = r.golf.round->rest;
    r.golf.round->strokes_this_hole = 6;
    r.golf.round->moving = true;
    // Over a rail: back to the tee, one more stroke, still moving until it is seen at rest.
    r.step(r.by_ball(golf::to_world(r.c(), {-8.5f, 0.14f, 0.0f}), {2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(r.golf.round->strokes_this_hole, 7u);
    EXPECT_EQ(*r.out.move_ball, tee);
    ASSERT_EQ(r.out.notices.size(), 1u);
    EXPECT_EQ(r.out.notices[0].text, "OUT OF BOUNDS. +1");
    EXPECT_TRUE(r.golf.round->moving);
    r.step(r.by_ball(tee));
    ASSERT_EQ(r.out.notices.size(), 1u);
    EXPECT_EQ(r.out.notices[0].text, "7 STROKES: PICKED UP. NEXT HOLE.");
    EXPECT_FALSE(r.golf.aiming);
    // 0.6 s later the next hole begins, the hole scored as played.
    for (int i = 0; i < 40 && r.golf.round->hole == 0; ++i) r.step(r.by_ball(tee));
    ASSERT_EQ(r.golf.round->strokes.size(), 1u);
    EXPECT_EQ(r.golf.round->strokes[0], 7u);
    EXPECT_EQ(r.golf.round->hole, 1u);
    ASSERT_TRUE(r.out.move_player);
    EXPECT_EQ(r.out.stamps.at(0).text, "HOLE 2: THE WINDMILL  (PAR 3)");

    Round eight;
    eight.start();
    eight.golf.round->strokes_this_hole = 7;
    eight.golf.round->moving = true;
    eight.step(eight.by_ball(golf::to_world(eight.c(), {-10.5f, -1.0f, 0.0f})));  // fell off the deck
    eight.step(eight.by_ball(eight.golf.round->rest));
    EXPECT_EQ(eight.golf.round->strokes_this_hole, 8u);
    EXPECT_EQ(*eight.golf.round->holed_for, 1.0f);
}

TEST(GolfRound, WalkingFortySixMetresOffOrDrivingAbandons) {
    for (const bool drive : {false, true}) {
        Round r;
        r.start();
        RoundInput in = r.by_ball(r.golf.round->rest);
        if (drive)
            in.in_vehicle = true;
        else
            in.player = r.c().origin + glm::vec3(46.0f, 0.0f, 0.0f);
        r.step(in);
        EXPECT_FALSE(r.golf.round) << drive;
        EXPECT_FALSE(r.golf.ball) << drive;
        EXPECT_TRUE(r.out.despawn_ball) << drive;
        ASSERT_EQ(r.out.notices.size(), 1u);
        EXPECT_EQ(r.out.notices[0].text, "MINI GOLF: ROUND ABANDONED. THE BALL'S GONE BACK IN THE BOX.");
    }
    // Without its ball the round stands still, however far the player goes.
    Round lost;
    lost.start();
    RoundInput far;
    far.player = lost.c().origin + glm::vec3(100.0f, 0.0f, 0.0f);
    lost.step(far);
    EXPECT_TRUE(lost.golf.round);
}

TEST(GolfFinish, TotalsPayAndKeepTheBest) {
    struct Case {
        std::uint32_t total, best_before;
        const char* stamp;
        std::int64_t prize;
        common::Sfx sound;
    };
    for (const Case& c : {Case{16, 0, "ROUND: 16 (LEVEL PAR)  NEW BEST", 60, common::Sfx::Fanfare},
                          Case{12, 14, "ROUND: 12 (4 UNDER PAR)  NEW BEST", 150, common::Sfx::Fanfare},
                          Case{20, 18, "ROUND: 20 (4 OVER PAR)", 15, common::Sfx::Success},
                          Case{21, 0, "ROUND: 21 (5 OVER PAR)  NEW BEST", 0, common::Sfx::Success},
                          Case{17, 17, "ROUND: 17 (1 OVER PAR)", 15, common::Sfx::Success}}) {
        Round r;
        r.start();
        r.stats.golf_best = c.best_before;
        golf::GolfRound done;
        done.strokes = {c.total - 5, 1, 1, 1, 1, 1};
        golf::finish_round(r.golf, done, r.stats, r.out);
        ASSERT_EQ(r.out.stamps.size(), 2u);
        EXPECT_EQ(r.out.stamps[1].text, c.stamp);
        EXPECT_EQ(r.out.stamps[1].color, glm::vec4(c.total <= 16 ? attractions::kGold : attractions::kBlue, 1.0f));
        EXPECT_EQ(r.out.earnings.empty() ? 0 : r.out.earnings[0].amount, c.prize) << c.total;
        EXPECT_EQ(r.out.sounds.back().sound, c.sound);
        EXPECT_EQ(r.stats.golf_rounds, 1u);
        EXPECT_EQ(r.stats.golf_best, std::min(c.total, c.best_before == 0 ? c.total : c.best_before));
        EXPECT_FALSE(r.golf.round);
        EXPECT_TRUE(r.out.despawn_ball);
    }
}

TEST(GolfPanel, TheLineShowsTheHoleTheStrokesTheBestAndThePowerBar) {
    Golf g;
    std::string line = "untouched";
    EXPECT_FALSE(golf::panel_line(g, 20, line));
    EXPECT_EQ(line, "untouched");
    g.round = golf::GolfRound{};
    g.round->strokes = {2, 4};
    g.round->hole = 2;
    g.round->strokes_this_hole = 1;
    ASSERT_TRUE(golf::panel_line(g, 0, line));
    EXPECT_EQ(line, "MINI GOLF  hole 3 (par 3)  strokes 1  total 7");
    g.aiming = true;
    golf::panel_line(g, 19, line);
    EXPECT_EQ(line, "MINI GOLF  hole 3 (par 3)  strokes 1  total 7   best 19   hold the left button, let go to putt");
    g.charge = 0.55f;
    golf::panel_line(g, 19, line);
    EXPECT_EQ(line, "MINI GOLF  hole 3 (par 3)  strokes 1  total 7   best 19   [######------]");
    g.round->hole = 6;  // finishing: still the last hole's par
    g.charge.reset();
    g.aiming = false;
    golf::panel_line(g, 0, line);
    EXPECT_EQ(line, "MINI GOLF  hole 6 (par 3)  strokes 1  total 7");
}

}  // namespace

namespace {

// The sails as the course puts them up, turned by the physics alone for two minutes: the blade
// that stood up swings in the course's x-y plane (the sails face along the lanes) at 1.3 rad/s.
TEST(GolfSails, TurnByTheirBodyAboutTheCoursesLongAxis) {
    test::HeadlessApp app(eng::Duration(15'625'000));
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    const golf::GolfCourse c = course();
    app.add_systems(eng::Startup, eng::system("put up", [&c](eng::Commands commands) {
                        golf::spawn_sails(commands, c, eng::Handle<eng::Mesh>{}, eng::Handle<eng::StandardMaterial>{});
                    }));
    app.frames(1);
    const auto sails = app.world().query<eng::Entity, eng::With<golf::Sails>>().single();
    ASSERT_TRUE(sails);
    const auto blade_angle = [&] {
        const glm::quat got = app.world().get<eng::Transform>(*sails)->rotation;
        const glm::vec3 local = glm::conjugate(c.rotation) * (got * glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(local.z, 0.0f, 1e-3f);
        return std::atan2(-local.x, local.y);
    };
    const float start = blade_angle();
    const int seconds = 120;
    app.frames(64 * seconds);
    const float turned = std::remainder(blade_angle() - start - 1.3f * float(seconds), 2.0f * 3.14159265f);
    EXPECT_NEAR(turned, 0.0f, 0.05f) << "still turning with the clock";
}

}  // namespace
