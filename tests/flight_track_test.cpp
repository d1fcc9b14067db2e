// The flight as the tower sees it, on a small flat world with the island strip along z and a
// strait runway along x: the instruments read off the aircraft, the take-off and landing calls,
// and touchdowns graded, stamped and paid.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "flight/flight.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/layout.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using namespace std::chrono_literals;
using vehicles::VehicleKind;

constexpr float kDegree = 3.14159265358979f / 180.0f;

// The island strip from (0, -500) to (0, 500): end 0 at +z is landed on heading 360 (runway 36),
// end 1 at -z heading 180 (runway 18). The strait runway lies along x at x = 3000.
worldgen::IslandLayout airfield() {
    worldgen::IslandLayout l = test::flat_layout(8, 8, 0.0f);
    l.runway = test::footprint({0.0f, 0.0f}, {0.0f, 1.0f}, 1000.0f, 40.0f);
    l.footprints = {test::footprint({3000.0f, 0.0f}, {1.0f, 0.0f}, 1000.0f, 50.0f)};
    return l;
}

// A rotation whose forward (-Z) points along the horizontal (x, z).
glm::quat facing(glm::vec2 dir) { return glm::angleAxis(std::atan2(-dir.x, -dir.y), glm::vec3(0.0f, 1.0f, 0.0f)); }

struct Tower {
    test::HeadlessApp app{100ms};
    eng::Entity aircraft;

    explicit Tower(VehicleKind kind = VehicleKind::PrivateJet, worldgen::IslandLayout layout = airfield()) {
        app.with_shared_messages();
        app.add_message<feedback::Stamp>();
        app.add_message<economy::Earn>();
        app.collect<feedback::Stamp>().collect<common::Notify>().collect<economy::Earn>();
        app.insert_resource(std::move(layout));
        app.init_resource<player::PlayerState>();
        app.init_resource<flight::Flight>();
        app.add_systems(eng::Update, eng::systems<flight::track_flight>());
        vehicles::Vehicle v;
        v.kind = kind;
        v.grounded_wheels = 3;
        aircraft = app.world().spawn(v, eng::GlobalTransform{}, eng::LinearVelocity{});
        app.world().resource_mut<player::PlayerState>()->vehicle = aircraft;
    }
    flight::Flight& flight() { return *app.world().resource_mut<flight::Flight>(); }
    // Where the aircraft is, which way it looks and how fast it goes; `grounded` wheels touch.
    void pose(glm::vec3 at, glm::quat turn, glm::vec3 velocity, bool grounded) {
        eng::World& w = app.world();
        w.get_mut<eng::GlobalTransform>(aircraft)->m = glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(turn);
        w.get_mut<eng::LinearVelocity>(aircraft)->value = velocity;
        w.get_mut<vehicles::Vehicle>(aircraft)->grounded_wheels = grounded ? 3 : 0;
    }
    void aloft(glm::vec3 at, glm::vec2 heading = {0.0f, 1.0f}, float vy = 0.0f) {
        pose(at, facing(heading), {heading.x * 60.0f, vy, heading.y * 60.0f}, false);
    }
    void down(glm::vec3 at) { pose({at.x, 1.0f, at.z}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f), true); }
    std::vector<feedback::Stamp>& stamps() { return app.collected<feedback::Stamp>(); }
    std::vector<common::Notify>& notices() { return app.collected<common::Notify>(); }
    std::vector<economy::Earn>& earnings() { return app.collected<economy::Earn>(); }
    void forget() {
        stamps().clear();
        notices().clear();
        earnings().clear();
    }
    // A flight of `secs` that ends with its last airborne frame at `vy`.
    void land(glm::vec3 at, float vy, float secs = 12.0f) {
        flight().air_time = secs;
        flight().last_vy = vy;
        flight().takeoff_called = true;
        flight().landing_cleared = true;
        down(at);
        app.frames(1);
    }
};

TEST(FlightGrades, TouchdownsAreGradedBySinkAndPaidOnlyOnARunway) {
    struct Case {
        float vy;
        glm::vec3 at;
        const char* stamp;
        glm::vec4 colour;
        std::int64_t pay;  // 0: none
        const char* notice;
    };
    const glm::vec3 strip_mid{0.0f, 0.0f, 0.0f};
    const glm::vec3 field{400.0f, 0.0f, 0.0f};
    const glm::vec3 strait{3000.0f, 0.0f, 10.0f};
    const Case cases[] = {
        {-0.6f, strip_mid, "LANDING: BUTTER!  0.6 M/S", common::palette::kGold, 150,
         "DORVEL TOWER: Welcome to Dorvel International, Dorvel Jet One. That was BUTTER! (0.6 m/s). Taxi to "
         "wherever. The duty free sells cheese."},
        {-0.99f, strip_mid, "LANDING: BUTTER!  1.0 M/S", common::palette::kGold, 150, "That was BUTTER! (1.0 m/s)"},
        {-1.0f, strip_mid, "LANDING: SMOOTH  1.0 M/S", common::palette::kMint, 80, "That was SMOOTH (1.0 m/s)"},
        {-2.0f, strip_mid, "LANDING: FIRM  2.0 M/S", common::palette::kSkyBlue, 30, "That was FIRM (2.0 m/s)"},
        {-3.5f, strip_mid, "LANDING: HARD  3.5 M/S", common::palette::kCoral, 0,
         "Welcome to Dorvel International, Dorvel Jet One. That was HARD (3.5 m/s)"},
        {-6.0f, strip_mid, "LANDING: A CRASH WITH EXTRA STEPS  6.0 M/S", common::palette::kCoral, 0,
         "That was A CRASH WITH EXTRA STEPS (6.0 m/s)"},
        // A climbing last frame is no sink at all, and never "-0.0".
        {4.0f, strip_mid, "LANDING: BUTTER!  0.0 M/S", common::palette::kGold, 150, "That was BUTTER! (0.0 m/s)"},
        {-0.5f, field, "LANDING: BUTTER!  0.5 M/S", common::palette::kGold, 0,
         "DORVEL TOWER: Dorvel Jet One, that wasn't the runway. Landing: BUTTER! (0.5 m/s)."},
        {-1.5f, strait, "LANDING: SMOOTH  1.5 M/S", common::palette::kMint, 80,
         "Welcome to Dorvel Intercontinental, Dorvel Jet One. That was SMOOTH (1.5 m/s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        Tower t;
        t.land(c.at, c.vy);
        ASSERT_EQ(t.stamps().size(), 1u);
        EXPECT_EQ(t.stamps()[0].text, c.stamp);
        EXPECT_EQ(t.stamps()[0].color, c.colour);
        if (c.pay > 0) {
            ASSERT_EQ(t.earnings().size(), 1u);
            EXPECT_EQ(t.earnings()[0].reason, "LANDING");
            EXPECT_EQ(t.earnings()[0].amount, c.pay);
            EXPECT_FALSE(t.earnings()[0].at);
            EXPECT_FALSE(t.earnings()[0].chaos);
        } else {
            EXPECT_TRUE(t.earnings().empty());
        }
        ASSERT_EQ(t.notices().size(), 1u);
        EXPECT_NE(t.notices()[0].text.find(c.notice), std::string::npos) << t.notices()[0].text;
        EXPECT_EQ(t.notices()[0].kind, 2);
        const flight::Flight& f = t.flight();
        ASSERT_TRUE(f.last_landing);
        EXPECT_EQ(f.last_landing->on_runway, c.at != field);
        EXPECT_FALSE(std::signbit(f.last_landing->sink));
        EXPECT_EQ(f.landings, 1u);
        EXPECT_EQ(f.air_time, 0.0f);
        EXPECT_TRUE(f.flying) << "the touchdown frame still counts as flying";
        EXPECT_FALSE(f.takeoff_called);
        EXPECT_FALSE(f.landing_cleared);
    }
}

TEST(FlightGrades, AHopOfTwoAndAHalfSecondsIsNotGradedAndKeepsTheCalls) {
    Tower t;
    t.land({0.0f, 0.0f, 0.0f}, -1.5f, 2.5f);
    EXPECT_TRUE(t.stamps().empty());
    EXPECT_TRUE(t.notices().empty());
    EXPECT_TRUE(t.earnings().empty());
    EXPECT_EQ(t.flight().air_time, 0.0f);
    EXPECT_FALSE(t.flight().last_landing);
    EXPECT_TRUE(t.flight().takeoff_called);
    EXPECT_TRUE(t.flight().landing_cleared);
    t.land({0.0f, 0.0f, 0.0f}, -1.5f, 2.51f);
    ASSERT_EQ(t.stamps().size(), 1u);
    EXPECT_EQ(t.stamps()[0].text, "LANDING: SMOOTH  1.5 M/S");
}

// A pilot's leg must not be paid an earlier landing's grade: the last landing stays for good,
// and the count tells a new one from it.
TEST(FlightGrades, TheLastLandingStaysAndTheCountTellsANewOneFromIt) {
    Tower t;
    t.land({0.0f, 0.0f, 0.0f}, -0.4f);
    ASSERT_TRUE(t.flight().last_landing);
    EXPECT_EQ(t.flight().last_landing->grade, "BUTTER!");
    EXPECT_EQ(t.flight().landings, 1u);
    t.land({0.0f, 0.0f, 0.0f}, -5.0f, 1.0f);  // a hop
    t.app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    t.app.frames(2);
    EXPECT_EQ(t.flight().landings, 1u);
    ASSERT_TRUE(t.flight().last_landing);
    EXPECT_EQ(t.flight().last_landing->grade, "BUTTER!");
    t.app.world().resource_mut<player::PlayerState>()->vehicle = t.aircraft;
    t.land({400.0f, 0.0f, 0.0f}, -2.5f);
    EXPECT_EQ(t.flight().landings, 2u);
    EXPECT_EQ(t.flight().last_landing->grade, "FIRM");
    EXPECT_FALSE(t.flight().last_landing->on_runway);
    EXPECT_FLOAT_EQ(t.flight().last_landing->sink, 2.5f);
}

TEST(FlightGrades, TheWashingMachineHasACallsignAndACarIsNoAircraft) {
    EXPECT_EQ(flight::callsign(VehicleKind::WashingMachine), "Washing Machine One");
    EXPECT_EQ(flight::callsign(VehicleKind::PrivateJet), "Dorvel Jet One");
    Tower washer(VehicleKind::WashingMachine);
    washer.land({0.0f, 0.0f, 0.0f}, -0.2f);
    ASSERT_EQ(washer.notices().size(), 1u);
    EXPECT_NE(washer.notices()[0].text.find(", Washing Machine One. That was BUTTER!"), std::string::npos);
    Tower car(VehicleKind::Hatchback);
    car.land({0.0f, 0.0f, 0.0f}, -0.2f);
    EXPECT_TRUE(car.stamps().empty());
    EXPECT_FALSE(car.flight().flying);
    EXPECT_EQ(car.flight().air_time, 0.0f);
}

TEST(FlightCalls, TakeOffNamesThePrimaryRunwaysEndByTheHeadingOnce) {
    struct Case {
        const char* what;
        glm::vec3 at;
        glm::vec2 heading;
        const char* runway;  // nullptr: no call
    };
    const Case cases[] = {
        {"along +d over end 1's number", {0.0f, 5.0f, -300.0f}, {0.0f, 1.0f}, "18"},
        {"along -d", {0.0f, 5.0f, 300.0f}, {0.0f, -1.0f}, "36"},
        {"the strait runway, a little along d", {3000.0f, 5.0f, 0.0f}, {0.8f, 0.6f}, "18"},
        {"the strait runway, a little against d", {3000.0f, 5.0f, 0.0f}, {0.8f, -0.6f}, "36"},
        {"off every runway", {400.0f, 5.0f, 0.0f}, {0.0f, 1.0f}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tower t;
        t.aloft(c.at, c.heading);
        t.app.frames(1);
        if (!c.runway) {
            EXPECT_TRUE(t.notices().empty());
            EXPECT_FALSE(t.flight().takeoff_called);
            continue;
        }
        ASSERT_EQ(t.notices().size(), 1u);
        EXPECT_EQ(t.notices()[0].text, std::string("DORVEL TOWER: Dorvel Jet One, cleared for take-off, runway ") +
                                           c.runway + ". Try not to hit the windmill.");
        EXPECT_EQ(t.notices()[0].kind, 2);
        EXPECT_TRUE(t.flight().flying);
        EXPECT_NEAR(t.flight().air_time, 0.1f, 1e-6f);
        // A hop down and up again is the same flight for the tower.
        t.down(c.at);
        t.app.frames(1);
        t.aloft(c.at, c.heading);
        t.app.frames(3);
        EXPECT_EQ(t.notices().size(), 1u) << "one call until a graded landing";
    }
    // After a graded landing the next lift-off is called again.
    Tower t;
    t.land({0.0f, 0.0f, 0.0f}, -1.0f);
    t.forget();
    t.app.frames(1);
    t.aloft({0.0f, 5.0f, 0.0f});
    t.app.frames(1);
    ASSERT_EQ(t.notices().size(), 1u);
    EXPECT_NE(t.notices()[0].text.find("cleared for take-off, runway 18"), std::string::npos);
}

TEST(FlightCalls, LandingClearanceNeedsTheRangeTheLineAndASink) {
    const worldgen::IslandLayout l = airfield();
    // Out beyond end 1 (0, -500) on the centreline, heading along +d.
    const auto beyond_end1 = [](float r) { return glm::vec2(0.0f, -500.0f - r); };
    const float across = std::sqrt(1.0f - 0.85f * 0.85f);
    ASSERT_EQ(glm::length(glm::vec2(across, 0.85f)), 1.0f) << "a forward whose dot with d is exactly 0.85";
    struct Case {
        const char* what;
        glm::vec2 at, forward;
        std::optional<std::size_t> end;
    };
    const Case cases[] = {
        {"300 m out", beyond_end1(300.0f), {0.0f, 1.0f}, std::nullopt},
        {"301 m out", beyond_end1(301.0f), {0.0f, 1.0f}, 1},
        {"2999 m out", beyond_end1(2999.0f), {0.0f, 1.0f}, 1},
        {"3000 m out", beyond_end1(3000.0f), {0.0f, 1.0f}, std::nullopt},
        {"heading at a dot of 0.85", beyond_end1(1000.0f), {across, 0.85f}, std::nullopt},
        {"heading away", beyond_end1(1000.0f), {0.0f, -1.0f}, std::nullopt},
        {"no horizontal forward", beyond_end1(1000.0f), {0.0f, 0.0f}, std::nullopt},
        {"off to the side", {-900.0f, -1000.0f}, {0.0f, 1.0f}, std::nullopt},
        {"beyond end 0 heading along -d", {0.0f, 1500.0f}, {0.0f, -1.0f}, 0},
        {"past end 1 over the runway", {0.0f, 0.0f}, {0.0f, 1.0f}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(flight::landing_end(l, c.at, c.forward), c.end) << c.what;

    Tower t;
    t.flight().takeoff_called = true;
    t.flight().air_time = 9.8f;
    t.aloft({0.0f, 100.0f, -2500.0f}, {0.0f, 1.0f}, -3.0f);
    t.app.frames(1);
    EXPECT_TRUE(t.notices().empty()) << "9.9 s aloft: not yet 10 s";
    t.flight().air_time = 10.0f;
    t.aloft({0.0f, 100.0f, -2500.0f}, {0.0f, 1.0f}, -0.5f);
    t.app.frames(1);
    EXPECT_TRUE(t.notices().empty()) << "not sinking faster than 0.5 m/s";
    t.aloft({0.0f, 100.0f, -2500.0f}, {0.0f, 1.0f}, -0.6f);
    t.app.frames(1);
    ASSERT_EQ(t.notices().size(), 1u);
    EXPECT_EQ(t.notices()[0].text,
              "DORVEL TOWER: Dorvel Jet One, wind calm, cleared to land runway 18. Cows on the runway: probably none. "
              "Watch the lights: two red, two white.");
    EXPECT_TRUE(t.flight().landing_cleared);
    t.app.frames(5);
    EXPECT_EQ(t.notices().size(), 1u) << "cleared once";
}

TEST(FlightCalls, LeavingTheAircraftClearsFlyingAndAirTimeOnly) {
    Tower t;
    t.aloft({0.0f, 50.0f, -300.0f});
    t.app.frames(3);
    const flight::Flight before = t.flight();
    ASSERT_TRUE(before.flying && before.takeoff_called);
    t.app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    t.app.frames(1);
    const flight::Flight& after = t.flight();
    EXPECT_FALSE(after.flying);
    EXPECT_EQ(after.air_time, 0.0f);
    EXPECT_TRUE(after.takeoff_called);
    EXPECT_EQ(after.altitude, before.altitude);
    EXPECT_EQ(after.speed_kmh, before.speed_kmh);
    EXPECT_EQ(after.last_vy, before.last_vy);
    // The aircraft gone while sitting in it is the same.
    t.app.world().resource_mut<player::PlayerState>()->vehicle = t.aircraft;
    t.app.frames(1);
    t.app.world().despawn(t.aircraft);
    t.app.frames(1);
    EXPECT_FALSE(t.flight().flying);
    EXPECT_EQ(t.flight().air_time, 0.0f);
}

TEST(FlightCalls, AnAircraftThatNeverLeavesTheGroundSendsNothing) {
    Tower t;
    t.pose({0.0f, 1.0f, 0.0f}, facing({0.0f, 1.0f}), {0.0f, 0.0f, 40.0f}, true);
    t.app.frames(30);
    // Wheels off but within 1.5 m of the ground is not airborne either.
    t.pose({0.0f, 1.5f, 0.0f}, facing({0.0f, 1.0f}), {0.0f, 0.0f, 40.0f}, false);
    t.app.frames(30);
    EXPECT_TRUE(t.notices().empty());
    EXPECT_TRUE(t.stamps().empty());
    EXPECT_FALSE(t.flight().flying);
    EXPECT_EQ(t.flight().air_time, 0.0f);
}

TEST(FlightInstruments, ReadOffTheAircraftsAxes) {
    struct Case {
        const char* what;
        glm::quat turn;
        float pitch, roll, heading;
    };
    const glm::vec3 x{1.0f, 0.0f, 0.0f}, y{0.0f, 1.0f, 0.0f}, z{0.0f, 0.0f, 1.0f};
    const Case cases[] = {
        {"level, north", glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f},
        {"10 degrees nose up", glm::angleAxis(10.0f * kDegree, x), 10.0f, 0.0f, 0.0f},
        {"30 degrees right bank", glm::angleAxis(-30.0f * kDegree, z), 0.0f, 30.0f, 0.0f},
        {"30 degrees left bank", glm::angleAxis(30.0f * kDegree, z), 0.0f, -30.0f, 0.0f},
        {"heading 90", glm::angleAxis(-90.0f * kDegree, y), 0.0f, 0.0f, 90.0f},
        {"heading 270", glm::angleAxis(90.0f * kDegree, y), 0.0f, 0.0f, 270.0f},
        {"heading 90, banked right and climbing",
         glm::angleAxis(-90.0f * kDegree, y) * glm::angleAxis(5.0f * kDegree, x) * glm::angleAxis(-20.0f * kDegree, z),
         5.0f, 20.0f, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scaled: the axes are taken at unit length.
        const std::optional<flight::Attitude> a =
            flight::attitude_of(glm::mat4_cast(c.turn) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->pitch, c.pitch, 1e-3f);
        EXPECT_NEAR(a->roll, c.roll, 1e-3f);
        EXPECT_NEAR(a->heading, c.heading, 1e-3f);
        EXPECT_GE(a->heading, 0.0f);
    }
    glm::mat4 flat(1.0f);
    flat[1] = glm::vec4(0.0f);
    EXPECT_FALSE(flight::attitude_of(flat));
}

TEST(FlightInstruments, SpeedHeightsAndClimbAndASquashedAircraftKeepsTheLast) {
    worldgen::IslandLayout sea = airfield();
    for (float& h : sea.heights) h = -12.0f;
    Tower t(VehicleKind::PrivateJet, std::move(sea));
    t.pose({10.0f, 40.0f, 20.0f}, glm::angleAxis(10.0f * kDegree, glm::vec3(1.0f, 0.0f, 0.0f)),
           {0.0f, 3.0f, -50.0f}, false);
    t.app.frames(1);
    flight::Flight f = t.flight();
    EXPECT_NEAR(f.pitch, 10.0f, 1e-3f);
    EXPECT_NEAR(f.speed_kmh, std::sqrt(9.0f + 2500.0f) * 3.6f, 1e-3f);
    EXPECT_EQ(f.altitude, 40.0f);
    EXPECT_EQ(f.height_agl, 40.0f) << "the sea counts as 0";
    EXPECT_EQ(f.vertical_speed, 3.0f);
    EXPECT_EQ(f.last_vy, 3.0f);
    t.app.world().get_mut<eng::GlobalTransform>(t.aircraft)->m[2] = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
    t.app.world().get_mut<eng::LinearVelocity>(t.aircraft)->value = glm::vec3(0.0f, -20.0f, 0.0f);
    t.app.frames(1);
    EXPECT_EQ(t.flight().pitch, f.pitch);
    EXPECT_EQ(t.flight().vertical_speed, f.vertical_speed);
    EXPECT_FALSE(std::isnan(t.flight().heading));
}

}  // namespace
