// Hit and run: who is judged at fault, what the culprits do until caught or away, the police
// after them, the drivers on the phone and the red dots on the map.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "chatter/chatter.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "hitrun/systems.h"
#include "hud/hud.h"
#include "races/races.h"
#include "support/hitrun_world.h"

namespace {

using test::HitRunWorld;
using vehicles::VehicleKind;

// A traffic car 5 m behind the player's standing car, rear-ending it at 8 m/s.
struct RearEnd {
    HitRunWorld app;
    eng::Entity mine, culprit;
    explicit RearEnd(int warm_frames = 0) {
        app.frames(warm_frames);
        mine = app.drive(glm::vec3(0.0f));
        culprit = app.traffic(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 0.0f, -8.0f));
    }
    void crash(float strength) {
        app.hit(mine, culprit, glm::vec3(0.0f, 0.0f, -1.0f), strength);
        app.frames(1);
    }
    bool ran() { return app.has<hitrun::HitAndRun>(culprit); }
};

TEST(HitRunDetect, ARearEndPaysByStrengthOrRunsByTheDraw) {
    struct Case {
        float strength;
        std::int64_t paid;
    };
    for (const Case& c : {Case{10.0f, 15}, Case{3.0f, 8}, Case{40.0f, 30}}) {
        SCOPED_TRACE(c.strength);
        bool said_sorry = false, ran = false;
        for (int warm = 0; warm < 40 && !(said_sorry && ran); ++warm) {
            RearEnd scene(warm);
            scene.crash(c.strength);
            const auto& earned = scene.app.collected<economy::Earn>();
            if (scene.ran()) {
                ran = true;
                EXPECT_TRUE(earned.empty());
                EXPECT_EQ(scene.app.notices(1), std::vector<std::string>{"HIT AND RUN! CATCH THEM!"});
                const float cruise = scene.app.world().get<npc::TrafficAi>(scene.culprit)->cruise_speed;
                EXPECT_GE(cruise, 25.0f);
                EXPECT_LT(cruise, 30.0f);
            } else {
                said_sorry = true;
                ASSERT_EQ(earned.size(), 1u);
                EXPECT_EQ(earned[0].amount, c.paid);
                EXPECT_EQ(earned[0].reason, "THEY SAID SORRY");
                EXPECT_FALSE(earned[0].chaos);
                EXPECT_FLOAT_EQ(scene.app.world().get<npc::TrafficAi>(scene.culprit)->pull_over_timer, 4.0f);
            }
            EXPECT_FLOAT_EQ(scene.app.hits().recent_hits.at(scene.culprit), 15.0f - 0.0f);
        }
        EXPECT_TRUE(said_sorry && ran) << "both ends of the draw turn up";
    }
}

TEST(HitRunDetect, APlayerOnFootIsPaidSorryMoneyOrRunFrom) {
    bool paid = false, ran = false;
    for (int warm = 0; warm < 40 && !(paid && ran); ++warm) {
        HitRunWorld app;
        app.frames(warm);
        const eng::Entity body = app.walk(glm::vec3(0.0f));
        const eng::Entity car = app.traffic(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 0.0f, -8.0f));
        app.hit(body, car, glm::vec3(0.0f, 0.0f, -1.0f), 6.0f);
        app.frames(1);
        if (app.has<hitrun::HitAndRun>(car)) {
            ran = true;
        } else {
            paid = true;
            ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
            EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 25);
            EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "SORRY MONEY");
        }
    }
    EXPECT_TRUE(paid && ran);
}

TEST(HitRunDetect, HitsThatAreNotTheTrafficCarsFaultAreIgnored) {
    enum class Twist { HeadOnRam, Weak, Chasing, Fleeing, Abandoned, Burnt, OwnCar, Sideways };
    for (const Twist twist : {Twist::HeadOnRam, Twist::Weak, Twist::Chasing, Twist::Fleeing, Twist::Abandoned,
                              Twist::Burnt, Twist::OwnCar, Twist::Sideways}) {
        SCOPED_TRACE(int(twist));
        for (int warm = 0; warm < 6; ++warm) {
            RearEnd scene(warm);
            HitRunWorld& app = scene.app;
            float strength = 10.0f;
            eng::Entity by = scene.culprit;
            switch (twist) {
                case Twist::HeadOnRam:
                    // The player at 15 m/s into a car coming the other way at 5 m/s.
                    app.move(scene.mine, glm::vec3(0.0f, 0.0f, 6.0f), 3.14159265f);
                    app.speed(scene.mine, glm::vec3(0.0f, 0.0f, -15.0f));
                    app.move(scene.culprit, glm::vec3(0.0f));
                    app.speed(scene.culprit, glm::vec3(0.0f, 0.0f, 5.0f));
                    app.move(scene.culprit, glm::vec3(0.0f), 3.14159265f);
                    app.frames(1);
                    app.hit(scene.mine, by, glm::vec3(0.0f, 0.0f, 1.0f), strength);
                    app.frames(1);
                    EXPECT_FALSE(scene.ran());
                    EXPECT_TRUE(app.collected<economy::Earn>().empty());
                    continue;
                case Twist::Weak: strength = 2.4f; break;
                case Twist::Chasing: app.world().insert(scene.culprit, chase::Chaser::police_car()); break;
                case Twist::Fleeing: app.world().insert(scene.culprit, hitrun::HitAndRun{}); break;
                case Twist::Abandoned: app.world().get_mut<npc::TrafficAi>(scene.culprit)->abandoned = true; break;
                case Twist::Burnt: app.world().get_mut<vehicles::Vehicle>(scene.culprit)->wrecked = true; break;
                case Twist::OwnCar: by = scene.mine; break;
                case Twist::Sideways: app.move(scene.culprit, glm::vec3(0.0f, 0.0f, 5.0f), 1.5707963f); break;
            }
            app.hit(scene.mine, by, glm::vec3(0.0f, 0.0f, -1.0f), strength);
            app.frames(1);
            EXPECT_TRUE(app.collected<economy::Earn>().empty());
            EXPECT_TRUE(app.notices(1).empty());
            EXPECT_TRUE(app.hits().recent_hits.empty());
        }
    }
}

TEST(HitRunDetect, ARepeatWithinFifteenSecondsIsIgnored) {
    RearEnd scene;
    scene.crash(10.0f);
    const std::size_t paid = scene.app.collected<economy::Earn>().size();
    EXPECT_EQ(paid + (scene.ran() ? 1 : 0), 1u);
    // Caught at once, so that a second crash could be judged again were it not for the wait.
    scene.app.world().remove<hitrun::HitAndRun>(scene.culprit);
    scene.app.seconds(14.0f);
    scene.crash(10.0f);
    EXPECT_EQ(scene.app.collected<economy::Earn>().size(), paid);
    EXPECT_FALSE(scene.ran());
    scene.app.seconds(1.1f);
    EXPECT_TRUE(scene.app.hits().recent_hits.empty()) << "the entry runs out";
}

// A hit and run with the draw on its side, and what the setup stands about.
struct RanOff {
    std::unique_ptr<HitRunWorld> world;
    eng::Entity mine{}, culprit{};
    HitRunWorld& app() { return *world; }
};

// Tries frame offsets until the car runs.
template <typename Setup>
RanOff run_from(Setup setup, VehicleKind kind = VehicleKind::BeigeSedan) {
    for (int warm = 0; warm < 60; ++warm) {
        RanOff r{std::make_unique<HitRunWorld>()};
        HitRunWorld& a = r.app();
        a.frames(warm);
        r.mine = a.drive(glm::vec3(0.0f));
        r.culprit = a.traffic(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 0.0f, -8.0f), 0.0f, kind);
        setup(a);
        a.hit(r.mine, r.culprit, glm::vec3(0.0f, 0.0f, -1.0f), 10.0f);
        a.frames(1);
        if (a.has<hitrun::HitAndRun>(r.culprit)) return r;
    }
    ADD_FAILURE() << "never ran";
    return RanOff{std::make_unique<HitRunWorld>()};
}

TEST(HitRunDetect, ARunnerGetsAWitnessAndTheNearestFreePoliceCar) {
    struct Case {
        float walker_off, cruiser_off;
        bool witness, pursued;
    };
    for (const Case& c : {Case{29.0f, 109.0f, true, true}, Case{31.0f, 111.0f, false, false}}) {
        SCOPED_TRACE(c.walker_off);
        std::optional<eng::Entity> walker, cruiser;
        RanOff run = run_from([&](HitRunWorld& a) {
            walker = a.person(glm::vec3(c.walker_off, 0.0f, 5.0f));
            cruiser = a.traffic(glm::vec3(-c.cruiser_off, 0.0f, 5.0f), glm::vec3(0.0f), 0.0f, VehicleKind::PoliceCruiser);
        });
        bool said_saw = false;
        for (const npc::Say& s : run.app().collected<npc::Say>())
            said_saw |= s.speaker == *walker && s.text == chatter::line_ref_text(22, chatter::code(chatter::Topic::SawHitRun));
        EXPECT_EQ(said_saw, c.witness);
        const hitrun::PursueNpc* pursuit = run.app().world().get<hitrun::PursueNpc>(*cruiser);
        ASSERT_EQ(pursuit != nullptr, c.pursued);
        if (pursuit) {
            EXPECT_EQ(pursuit->target, run.culprit);
            EXPECT_FLOAT_EQ(pursuit->left, 60.0f - 0.016f) << "and the pursuit has begun";
        }
    }
}

TEST(HitRunDetect, AFleeingCruiserIsNeverItsOwnPursuer) {
    RanOff run = run_from([](HitRunWorld&) {}, VehicleKind::PoliceCruiser);
    EXPECT_FALSE(run.app().has<hitrun::PursueNpc>(run.culprit));
    EXPECT_EQ(run.app().hits().hint_shown, true);
    EXPECT_EQ(run.app().notices(2).size(), 1u) << "the tip, once";
}

// A culprit 30 m ahead of the player, with the player's point where the test puts it.
struct Culprit {
    HitRunWorld app;
    eng::Entity mine, culprit;
    explicit Culprit(std::uint8_t kind = hitrun::kHitAndRun, bool on_foot = false) {
        mine = on_foot ? app.walk(glm::vec3(0.0f)) : app.drive(glm::vec3(0.0f));
        culprit = app.traffic(glm::vec3(0.0f, 0.0f, -30.0f), glm::vec3(0.0f, 0.0f, -20.0f));
        hitrun::HitAndRun run;
        run.kind = kind;
        app.world().insert(culprit, run);
    }
    hitrun::HitAndRun* run() { return app.world().get_mut<hitrun::HitAndRun>(culprit); }
    void at(float z) { app.move(mine, glm::vec3(0.0f, 0.0f, z)); }
};

// Frames until the culprit is caught, or -1 within the limit.
int frames_to_catch(Culprit& c, int limit) {
    for (int i = 1; i <= limit; ++i) {
        c.app.frames(1);
        if (!c.app.has<hitrun::HitAndRun>(c.culprit)) return i;
    }
    return -1;
}

TEST(HitRunCulprits, StayingCloseBehindCatchesAfterJustOverTwoPointTwoSeconds) {
    struct Case {
        bool on_foot;
        float close;
    };
    for (const Case& c : {Case{false, 10.5f}, Case{true, 4.5f}}) {
        SCOPED_TRACE(c.on_foot);
        Culprit scene(hitrun::kHitAndRun, c.on_foot);
        scene.app.frames(1);  // 30 m: clear
        EXPECT_TRUE(scene.run()->clear);
        scene.at(-30.0f + c.close);
        const int n = frames_to_catch(scene, 400);
        EXPECT_EQ(n, 138) << "2.2 s over 16 ms frames, and one more";
    }
}

TEST(HitRunCulprits, CloseBehindNeverCountsBeforeThePlayerWasClear) {
    Culprit scene;
    scene.at(-25.0f);
    scene.app.seconds(4.0f);
    EXPECT_TRUE(scene.app.has<hitrun::HitAndRun>(scene.culprit));
    EXPECT_FALSE(scene.run()->clear);
}

TEST(HitRunCulprits, ARamCountsFromOneAndAHalfSecondsAndOnlyWhenFast) {
    struct Case {
        float after, player_speed;
        bool caught;
    };
    for (const Case& c : {Case{1.0f, 5.0f, false}, Case{2.0f, 5.0f, true}, Case{2.0f, 3.0f, false}}) {
        SCOPED_TRACE(c.after);
        Culprit scene;
        scene.app.seconds(c.after);
        scene.app.speed(scene.mine, glm::vec3(0.0f, 0.0f, -c.player_speed));
        scene.app.hit(scene.culprit, scene.mine, glm::vec3(0.0f, 0.0f, -1.0f), 4.0f);
        scene.app.frames(1);
        EXPECT_EQ(!scene.app.has<hitrun::HitAndRun>(scene.culprit), c.caught);
    }
}

TEST(HitRunCulprits, CorneredStandingCatchesOnlyAfterThePlayerWasClear) {
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        Culprit scene;
        scene.app.speed(scene.culprit, glm::vec3(0.0f));
        if (!clear) scene.at(-30.0f + 14.0f);
        scene.app.frames(1);
        scene.at(-30.0f + 14.0f);
        scene.app.seconds(2.6f);
        EXPECT_EQ(!scene.app.has<hitrun::HitAndRun>(scene.culprit), clear);
    }
}

TEST(HitRunCulprits, EachKindPaysItsRewardAndABurntCulpritAtOnce) {
    struct Case {
        std::uint8_t kind;
        std::int64_t amount;
        std::string reason;
    };
    for (const Case& c : {Case{hitrun::kHitAndRun, 60, "CAUGHT THE HIT AND RUN"},
                          Case{hitrun::kStolenCar, 70, "RECOVERED A STOLEN CAR"},
                          Case{hitrun::kGetawayCar, 110, "STOPPED THE GETAWAY CAR"}}) {
        SCOPED_TRACE(c.reason);
        eng::LogCapture log;
        Culprit scene(c.kind);
        scene.app.world().get_mut<vehicles::Vehicle>(scene.culprit)->wrecked = true;
        scene.app.frames(1);
        EXPECT_FALSE(scene.app.has<hitrun::HitAndRun>(scene.culprit));
        ASSERT_EQ(scene.app.collected<economy::Earn>().size(), 1u);
        EXPECT_EQ(scene.app.collected<economy::Earn>()[0].amount, c.amount);
        EXPECT_EQ(scene.app.collected<economy::Earn>()[0].reason, c.reason);
        EXPECT_EQ(scene.app.posts(), std::vector<std::string>{hitrun::culprit_reward(c.kind).post});
        EXPECT_EQ(scene.app.stats().crooks, 1u);
        EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                                 "[hitrun] caught (nudged false, close 0.0s, stuck 0.0s, wrecked true) 0s after they ran"));
        const npc::TrafficAi& ai = *scene.app.world().get<npc::TrafficAi>(scene.culprit);
        EXPECT_FLOAT_EQ(ai.cruise_speed, 12.0f);
        EXPECT_FLOAT_EQ(ai.pull_over_timer, 8.0f);
    }
}

TEST(HitRunCulprits, TooLongOrTooFarAndTheyGetAway) {
    struct Case {
        float far_z, wait;
    };
    for (const Case& c : {Case{-30.0f, 50.1f}, Case{-291.0f, 0.016f}}) {
        SCOPED_TRACE(c.far_z);
        eng::LogCapture log;
        Culprit scene;
        scene.app.move(scene.culprit, glm::vec3(0.0f, 0.0f, c.far_z));
        scene.app.seconds(c.wait);
        EXPECT_FALSE(scene.app.has<hitrun::HitAndRun>(scene.culprit));
        EXPECT_EQ(scene.app.notices(1), std::vector<std::string>{"THEY GOT AWAY"});
        EXPECT_TRUE(scene.app.collected<economy::Earn>().empty());
        EXPECT_FLOAT_EQ(scene.app.world().get<npc::TrafficAi>(scene.culprit)->cruise_speed, 13.0f);
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[hitrun] got away ("));
    }
}

TEST(HitRunPursuit, AimsAheadByDistanceAndMatchesSpeedWhenClose) {
    struct Case {
        float behind, lead, speed_at_most;
    };
    for (const Case& c : {Case{30.0f, 1.2f, 31.0f}, Case{10.0f, 0.4f, 22.0f}}) {
        SCOPED_TRACE(c.behind);
        const hitrun::PursuitAim aim = hitrun::pursuit_aim(glm::vec3(0.0f, 0.0f, c.behind), glm::vec3(0.0f, 0.0f, -1.0f),
                                                           glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -20.0f));
        EXPECT_NEAR(aim.lead, c.lead, 1e-5f);
        EXPECT_LE(aim.speed, c.speed_at_most + 1e-4f);
        EXPECT_NEAR(aim.steer, 0.0f, 1e-5f);
    }
    const hitrun::PursuitAim right =
        hitrun::pursuit_aim(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(20.0f, 0.0f, -20.0f), glm::vec3(0.0f));
    EXPECT_GT(right.steer, 0.0f) << "a culprit to the right is a right turn";
}

// A police car 8 m behind a culprit, pursuing it.
struct Pursuit {
    HitRunWorld app;
    eng::Entity mine, culprit, cop;
    explicit Pursuit(glm::vec3 culprit_velocity, float player_off = 20.0f) {
        mine = app.drive(glm::vec3(player_off, 0.0f, 0.0f));
        culprit = app.traffic(glm::vec3(0.0f), culprit_velocity);
        app.world().insert(culprit, hitrun::HitAndRun{});
        cop = app.traffic(glm::vec3(0.0f, 0.0f, 8.0f), culprit_velocity, 0.0f, VehicleKind::PoliceCruiser);
        app.world().insert(cop, hitrun::PursueNpc{culprit});
    }
    bool arrested() { return !app.has<hitrun::HitAndRun>(culprit); }
};

TEST(HitRunPursuit, AnArrestComesTwiceAsFastForAStandingCulprit) {
    struct Case {
        glm::vec3 velocity;
        int frames;
    };
    for (const Case& c : {Case{glm::vec3(0.0f), 157}, Case{glm::vec3(0.0f, 0.0f, -10.0f), 313}}) {
        SCOPED_TRACE(c.frames);
        Pursuit p(c.velocity);
        int n = 0;
        while (!p.arrested() && n < 400) {
            p.app.frames(1);
            ++n;
        }
        EXPECT_EQ(n, c.frames);
        EXPECT_TRUE(p.app.world().get<vehicles::Vehicle>(p.cop)->siren_on);
        EXPECT_FALSE(p.app.has<hitrun::PursueNpc>(p.cop));
        EXPECT_FLOAT_EQ(p.app.world().get<npc::TrafficAi>(p.culprit)->pull_over_timer, 10.0f);
    }
}

TEST(HitRunPursuit, ThePlayerSharesWithinOneHundredAndFiftyMetres) {
    for (const float off : {149.0f, 150.0f}) {
        SCOPED_TRACE(off);
        Pursuit p(glm::vec3(0.0f), off);
        p.app.seconds(2.6f);
        ASSERT_TRUE(p.arrested());
        const auto& earned = p.app.collected<economy::Earn>();
        if (off < 150.0f) {
            ASSERT_EQ(earned.size(), 1u);
            EXPECT_EQ(earned[0].amount, 30);
            EXPECT_EQ(earned[0].reason, "THE POLICE CAUGHT THEM");
        } else {
            EXPECT_TRUE(earned.empty());
        }
    }
}

TEST(HitRunPursuit, ACulpritCaughtElsewhereReleasesItsPursuerNextFrame) {
    Pursuit p(glm::vec3(0.0f, 0.0f, -10.0f));
    const eng::Entity second = p.app.traffic(glm::vec3(0.0f, 0.0f, 20.0f), glm::vec3(0.0f), 0.0f, VehicleKind::PoliceCruiser);
    p.app.world().insert(second, hitrun::PursueNpc{p.culprit});
    p.app.frames(1);
    EXPECT_TRUE(p.app.world().get<vehicles::Vehicle>(second)->siren_on);
    p.app.world().remove<hitrun::HitAndRun>(p.culprit);
    p.app.frames(1);
    EXPECT_FALSE(p.app.has<hitrun::PursueNpc>(second));
    EXPECT_FALSE(p.app.world().get<vehicles::Vehicle>(second)->siren_on);
    EXPECT_EQ(p.app.world().get<npc::TrafficAi>(second)->road, 0u) << "back on the nearest road";
}

TEST(HitRunPursuit, StuckForOnePointFourSecondsItBacksOutAtTheOppositeLock) {
    HitRunWorld app;
    app.drive(glm::vec3(100.0f, 0.0f, 0.0f));
    const eng::Entity culprit = app.traffic(glm::vec3(20.0f, 0.0f, -40.0f), glm::vec3(0.0f, 0.0f, -20.0f));
    app.world().insert(culprit, hitrun::HitAndRun{});
    const eng::Entity cop = app.traffic(glm::vec3(0.0f), glm::vec3(0.0f), 0.0f, VehicleKind::PoliceCruiser);
    app.world().insert(cop, hitrun::PursueNpc{culprit});
    int n = 0;
    while (app.world().get<hitrun::PursueNpc>(cop)->reverse <= 0.0f && n < 200) {
        app.frames(1);
        ++n;
    }
    EXPECT_EQ(n, 88) << "just over 1.4 s";
    app.frames(1);
    const vehicles::VehicleInput& input = *app.world().get<vehicles::VehicleInput>(cop);
    EXPECT_FLOAT_EQ(input.throttle, -0.8f);
    EXPECT_FLOAT_EQ(input.steer, -1.0f) << "the culprit is to the right: full lock left";
    app.seconds(1.2f);
    EXPECT_LE(app.world().get<hitrun::PursueNpc>(cop)->reverse, 0.0f);
    app.frames(1);
    EXPECT_GT(app.world().get<vehicles::VehicleInput>(cop)->throttle, 0.0f);
}

// The player waiting in a car at the origin facing −Z; a car coming up behind it.
struct Waiting {
    HitRunWorld app;
    eng::Entity mine;
    Waiting() {
        mine = app.drive(glm::vec3(0.0f));
        app.hits().countdown = 0.01f;
    }
};

TEST(HitRunDistracted, ACarInTheLaneEighteenToFiftyFiveMetresBackGetsOnThePhone) {
    struct Case {
        float behind, side, speed;
        VehicleKind kind;
        bool fleeing, picked;
    };
    for (const Case& c : {Case{18.0f, 0.0f, 12.0f, VehicleKind::BeigeSedan, false, true},
                          Case{17.0f, 0.0f, 12.0f, VehicleKind::BeigeSedan, false, false},
                          Case{54.0f, 1.3f, 12.0f, VehicleKind::BeigeSedan, false, true},
                          Case{30.0f, 1.5f, 12.0f, VehicleKind::BeigeSedan, false, false},
                          Case{30.0f, 0.0f, 5.0f, VehicleKind::BeigeSedan, false, false},
                          Case{30.0f, 0.0f, 12.0f, VehicleKind::PoliceCruiser, false, false},
                          Case{30.0f, 0.0f, 12.0f, VehicleKind::BeigeSedan, true, false}}) {
        SCOPED_TRACE(c.behind);
        Waiting w;
        const eng::Entity car = w.app.traffic(glm::vec3(c.side, 0.0f, c.behind), glm::vec3(0.0f, 0.0f, -c.speed), 0.0f, c.kind);
        if (c.fleeing) w.app.world().insert(car, hitrun::HitAndRun{});
        w.app.frames(1);
        EXPECT_EQ(w.app.has<hitrun::Distracted>(car), c.picked);
        const float next = w.app.hits().countdown;
        if (c.picked) {
            EXPECT_GE(next, 160.0f);
            EXPECT_LT(next, 280.0f);
            ASSERT_FALSE(w.app.collected<npc::Say>().empty());
            EXPECT_EQ(w.app.collected<npc::Say>().back().text, chatter::line_ref_text(12, chatter::code(chatter::Topic::Phone)));
        } else {
            EXPECT_FLOAT_EQ(next, 10.0f) << "nobody: try again in 10 s";
        }
    }
}

TEST(HitRunDistracted, TheTimerWaitsWhileThePlayersCarRolls) {
    Waiting w;
    w.app.hits().countdown = 5.0f;
    w.app.speed(w.mine, glm::vec3(0.0f, 0.0f, -2.1f));
    w.app.seconds(1.0f);
    EXPECT_FLOAT_EQ(w.app.hits().countdown, 5.0f);
    w.app.speed(w.mine, glm::vec3(0.0f, 0.0f, -2.0f));
    w.app.seconds(1.0f);
    EXPECT_NEAR(w.app.hits().countdown, 4.0f, 0.02f);
}

TEST(HitRunDistracted, NobodyGetsOnThePhoneBehindARacer) {
    Waiting w;
    const eng::Entity car = w.app.traffic(glm::vec3(0.0f, 0.0f, 30.0f), glm::vec3(0.0f, 0.0f, -12.0f), 0.0f,
                                          VehicleKind::BeigeSedan);
    races::Races trials;
    trials.run = races::RaceRun{};
    w.app.insert_resource(std::move(trials));
    w.app.frames(1);
    EXPECT_FALSE(w.app.has<hitrun::Distracted>(car));
    EXPECT_FLOAT_EQ(w.app.hits().countdown, 0.01f) << "the timer waits out the race";
    // The race over, the same car is picked.
    w.app.world().resource_mut<races::Races>()->run.reset();
    w.app.frames(1);
    EXPECT_TRUE(w.app.has<hitrun::Distracted>(car));
}

TEST(HitRunDistracted, TheMarkEndsAfterSevenSecondsOrAnImpact) {
    for (const bool impact : {false, true}) {
        Waiting w;
        w.app.hits().countdown = 1000.0f;
        const eng::Entity car = w.app.traffic(glm::vec3(0.0f, 0.0f, 30.0f));
        w.app.world().insert(car, hitrun::Distracted{});
        if (impact) w.app.world().get_mut<vehicles::Vehicle>(car)->last_impact = 2.5f;
        w.app.seconds(impact ? 0.016f : 6.9f);
        EXPECT_EQ(w.app.has<hitrun::Distracted>(car), !impact);
        w.app.seconds(0.2f);
        EXPECT_FALSE(w.app.has<hitrun::Distracted>(car));
    }
}

TEST(HitRunDots, ThreeSlotsPerMapTheFirstThreeCulpritsOnThem) {
    HitRunWorld app;
    const eng::Entity map = app.world().spawn(hud::Minimap{}, eng::ui::Node{});
    app.frames(2);
    std::vector<eng::Entity> dots;
    for (auto [e, dot] : app.world().query<eng::Entity, const hitrun::RunnerDot&>()) dots.push_back(e);
    ASSERT_EQ(dots.size(), 3u);
    for (const eng::Entity d : dots) {
        EXPECT_EQ(app.world().get<eng::ChildOf>(d)->parent, map);
        EXPECT_EQ(app.world().get<eng::ui::Node>(d)->display, eng::ui::Display::None) << "nobody runs";
    }
    hud::MAP_REGION.store(0);
    for (const glm::vec3 p : {glm::vec3(0.0f), glm::vec3(512.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 512.0f),
                              glm::vec3(-512.0f, 0.0f, 0.0f)}) {
        const eng::Entity c = app.traffic(p);
        app.world().insert(c, hitrun::HitAndRun{});
    }
    app.frames(1);
    int shown = 0;
    for (auto [e, dot] : app.world().query<eng::Entity, const hitrun::RunnerDot&>()) {
        const eng::ui::Node& n = *app.world().get<eng::ui::Node>(e);
        ASSERT_EQ(n.display, eng::ui::Display::Flex) << "a fourth culprit has no dot";
        ++shown;
        if (dot.slot == 0) {
            EXPECT_EQ(n.left, eng::ui::Val::percent(50.0f));
            EXPECT_EQ(n.top, eng::ui::Val::percent(50.0f));
        }
        EXPECT_EQ(app.world().get<eng::ui::UiTransform>(e)->scale, glm::vec2(hitrun::runner_dot_scale(app.elapsed())));
    }
    EXPECT_EQ(shown, 3);
}

TEST(HitRunDots, APulseFromOneToOnePointThreeFive) {
    EXPECT_FLOAT_EQ(hitrun::runner_dot_scale(0.0f), 1.0f);
    EXPECT_NEAR(hitrun::runner_dot_scale(3.14159265f / 16.0f), 1.35f, 1e-5f);
    EXPECT_FLOAT_EQ(hitrun::runner_dot_scale(3.14159265f * 3.0f / 16.0f), 1.0f) << "resting half the period";
}

TEST(HitRunDots, HiddenDotsAreNotRewritten) {
    HitRunWorld app;
    app.world().spawn(hud::Minimap{}, eng::ui::Node{});
    app.frames(2);
    const eng::Tick quiet = app.world().change_tick();
    app.frames(3);
    EXPECT_EQ((app.world().query<eng::Entity, eng::Changed<eng::ui::Node>, eng::With<hitrun::RunnerDot>>(quiet).count()), 0u);
    EXPECT_EQ((app.world().query<eng::Entity, eng::Changed<eng::ui::UiTransform>, eng::With<hitrun::RunnerDot>>(quiet).count()),
              0u);
}

}  // namespace
