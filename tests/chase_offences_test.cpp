// Offences: what counts, who notices it, and the stars it brings.
#include <gtest/gtest.h>

#include <string>

#include "brawl_state/brawl_state.h"
#include "chase/chase.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "crime_state/crime_state.h"
#include "police_state/police_state.h"
#include "races/races.h"
#include "support/chase_world.h"

namespace {

using vehicles::VehicleKind;

void punch(test::ChaseWorld& app, eng::Entity target, glm::vec3 at = glm::vec3(0.0f)) {
    app.world().write_message(common::Punch{target, at});
}

void hit(test::ChaseWorld& app, eng::Entity target, eng::Entity by, glm::vec3 at, float strength) {
    app.world().write_message(common::Hit{target, by, at, {}, strength});
}

}  // namespace

TEST(ChaseOffences, APoliceCarInSightCountsAtOnceAndJoinsTheChase) {
    // Not yet wanted after it, the director sends the car back to traffic in the same frame.
    struct Case {
        float before, after;
        bool keeps_chasing;
    };
    for (const Case& c : {Case{0.0f, 0.28f, false}, Case{1.0f, 1.28f, true}}) {
        SCOPED_TRACE(c.before);
        test::DifficultyFor middle(1);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        app.wanted().stars = c.before;
        const eng::Entity police = app.cruiser(glm::vec3(100.0f, 0.0f, 0.0f));
        const eng::Entity victim = app.person(glm::vec3(1.0f, 0.0f, 0.0f));
        punch(app, victim, glm::vec3(1.0f, 0.0f, 0.0f));
        app.frames(1);

        EXPECT_NEAR(app.wanted().stars, c.after, 1e-5f);
        EXPECT_EQ(app.wanted().unseen, 0.0f);
        EXPECT_EQ(app.chasing(police), c.keeps_chasing);
        if (c.keeps_chasing) {
            EXPECT_TRUE(app.world().get<chase::Chaser>(police)->police);
        }
        EXPECT_EQ(app.world().get<vehicles::Vehicle>(police)->siren_on, c.keeps_chasing);
        ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
        EXPECT_EQ(app.collected<npc::Say>()[0].speaker, police);
        EXPECT_EQ(app.collected<npc::Say>()[0].text, chatter::say_line_ref(police, 17, 42, 2.4f).text);
        EXPECT_FLOAT_EQ(app.collected<npc::Say>()[0].height, 2.4f);
        // No whole star gained: nobody is told.
        EXPECT_TRUE(app.notices(0).empty());
        EXPECT_TRUE(app.notices(1).empty());
        EXPECT_TRUE(app.collected<common::PlaySfx>().empty());
    }
}

TEST(ChaseOffences, AWitnessPhonesItInNineSecondsLater) {
    struct Case {
        std::uint8_t difficulty;
        float stars;
        bool told;
    };
    for (const Case& c : {Case{0, 0.6f, false}, Case{1, 0.8f, false}, Case{2, 1.0f, true}}) {
        SCOPED_TRACE(int(c.difficulty));
        test::DifficultyFor setting(c.difficulty);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        const eng::Entity victim = app.person(glm::vec3(0.0f, 0.0f, 60.0f));
        const eng::Entity witness = app.person(glm::vec3(20.0f, 0.0f, 0.0f));
        punch(app, victim);
        app.frames(1);
        EXPECT_EQ(app.wanted().stars, 0.0f);
        ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
        EXPECT_EQ(app.collected<npc::Say>()[0].speaker, witness);
        EXPECT_EQ(app.collected<npc::Say>()[0].text, chatter::say_line_ref(witness, 22, 74, 2.3f).text);

        int frames = 1;
        while (app.wanted().stars == 0.0f && frames < 1000) {
            app.frames(1);
            ++frames;
        }
        EXPECT_NEAR(static_cast<float>(frames) * 0.016f, 9.0f, 0.04f);
        // Worth a whole star before the factor, though an assault is only 0.35.
        EXPECT_NEAR(app.wanted().stars, c.stars, 1e-5f);
        EXPECT_EQ(app.wanted().last_seen, glm::vec3(0.0f));
        const std::vector<std::string> told = app.notices(0);
        if (c.told) {
            // Out of sight since the call came (the director went on counting this frame).
            EXPECT_NEAR(app.wanted().unseen, 1.016f, 1e-4f);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], "SOMEBODY CALLED THE POLICE: ASSAULT (A SMALL ONE)");
            ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
            EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Siren);
            EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].volume, 0.45f);
            ASSERT_EQ(app.events<common::event::WantedUp>().size(), 1u);
            EXPECT_EQ(app.events<common::event::WantedUp>()[0].level, 1);
            EXPECT_EQ(app.wanted().max_stars, 1);
            EXPECT_EQ(app.stats().wantedbest, 1u);
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_TRUE(app.collected<common::PlaySfx>().empty());
        }
    }
}

TEST(ChaseOffences, SpeedingIsNeverPhonedInButCountsOnceWanted) {
    test::DifficultyFor middle(1);
    test::ChaseWorld app;
    const eng::Entity mine = app.drive(VehicleKind::Supercar, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -40.0f));
    app.person(glm::vec3(5.0f, 0.0f, 0.0f));
    app.seconds(12.0f);
    EXPECT_EQ(app.wanted().stars, 0.0f);
    EXPECT_TRUE(app.collected<npc::Say>().empty()) << "no witness bothers";

    // Wanted already: the next speeding counts at once (the chasing car keeps the player in
    // sight, so the star does not fade meanwhile). The ignored one's timer runs out at 15 s.
    const eng::Entity police = app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 5.0f));
    app.wanted().stars = 1.0f;
    app.seconds(3.2f);
    EXPECT_NEAR(app.wanted().stars, 1.4f, 1e-5f);
    // Out of town it is no offence at all.
    app.move(mine, glm::vec3(500.0f, 0.0f, 0.0f));
    app.move(police, glm::vec3(500.0f, 0.0f, 5.0f));
    app.seconds(16.0f);
    EXPECT_NEAR(app.wanted().stars, 1.4f, 1e-5f);
}

TEST(ChaseOffences, SpeedingPastThePoliceInATimeTrialStartsNoChase) {
    for (const bool racing : {false, true}) {
        SCOPED_TRACE(racing);
        test::DifficultyFor middle(1);
        test::ChaseWorld app;
        app.drive(VehicleKind::Supercar, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -40.0f));
        const eng::Entity police = app.cruiser(glm::vec3(30.0f, 0.0f, 0.0f));
        app.wanted().stars = 0.6f;
        if (racing) {
            races::Races trials;
            trials.run = races::RaceRun{};
            app.insert_resource(std::move(trials));
        }
        app.frames(1);
        EXPECT_EQ(app.chasing(police), !racing);
        // Half a star of speeding at the middle factor of 0.8.
        EXPECT_NEAR(app.wanted().stars, racing ? 0.6f : 1.0f, 1e-5f);
    }
}

TEST(ChaseOffences, ATankInTownIsSpeedingAtAnySpeedEveryTwentySeconds) {
    test::DifficultyFor hard(2);
    test::ChaseWorld app;
    app.drive(VehicleKind::Tank, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -2.0f));
    app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 8.0f));  // in sight: nothing fades
    app.wanted().stars = 1.0f;
    app.frames(1);
    EXPECT_NEAR(app.wanted().stars, 2.2f, 1e-5f);
    app.seconds(19.8f);
    EXPECT_NEAR(app.wanted().stars, 2.2f, 1e-5f);
    app.seconds(0.4f);
    EXPECT_NEAR(app.wanted().stars, 3.4f, 1e-5f);
}

TEST(ChaseOffences, WhoWasPunched) {
    enum class Who { Pedestrian, Officer, Thief, Brawler, Cruiser, WreckedCruiser, Sedan };
    struct Case {
        Who who;
        const char* name;
        float amount;
    };
    for (const Case& c : {Case{Who::Pedestrian, "ASSAULT (A SMALL ONE)", 0.35f},
                          Case{Who::Officer, "PUNCHING A POLICE OFFICER", 1.2f}, Case{Who::Thief, "", 0.0f},
                          Case{Who::Brawler, "", 0.0f}, Case{Who::Cruiser, "PUNCHING A POLICE CAR", 1.05f},
                          Case{Who::WreckedCruiser, "", 0.0f}, Case{Who::Sedan, "", 0.0f}}) {
        SCOPED_TRACE(int(c.who));
        test::DifficultyFor hard(2);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        app.wanted().stars = 1.0f;  // wanted: every offence counts at once
        eng::Entity target;
        switch (c.who) {
            case Who::Pedestrian: target = app.person(glm::vec3(1.0f)); break;
            case Who::Officer: target = app.world().spawn(police::Officer{}, test::ChaseWorld::placed({})); break;
            case Who::Thief:
                target = app.person(glm::vec3(1.0f));
                app.world().insert(target, crime::Thief{});
                break;
            case Who::Brawler:
                target = app.person(glm::vec3(1.0f));
                app.world().insert(target, brawl::Brawler{});
                break;
            case Who::Cruiser: target = app.cruiser(glm::vec3(2.0f)); break;
            case Who::WreckedCruiser:
                target = app.cruiser(glm::vec3(2.0f));
                app.world().get_mut<vehicles::Vehicle>(target)->wrecked = true;
                break;
            case Who::Sedan: target = app.car(VehicleKind::BeigeSedan, glm::vec3(2.0f)); break;
        }
        punch(app, target);
        app.frames(1);
        EXPECT_NEAR(app.wanted().stars, 1.0f + c.amount, 1e-5f);
    }
}

TEST(ChaseOffences, TheSameVictimCountsOnceASecond) {
    test::DifficultyFor hard(2);
    test::ChaseWorld app;
    app.walk(glm::vec3(0.0f));
    app.cruiser(glm::vec3(0.0f, 0.0f, 50.0f));
    const eng::Entity victim = app.person(glm::vec3(1.0f));
    punch(app, victim);
    app.frames(1);
    app.seconds(0.5f);
    punch(app, victim);
    app.frames(1);
    EXPECT_NEAR(app.wanted().stars, 0.35f, 1e-5f);
    app.seconds(0.6f);
    punch(app, victim);
    app.frames(1);
    EXPECT_NEAR(app.wanted().stars, 0.7f, 1e-5f);
}

TEST(ChaseOffences, GraceForgetsOnlyWhatDoesNotInvolveThePolice) {
    struct Case {
        VehicleKind kind;
        float stars;
        bool grace_left;
        const char* told;
    };
    for (const Case& c : {Case{VehicleKind::BeigeSedan, 0.0f, true, nullptr},
                          Case{VehicleKind::PoliceCruiser, 1.76f, false, "THE POLICE SAW THAT: STEALING A POLICE CAR"}}) {
        SCOPED_TRACE(int(c.kind));
        test::DifficultyFor middle(1);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        app.wanted().grace = 25.0f;
        // Taken as the boarding takes it: the player is at the wheel when the message is read.
        const eng::Entity taken = app.car(c.kind, glm::vec3(3.0f, 0.0f, 0.0f), vehicles::kPlayer);
        app.world().write_message(common::CarJacked{taken});
        app.frames(1);
        EXPECT_NEAR(app.wanted().stars, c.stars, 1e-5f);
        EXPECT_EQ(app.wanted().grace > 0.0f, c.grace_left);
        // Nobody saw it from a police car: no car joins.
        EXPECT_FALSE(app.chasing(taken));
        const std::vector<std::string> told = app.notices(0);
        if (c.told) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], c.told);
            ASSERT_FALSE(app.notices(2).empty());
            EXPECT_EQ(app.notices(2)[0],
                      "Wanted! Lose the police (stay out of sight until the stars fade) or pull over and pay the fine.");
            ASSERT_EQ(app.events<common::event::WantedUp>().size(), 1u);
            EXPECT_EQ(app.events<common::event::WantedUp>()[0].at, glm::vec3(3.0f, 0.0f, 0.0f));
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

TEST(ChaseOffences, TheLevelStopsAtTheCap) {
    struct Case {
        std::uint8_t difficulty;
        float cap;
        const char* last_notice;
    };
    for (const Case& c : {Case{0, 4.99f, "WANTED LEVEL 4"}, Case{1, 5.99f, "WANTED LEVEL 5"}, Case{2, 5.99f, "WANTED LEVEL 5"}}) {
        SCOPED_TRACE(int(c.difficulty));
        test::DifficultyFor setting(c.difficulty);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        app.wanted().stars = 1.0f;
        for (int i = 0; i < 12; ++i) {
            punch(app, app.world().spawn(police::Officer{}, test::ChaseWorld::placed({})));
            app.frames(1);
        }
        EXPECT_FLOAT_EQ(app.wanted().stars, c.cap);
        ASSERT_FALSE(app.notices(1).empty());
        EXPECT_EQ(app.notices(1).back(), c.last_notice);
    }
}

TEST(ChaseOffences, RammingCountsOnlyAgainstCarsNotChasing) {
    struct Case {
        VehicleKind kind;
        bool chasing;
        float speed, strength, stars;
        const char* told;
    };
    for (const Case& c : {Case{VehicleKind::PoliceCruiser, false, 10.0f, 8.0f, 1.04f,
                               "THE POLICE SAW THAT: RAMMING A POLICE CAR"},
                          Case{VehicleKind::PoliceCruiser, true, 30.0f, 50.0f, 0.0f, nullptr},
                          Case{VehicleKind::PoliceCruiser, false, 5.0f, 50.0f, 0.0f, nullptr},
                          Case{VehicleKind::PoliceCruiser, false, 10.0f, 7.0f, 0.0f, nullptr},
                          Case{VehicleKind::BeigeSedan, false, 10.0f, 8.0f, 0.32f, nullptr}}) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + (c.chasing ? " chasing" : "") + " at " + std::to_string(c.speed));
        test::DifficultyFor middle(1);
        test::ChaseWorld app;
        // Fast enough but out of town, so no speeding gets in the way.
        const eng::Entity mine =
            app.drive(VehicleKind::Supercar, glm::vec3(0.0f, 0.0f, 400.0f), glm::vec3(0.0f, 0.0f, -c.speed));
        const glm::vec3 there(0.0f, 0.0f, 396.0f);
        const eng::Entity other = c.chasing ? app.chasing_cruiser(there) : app.car(c.kind, there);
        // A police car looks on from further off, to count the demolition derby.
        app.cruiser(glm::vec3(0.0f, 0.0f, 300.0f));
        hit(app, other, mine, there, c.strength);
        app.frames(1);
        EXPECT_NEAR(app.wanted().stars, c.stars, 1e-5f);
        if (c.told) {
            ASSERT_FALSE(app.notices(0).empty());
            EXPECT_EQ(app.notices(0)[0], c.told);
        }
    }
}

TEST(ChaseOffences, ARisingLevelIsAnnouncedOnce) {
    test::DifficultyFor hard(2);
    test::ChaseWorld app;
    app.walk(glm::vec3(0.0f));
    app.wanted().stars = 1.5f;
    app.wanted().max_stars = 1;
    punch(app, app.world().spawn(police::Officer{}, test::ChaseWorld::placed({})), glm::vec3(4.0f, 0.0f, 0.0f));
    app.frames(1);
    EXPECT_NEAR(app.wanted().stars, 2.7f, 1e-5f);
    EXPECT_EQ(app.notices(1), std::vector<std::string>{"WANTED LEVEL 2"});
    EXPECT_TRUE(app.notices(0).empty());
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_FALSE(app.collected<common::PlaySfx>()[0].at);
    ASSERT_EQ(app.events<common::event::WantedUp>().size(), 1u);
    EXPECT_EQ(app.events<common::event::WantedUp>()[0].level, 2);
    EXPECT_EQ(app.events<common::event::WantedUp>()[0].at, glm::vec3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(app.wanted().max_stars, 2);
    EXPECT_EQ(app.stats().wantedbest, 2u);
}
