#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "economy/economy.h"
#include "engine/app.h"
#include "menu/auto_repair.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using menu::Condition;
using menu::RepairTimers;

// Steps of `dt` for `seconds`; the number of full repairs that fell due.
int run(RepairTimers& t, Condition& c, float seconds, float dt = 0.05f) {
    int due = 0;
    for (float s = 0.0f; s < seconds - 1e-4f; s += dt) due += menu::auto_repair_step(t, c, dt) ? 1 : 0;
    return due;
}

TEST(MenuAutoRepair, HealsOnlyAfterSixQuietSeconds) {
    RepairTimers t;
    Condition c{50.0f, 40.0f};
    run(t, c, 5.9f);
    EXPECT_FLOAT_EQ(c.health, 50.0f) << "not yet six seconds";
    c.health = 45.0f;  // hit again
    run(t, c, 5.9f);
    EXPECT_FLOAT_EQ(c.health, 45.0f) << "a hit within six seconds starts the wait again";
    run(t, c, 2.0f);
    EXPECT_NEAR(c.health, 45.0f + 1.5f * 1.9f, 0.1f) << "1.5 points a second once healing";
    EXPECT_NEAR(c.engine_health, 40.0f + 1.5f * 1.9f, 0.1f) << "both values heal";
}

TEST(MenuAutoRepair, FromNothingToWholeAndTheFullRepairEvery45Seconds) {
    RepairTimers t;
    Condition c{0.0f, 0.0f};
    int due = run(t, c, 6.0f + 60.0f);
    EXPECT_NEAR(c.health, 90.0f, 0.2f);
    EXPECT_EQ(due, 0) << "45 s of healing but below 95 points";
    due = run(t, c, 4.0f);
    EXPECT_EQ(due, 1) << "the first frame above 95 after 45 s";
    EXPECT_LE(c.health, 100.0f);
    due = run(t, c, 44.0f);
    EXPECT_EQ(due, 0) << "the next one waits another 45 s";
    due = run(t, c, 2.0f);
    EXPECT_EQ(due, 1);
    EXPECT_FLOAT_EQ(c.health, 100.0f) << "capped";
}

// The system in an app: the perk owned, the player in a damaged pickup.
struct RepairApp {
    test::HeadlessApp app{std::chrono::milliseconds(100)};
    eng::Entity car;
    RepairApp() {
        economy::Stats stats;
        stats.upgrades[economy::upgrade::kAutoRepair] = 1;
        app.insert_resource(stats);
        vehicles::Vehicle v;
        v.health = 50.0f;
        v.engine_health = 50.0f;
        car = app.world().spawn(v);
        player::PlayerState p;
        p.vehicle = car;
        app.insert_resource(p);
        app.add_message<vehicles::RepairVehicle>();
        app.add_systems(eng::Update, eng::systems<menu::auto_repair>());
    }
    // Frames of 0.1 s, with the game clock running or paused as an open page pauses it.
    void seconds(float s, bool paused = false) {
        app.world().resource_mut<eng::VirtualTime>()->paused = paused;
        for (float t = 0.0f; t < s - 1e-4f; t += 0.1f) app.update();
    }
    float health() { return app.world().get<vehicles::Vehicle>(car)->health; }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
};

TEST(MenuAutoRepair, TheSystemStopsForFireTheSwitchAndThePausedClock) {
    RepairApp a;
    a.seconds(7.0f);
    const float healed = a.health();
    EXPECT_GT(healed, 50.0f);

    a.app.world().get_mut<vehicles::Vehicle>(a.car)->fire_time = 3.0f;
    a.seconds(2.0f);
    EXPECT_FLOAT_EQ(a.health(), healed) << "burning";
    a.app.world().get_mut<vehicles::Vehicle>(a.car)->wrecked = true;
    a.seconds(1.0f);
    EXPECT_GT(a.health(), healed) << "a wreck's leftover fire time is no fire";
    a.app.world().get_mut<vehicles::Vehicle>(a.car)->fire_time = 0.0f;

    float before = a.health();
    a.stats().upgrades[economy::upgrade::kSwitchedOff] = 8;
    a.seconds(2.0f);
    EXPECT_FLOAT_EQ(a.health(), before) << "switched off";
    a.stats().upgrades[economy::upgrade::kSwitchedOff] = 0;
    a.seconds(0.1f);
    EXPECT_GT(a.health(), before) << "switched on again it heals at once: the quiet timer kept its time";

    before = a.health();
    a.seconds(3.0f, true);
    EXPECT_FLOAT_EQ(a.health(), before) << "the paused clock";
}

}  // namespace
