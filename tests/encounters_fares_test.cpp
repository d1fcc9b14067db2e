// Fares: getting a hitchhiker in, the meter, crashes, remarks, and the two ways a ride ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "characters/characters.h"
#include "chatter/chatter.h"
#include "encounters/encounters.h"
#include "engine/ecs.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "support/encounter_world.h"
#include "talk/talk.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using test::placed_at;
using vehicles::VehicleKind;

// Crashes the next frame sends, as the damage code would: early in the frame, so they last two.
struct PendingCrashes {
    std::vector<float> kmh;
};

void send_crashes(eng::ResMut<PendingCrashes> pending, eng::MessageWriter<common::GameEvent> events) {
    for (const float kmh : pending->kmh) events.write(common::GameEvent{common::event::Crash{kmh, glm::vec3(0.0f)}});
    pending->kmh.clear();
}

struct FareWorld : test::EncounterWorld {
    Entity car;
    Entity hiker;
    std::string name;

    explicit FareWorld(VehicleKind kind = VehicleKind::BeigeSedan) {
        app.init_resource<PendingCrashes>();
        app.add_systems(eng::First, eng::systems<send_crashes>());
        car = drive(kind, {0.0f, 5.0f, 0.0f});
        hiker = world().spawn(encounters::Hitchhiker{"Puddleford", characters::Look{.shirt = 5},
                                                     {0.0f, 5.0f, -400.0f}, 3.0f, true},
                              characters::Character{}, npc::Pedestrian{}, placed_at({3.0f, 5.0f, 0.0f}));
        name = talk::npc_name(hiker.bits());
    }
    encounters::FareRecord& fare() { return *state().fare; }
    const tasks::Task& fare_task() { return *task(fare().task); }
    void crash(float kmh) { world().resource_mut<PendingCrashes>()->kmh.push_back(kmh); }
    // The passenger let out again: the one person with a `Pedestrian` but not the stand-in.
    std::vector<Entity> walkers() {
        std::vector<Entity> out;
        world().query<Entity, eng::With<npc::Pedestrian>>().each([&](Entity e) { out.push_back(e); });
        return out;
    }
    std::vector<common::Notify>& notices() { return app.collected<common::Notify>(); }
};

TEST(EncountersFares, APickUpNeedsTheVehicleAtThreeMetresASecondAtMost) {
    for (const float speed : {3.0f, 3.01f}) {
        FareWorld w;
        w.speed(w.car, {0.0f, 0.0f, -speed});
        w.app.update();
        EXPECT_EQ(w.state().fare.has_value(), speed <= 3.0f) << speed;
        EXPECT_EQ(w.world().alive(w.hiker), speed > 3.0f) << speed;
    }
    // Nor a wreck, nor a hitchhiker beyond the vehicle's half length and 5 m.
    FareWorld wreck;
    wreck.vehicle(wreck.car).wrecked = true;
    wreck.app.update();
    EXPECT_FALSE(wreck.state().fare);
    FareWorld far;
    far.move(far.hiker, {7.2f, 5.0f, 0.0f});
    far.app.update();
    EXPECT_FALSE(far.state().fare);
}

TEST(EncountersFares, TheMeterStartsAt88ForFourHundredMetresAnd132InTheNotATaxi) {
    const struct {
        VehicleKind kind;
        float meter;
        const char* title;
    } cases[] = {{VehicleKind::BeigeSedan, 88.0f, "Passenger: "}, {VehicleKind::NotATaxi, 132.0f, "Fare: "}};
    for (const auto& c : cases) {
        FareWorld w(c.kind);
        w.app.update();
        ASSERT_TRUE(w.state().fare);
        EXPECT_NEAR(w.fare().meter, c.meter, 0.071f);  // the ride may have begun this frame
        EXPECT_EQ(encounters::starting_meter(400.0f, c.kind == VehicleKind::NotATaxi), c.meter);
        EXPECT_EQ(w.fare().taxi, c.kind == VehicleKind::NotATaxi);
        EXPECT_EQ(w.fare().passenger, w.name);
        EXPECT_EQ(w.fare().look.shirt, 5u);
        const tasks::Task& t = w.fare_task();
        EXPECT_EQ(t.title, c.title + w.name);
        EXPECT_EQ(t.description,
                  "Take " + w.name + " to Puddleford. The tip shrinks as you dawdle, and every time you crash.");
        EXPECT_EQ(t.kind, tasks::code(tasks::TaskKind::Fare));
        EXPECT_EQ(t.label, "Drop-off");
        EXPECT_FLOAT_EQ(t.radius, 30.0f);
        EXPECT_FALSE(t.giver);
        EXPECT_EQ(t.target, glm::vec3(0.0f, 5.0f, -400.0f));
        ASSERT_FALSE(w.says().empty());
        EXPECT_EQ(w.says()[0].text, "THANKS! Puddleford, PLEASE. NO RUSH. (RUSH.)");
        EXPECT_EQ(w.says()[0].speaker, w.car);
        EXPECT_FLOAT_EQ(w.says()[0].height, 2.8f);
        ASSERT_EQ(w.app.collected<common::PlaySfx>().size(), 1u);
        EXPECT_EQ(w.app.collected<common::PlaySfx>()[0].sound, common::Sfx::Click);
        EXPECT_FALSE(w.world().alive(w.hiker));
    }
}

TEST(EncountersFares, DollarsDropOrRoundTheirFractionAndSaturate) {
    const struct {
        float value;
        std::int64_t dropped, rounded;
    } cases[] = {
        {88.9f, 88, 89},
        {10.5f, 10, 11},
        {-2.5f, -2, -3},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::max()},
        {-1e30f, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encounters::dollars_dropping_fraction(c.value), c.dropped) << c.value;
        EXPECT_EQ(encounters::dollars_rounded(c.value), c.rounded) << c.value;
    }
}

TEST(EncountersFares, DawdlingAndCrashesShrinkTheMeterDownToTen) {
    FareWorld w;
    w.app.update();
    ASSERT_TRUE(w.state().fare);
    w.fare().meter = 50.0f;
    w.app.update();
    EXPECT_NEAR(w.fare().meter, 49.93f, 1e-4f);
    EXPECT_EQ(w.fare_task().reward, 50);

    // Two crashes within 3 s cost 15 once; a soft knock costs nothing.
    w.crash(40.0f);
    w.app.update();
    EXPECT_NEAR(w.fare().meter, 34.86f, 1e-4f);
    EXPECT_EQ(w.says().back().text, chatter::line_ref_text(16, 92));
    EXPECT_EQ(w.says().back().speaker, w.car);
    w.app.frames(10);
    w.crash(80.0f);
    w.app.update();
    EXPECT_NEAR(w.fare().meter, 34.86f - 0.07f * 11.0f, 1e-3f);
    w.app.frames(20);
    w.crash(25.0f);
    w.app.update();
    EXPECT_NEAR(w.fare().meter, 34.86f - 0.07f * 32.0f, 1e-3f);

    w.fare().meter = 12.0f;
    w.crash(90.0f);
    w.app.update();
    EXPECT_FLOAT_EQ(w.fare().meter, 10.0f);
    w.app.frames(30);
    EXPECT_FLOAT_EQ(w.fare().meter, 10.0f);
    EXPECT_EQ(w.fare_task().reward, 10);
}

TEST(EncountersFares, CrashesPastTheFirstInAFrameWaitForTheNext) {
    FareWorld w;
    w.app.update();
    ASSERT_TRUE(w.state().fare);
    const float start = w.fare().meter;
    w.crash(60.0f);
    w.crash(60.0f);
    w.app.update();
    EXPECT_NEAR(w.fare().meter, start - 0.07f - 15.0f, 1e-4f);
    w.fare().crash_cooldown = 0.0f;
    w.app.update();  // the second one
    EXPECT_NEAR(w.fare().meter, start - 0.14f - 30.0f, 1e-4f);
    w.fare().crash_cooldown = 0.0f;
    w.app.update();  // and no more
    EXPECT_NEAR(w.fare().meter, start - 0.21f - 30.0f, 1e-4f);

    // Read also while no fare runs: a crash before the pick-up costs the fare nothing.
    FareWorld v;
    v.move(v.hiker, {100.0f, 5.0f, 0.0f});
    v.crash(60.0f);
    v.app.update();
    v.move(v.hiker, {3.0f, 5.0f, 0.0f});
    v.app.frames(2);  // the crash is still about as the ride begins
    ASSERT_TRUE(v.state().fare);
    EXPECT_GT(v.fare().meter, 87.8f);
}

TEST(EncountersFares, ThePassengerRemarksAfterEightSecondsThenEveryFourteenToTwentyOne) {
    FareWorld w;
    w.app.update();
    ASSERT_TRUE(w.state().fare);
    w.says().clear();
    const std::string remark = w.name + ": " + chatter::line_ref_text(16, 91);
    int frames = 0;
    while (w.says().empty() && frames < 200) {
        w.app.update();
        ++frames;
    }
    EXPECT_NEAR(frames, 80, 1);
    ASSERT_EQ(w.says().size(), 1u);
    EXPECT_EQ(w.says()[0].text, remark);
    EXPECT_EQ(w.says()[0].speaker, w.car);
    EXPECT_GE(w.fare().chat_timer, 14.0f);
    EXPECT_LT(w.fare().chat_timer, 21.0f);
}

TEST(EncountersFares, ArrivingUnderThirtyMetresAndSixMetresASecondPays) {
    const struct {
        float off, speed;
        bool taxi;
        bool paid;
    } cases[] = {
        {29.0f, 5.9f, false, true},
        {29.0f, 5.9f, true, true},
        {30.0f, 5.9f, false, false},
        {29.0f, 6.0f, false, false},
    };
    for (const auto& c : cases) {
        FareWorld w(c.taxi ? VehicleKind::NotATaxi : VehicleKind::BeigeSedan);
        w.app.update();
        ASSERT_TRUE(w.state().fare);
        const std::uint32_t id = w.fare().task;
        w.move(w.car, {0.0f, 5.0f, -400.0f + c.off});
        w.speed(w.car, {0.0f, 0.0f, -c.speed});
        w.app.update();
        EXPECT_EQ(!w.state().fare, c.paid) << c.off << " " << c.speed;
        if (!c.paid) continue;
        const tasks::Task& t = *w.task(id);
        EXPECT_EQ(t.progress, t.goal);
        EXPECT_EQ(t.reward, c.taxi ? 132 : 88);
        ASSERT_EQ(w.app.collected<feedback::Stamp>().size(), 1u);
        EXPECT_EQ(w.app.collected<feedback::Stamp>()[0].text, c.taxi ? "FARE PAID!" : "DROPPED OFF!");
        EXPECT_EQ(w.app.collected<feedback::Stamp>()[0].color, glm::vec4(0.32f, 0.93f, 0.64f, 1.0f));
        ASSERT_FALSE(w.notices().empty());
        EXPECT_EQ(w.notices().back().text, w.name + " made it to Puddleford.");
        EXPECT_EQ(w.notices().back().kind, 2);
        EXPECT_EQ(w.stats().rides, 1u);

        // Out on the vehicle's left, walking off as anybody else.
        const std::vector<Entity> out = w.walkers();
        ASSERT_EQ(out.size(), 1u);
        const npc::Pedestrian& ped = *w.world().get<npc::Pedestrian>(out[0]);
        EXPECT_NEAR(ped.home.x, -2.3f, 1e-5f);
        EXPECT_NEAR(ped.home.y, -400.0f + c.off, 1e-4f);
        EXPECT_EQ(ped.target, ped.home + glm::vec2(8.0f, 4.0f));
        EXPECT_FLOAT_EQ(ped.roam_radius, 60.0f);
        EXPECT_FLOAT_EQ(ped.remark_cooldown, 12.0f);
        EXPECT_FLOAT_EQ(w.world().get<npc::PedNav>(out[0])->chat_timer, 6.0f);
        EXPECT_EQ(w.world().get<characters::Character>(out[0]) != nullptr, true);
        EXPECT_EQ(w.says().back().text, chatter::line_ref_text(16, 4));
        EXPECT_EQ(w.says().back().speaker, out[0]);
    }
}

TEST(EncountersFares, LeavingTheVehicleOneMetreShortWalksOffWithoutATip) {
    FareWorld w;
    w.app.update();
    const std::uint32_t id = w.fare().task;
    w.move(w.car, {0.0f, 5.0f, -401.0f});
    w.player().vehicle.reset();
    w.player().body = w.body;
    w.move(w.body, {0.0f, 5.0f, -399.0f});
    w.app.update();
    EXPECT_FALSE(w.state().fare);
    EXPECT_EQ(w.task(id), nullptr);
    EXPECT_EQ(w.notices().back().text, w.name + " got out and walked off. No tip.");
    EXPECT_EQ(w.stats().rides, 0u);
    const std::vector<Entity> out = w.walkers();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(w.world().get<npc::Pedestrian>(out[0])->home, glm::vec2(2.0f, -399.0f));
    EXPECT_EQ(w.says().back().text, chatter::line_ref_text(16, 3));

    // With no body to stand beside, only the notice.
    FareWorld v;
    v.app.update();
    v.player().vehicle.reset();
    v.app.update();
    EXPECT_FALSE(v.state().fare);
    EXPECT_EQ(v.notices().back().text, v.name + " got out and walked off. No tip.");
    EXPECT_TRUE(v.walkers().empty());
}

TEST(EncountersFares, ASkippedTaskOrAWreckEndsTheRideButASwapDoesNot) {
    for (const bool wreck : {false, true}) {
        FareWorld w;
        w.app.update();
        ASSERT_TRUE(w.state().fare);
        if (wreck)
            w.vehicle(w.car).wrecked = true;
        else
            w.tasks().tasks.clear();
        w.app.update();
        EXPECT_FALSE(w.state().fare) << wreck;
        EXPECT_TRUE(w.tasks().tasks.empty());
        EXPECT_EQ(w.walkers().size(), 1u);
    }

    FareWorld w;
    w.app.update();
    const Entity other = w.drive(VehicleKind::Supercar, {50.0f, 5.0f, 0.0f});
    w.app.frames(3);
    ASSERT_TRUE(w.state().fare);
    EXPECT_EQ(w.says().back().speaker, w.car) << "nothing said since the pick-up";
    (void)other;
}

}  // namespace
