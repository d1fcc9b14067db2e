// Hit-stop and slow motion: what the crashes, blasts and big jumps do to the game clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "common/common.h"
#include "engine/transform.h"
#include "juice/juice.h"
#include "player_state/player_state.h"
#include "settings/settings.h"
#include "support/app.h"
#include "support/layout.h"
#include "vehicles/vehicle.h"

namespace {

using namespace std::chrono_literals;
using juice::TimeFx;

constexpr float kDt = 0.016f;

// The juice in a playing headless app with the player and the settings; the player may sit in
// a car held still at a height with a given air time.
struct TimeApp : test::HeadlessApp {
    TimeApp() {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>();
        init_resource<player::PlayerState>();
        init_resource<settings::Settings>();
        add_plugins(juice::JuicePlugin{});
        update();
    }
    eng::Entity drive(float height, float airtime, float wing_area = 0.0f) {
        vehicles::Vehicle v;
        v.airtime = airtime;
        v.handling.wing_area = wing_area;
        eng::GlobalTransform place;
        place.m[3] = glm::vec4(0.0f, height, 0.0f, 1.0f);
        const eng::Entity car = world().spawn(v, place);
        world().resource_mut<player::PlayerState>()->vehicle = car;
        return car;
    }
    void set_airtime(eng::Entity car, float airtime) { world().get_mut<vehicles::Vehicle>(car)->airtime = airtime; }
    void crash(float kmh) { world().write_message(common::GameEvent{common::event::Crash{kmh, {}}}); }
    const TimeFx& fx() { return *world().resource<TimeFx>(); }
    double clock() { return world().resource<eng::VirtualTime>()->relative_speed; }
    void reduced_motion(bool on) { world().resource_mut<settings::Settings>()->reduced_motion = on; }
};

}  // namespace

TEST(JuiceTime, CrashesFreezeTheWorldFromJustOver90KmH) {
    struct Case {
        float kmh, hitstop;
    };
    // The cap of 0.12 s is reached at 98.4 km/h already: the formula's 0.07 bounds the rise.
    for (const Case& c : {Case{90.0f, 0.0f}, Case{91.0f, 0.05f + 1.0f / 120.0f}, Case{98.4f, 0.12f},
                          Case{120.0f, 0.12f}, Case{174.0f, 0.12f}, Case{-5.0f, 0.0f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 0.12f}})
        EXPECT_NEAR(juice::crash_hitstop(c.kmh), c.hitstop, 1e-5f) << c.kmh;
}

TEST(JuiceTime, AHitStopHoldsTheClockNearlyStillAndTheStrongestRequestWins) {
    TimeApp app;
    app.crash(90.0f);
    app.update();
    EXPECT_EQ(app.fx().hitstop, 0.0f);
    EXPECT_EQ(app.clock(), 1.0);

    app.crash(91.0f);
    app.update();
    EXPECT_NEAR(app.fx().hitstop, 0.05f + 1.0f / 120.0f - kDt, 1e-5f) << "less the frame it came in";
    EXPECT_NEAR(app.clock(), 0.04, 1e-6);

    // A crash at 200 km/h and an explosion in one frame: the longer of the two.
    app.crash(200.0f);
    app.world().write_message(common::GameEvent{common::event::Exploded{{}}});
    app.update();
    EXPECT_NEAR(app.fx().hitstop, 0.12f - kDt, 1e-5f);
    // A wreck alone asks for 0.09 s.
    for (int i = 0; i < 10; ++i) app.update();
    EXPECT_EQ(app.clock(), 1.0) << "a hit-stop ends at once";
    app.world().write_message(common::GameEvent{common::event::TotalLoss{{}}});
    app.update();
    EXPECT_NEAR(app.fx().hitstop, 0.09f - kDt, 1e-5f);
}

TEST(JuiceTime, SlowMotionNeedsAGroundVehicleHighUpForLongEnough) {
    struct Case {
        const char* name;
        float ground, height, airtime, wing_area;
        bool slow;
    };
    const Case cases[] = {
        {"4.9 m up", 2.0f, 6.9f, 0.7f, 0.0f, false},
        {"5.1 m up", 2.0f, 7.1f, 0.7f, 0.0f, true},
        {"just 0.6 s in the air", 2.0f, 12.0f, 0.6f, 0.0f, false},
        {"an aircraft", 2.0f, 12.0f, 3.0f, 1.0f, false},
        {"over the sea, 5.1 m above the water", -30.0f, 5.1f, 0.7f, 0.0f, true},
        {"over the sea, 4.9 m above the water", -30.0f, 4.9f, 0.7f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeApp app;
        app.insert_resource(test::flat_layout(4, 4, c.ground));
        app.drive(c.height, c.airtime, c.wing_area);
        for (int i = 0; i < 30; ++i) app.update();
        if (c.slow) {
            EXPECT_NEAR(app.clock(), 0.45, 0.05) << "eased close to 45 %";
            EXPECT_LT(app.fx().slowmo, 1.6f);
        } else {
            EXPECT_EQ(app.clock(), 1.0);
            EXPECT_EQ(app.fx().slowmo, 1.6f);
        }
    }
}

TEST(JuiceTime, AJumpSpendsItsSlowMotionBudgetAndTheGroundRefillsIt) {
    TimeApp app;
    const eng::Entity car = app.drive(20.0f, 1.0f);
    app.update();
    const double first = app.clock();
    EXPECT_LT(first, 1.0);
    EXPECT_GT(first, 0.45) << "eases in, not at once";
    // 1.6 s of budget at 16 ms frames is a hundred frames.
    for (int i = 0; i < 99; ++i) app.update();
    EXPECT_NEAR(app.fx().slowmo, 0.0f, 1e-3f);
    EXPECT_NEAR(app.clock(), 0.45, 0.01);
    for (int i = 0; i < 60; ++i) app.update();
    EXPECT_GT(app.clock(), 0.99) << "the rest of the jump runs at full speed";
    EXPECT_LE(app.fx().slowmo, 0.0f);

    app.set_airtime(car, 0.0f);
    app.update();
    EXPECT_EQ(app.fx().slowmo, 1.6f) << "touching the ground";
    app.set_airtime(car, 1.0f);
    for (int i = 0; i < 10; ++i) app.update();
    EXPECT_LT(app.clock(), 0.8) << "the next jump slows down again";

    // Getting out mid-jump keeps the budget as it is and lets the clock ease back.
    const float left = app.fx().slowmo;
    app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    for (int i = 0; i < 60; ++i) app.update();
    EXPECT_EQ(app.fx().slowmo, left);
    EXPECT_GT(app.clock(), 0.99);
}

TEST(JuiceTime, ReducedMotionReturnsTheClockToFullSpeedAtOnce) {
    TimeApp app;
    app.drive(20.0f, 1.0f);
    for (int i = 0; i < 20; ++i) app.update();
    ASSERT_LT(app.clock(), 0.6);
    app.reduced_motion(true);
    app.update();
    EXPECT_EQ(app.clock(), 1.0);
    EXPECT_EQ(app.fx().speed, 1.0f);
    app.crash(200.0f);
    app.update();
    EXPECT_EQ(app.clock(), 1.0) << "no hit-stop either";
    EXPECT_EQ(app.fx().hitstop, 0.0f);
}

TEST(JuiceTime, TheClockIsLeftAloneWhenItIsCloseEnough) {
    TimeApp app;
    app.world().resource_mut<eng::VirtualTime>()->relative_speed = 1.0005;
    app.update();
    EXPECT_EQ(app.clock(), 1.0005) << "within 0.001 of the wanted speed";
    app.world().resource_mut<eng::VirtualTime>()->relative_speed = 0.7;
    app.update();
    EXPECT_EQ(app.clock(), 1.0) << "put back when it strays";
}
