// Street crime: when the director stages a crime and which, where it finds its place, the
// thief's run and how it ends, and how each scene is set up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "careers/careers.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "crime/systems.h"
#include "engine/log.h"
#include "police_state/police_state.h"
#include "races/races.h"
#include "support/hitrun_world.h"
#include "vehicles/cache.h"

namespace {

using test::HitRunWorld;
using vehicles::VehicleKind;

// The world with the crime plugin, the player on foot at the origin.
struct CrimeWorld : HitRunWorld {
    eng::Entity body;
    CrimeWorld() : HitRunWorld(Plugins::Crime) {
        insert_resource(vehicles::VehicleModelCache{});
        body = walk(glm::vec3(0.0f, 0.0f, 20.0f));
    }
    crime::CrimeDirector& director() { return *world().resource_mut<crime::CrimeDirector>(); }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    worldgen::IslandLayout& layout() { return *world().resource_mut<worldgen::IslandLayout>(); }
    // The next attempt drawn as a kind in [low, high): the director's count set just before it.
    void next_draws(float low, float high) {
        for (std::uint64_t k = 0; k < 1000; ++k) {
            SplitMix64 rng = crime::attempt_stream(k + 1, layout().seed);
            rng.next_unit();
            const float u = rng.next_unit();
            if (u >= low && u < high) {
                director().crimes = k;
                director().next_in = 0.001f;
                return;
            }
        }
        FAIL() << "no such attempt";
    }
    std::size_t count_with_thief() { return world().query<eng::Entity, eng::With<crime::Thief>>().count(); }
};

constexpr float kBag = 0.0f, kMugging = 0.4f, kTheft = 0.6f, kRobbery = 0.8f;

TEST(CrimeDirector, StarsPutTheNextAttemptOffByTwentySeconds) {
    CrimeWorld app;
    app.person(glm::vec3(30.0f, 0.0f, 20.0f));
    app.next_draws(kBag, kMugging);
    const std::uint64_t before = app.director().crimes;
    app.wanted().stars = 1.2f;
    app.frames(1);
    EXPECT_EQ(app.director().crimes, before);
    EXPECT_NEAR(app.director().next_in, 20.0f, 1e-4f);
    app.seconds(19.0f);
    app.wanted().stars = 0.0f;
    app.seconds(1.1f);
    EXPECT_EQ(app.director().crimes, before + 1) << "the first check without stars draws a crime";
    EXPECT_EQ(app.count_with_thief(), 1u);
}

TEST(CrimeDirector, NothingIsStagedWhileARaceRuns) {
    CrimeWorld app;
    app.person(glm::vec3(30.0f, 0.0f, 20.0f));
    app.next_draws(kBag, kMugging);
    const std::uint64_t before = app.director().crimes;
    races::Races trials;
    trials.run = races::RaceRun{};
    app.insert_resource(std::move(trials));
    app.frames(1);
    EXPECT_EQ(app.director().crimes, before);
    EXPECT_NEAR(app.director().next_in, 20.0f, 1e-4f);
    EXPECT_EQ(app.count_with_thief(), 0u);
    app.seconds(19.0f);
    app.world().resource_mut<races::Races>()->run.reset();
    app.seconds(1.1f);
    EXPECT_EQ(app.director().crimes, before + 1) << "the first check after the race draws a crime";
    EXPECT_EQ(app.count_with_thief(), 1u);
}

TEST(CrimeDirector, AMuggingFromACarGivesUpForFifteenSeconds) {
    CrimeWorld app;
    app.drive(glm::vec3(0.0f));
    app.next_draws(kMugging, kTheft);
    app.frames(1);
    EXPECT_NEAR(app.director().next_in, 15.0f, 1e-4f);
    EXPECT_TRUE(app.posts().empty());
    EXPECT_FALSE(app.director().tip_shown);
}

TEST(CrimeDirector, TheTipFollowsTheFirstStagedCrimeOnly) {
    eng::LogCapture log;
    CrimeWorld app;
    app.person(glm::vec3(30.0f, 0.0f, 20.0f));
    app.next_draws(kBag, kMugging);
    app.frames(2);
    EXPECT_EQ(app.notices(2).size(), 1u);
    EXPECT_EQ(app.posts(), std::vector<std::string>{"BAG SNATCHER. dark clothes, sunglasses, a bucket hat. classic"});
    EXPECT_EQ(app.notices(1), std::vector<std::string>{"BAG SNATCHER! CATCH THEM"});
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[crime] a bag snatch, near [0, 0, 20]"));
    EXPECT_GE(app.director().next_in, 100.0f - 0.04f);
    app.next_draws(kMugging, kTheft);
    app.frames(2);
    EXPECT_EQ(app.notices(2).size(), 1u) << "once a run";
    EXPECT_EQ(app.notices(1).back(), "A MUGGER! (FIGHT, OR RUN)");
}

TEST(CrimeDirector, TheSameSeedReplaysTheSameCrimes) {
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 2; ++run) {
        CrimeWorld app;
        app.person(glm::vec3(30.0f, 0.0f, 20.0f));
        for (int i = 0; i < 6; ++i) {
            app.director().next_in = 0.001f;
            app.frames(2);
        }
        runs.push_back(app.posts());
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_FALSE(runs[0].empty());
}

TEST(CrimeSearch, AVictimTwelveToUnderOneHundredAndTenMetresOffNobodyElsesToHold) {
    enum class Mark { None, Brawler, Officer, Thief, Ragdoll };
    struct Case {
        float off;
        Mark mark;
        bool found;
    };
    for (const Case& c : {Case{12.0f, Mark::None, true}, Case{11.9f, Mark::None, false}, Case{109.9f, Mark::None, true},
                          Case{110.0f, Mark::None, false}, Case{30.0f, Mark::Brawler, false},
                          Case{30.0f, Mark::Officer, false}, Case{30.0f, Mark::Thief, false},
                          Case{30.0f, Mark::Ragdoll, false}}) {
        SCOPED_TRACE(c.off);
        CrimeWorld app;
        const eng::Entity p = app.person(glm::vec3(c.off, 0.0f, 0.0f));
        switch (c.mark) {
            case Mark::Brawler: app.world().insert(p, brawl::Brawler{}); break;
            case Mark::Officer: app.world().insert(p, police::Officer{}); break;
            case Mark::Thief: app.world().insert(p, crime::Thief{}); break;
            case Mark::Ragdoll: app.world().insert(p, characters::Ragdoll{}); break;
            case Mark::None: break;
        }
        auto q = app.world().query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>,
                                   eng::Without<brawl::Brawler>, eng::Without<police::Officer>,
                                   eng::Without<crime::Thief>, eng::Without<characters::Ragdoll>>();
        EXPECT_EQ(crime::nearest_victim(q, glm::vec3(0.0f)).has_value(), c.found);
    }
}

TEST(CrimeSearch, APavementSpotThirtyMetresOnWithinSixtyMetresOfTheRoad) {
    struct Case {
        worldgen::Road road;
        glm::vec3 point;
        std::optional<glm::vec3> spot;
    };
    const worldgen::Road short_road = test::straight_road({0.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f});
    for (const Case& c : {Case{test::straight_road(), {0.0f, 0.0f, 10.0f}, glm::vec3(30.0f, 0.0f, 6.5f)},
                          Case{test::straight_road(), {0.0f, 0.0f, 61.0f}, std::nullopt},
                          Case{short_road, {0.0f, 0.0f, 10.0f}, std::nullopt},
                          // 30 m on would pass the end: 5 m short of it.
                          Case{test::straight_road({0.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}), {10.0f, 0.0f, 10.0f},
                               glm::vec3(35.0f, 0.0f, 6.5f)}}) {
        worldgen::IslandLayout layout;
        layout.roads.push_back(c.road);
        const std::optional<glm::vec3> spot = crime::pavement_spot_near(layout, c.point);
        ASSERT_EQ(spot.has_value(), c.spot.has_value());
        if (spot) {
            EXPECT_NEAR(spot->x, c.spot->x, 1e-3f);
            EXPECT_NEAR(spot->z, c.spot->z, 1e-3f);
        }
    }
}

TEST(CrimeSearch, AParkedCarBesideARoadNotThePlayersNorAWreckNorTraffic) {
    enum class Twist { None, Far, Near, Driven, Last, Wreck, Traffic, Work, Washer, Tank, Jet, Heli, OffRoad };
    struct Case {
        Twist twist;
        bool stolen;
    };
    for (const Case& c : {Case{Twist::None, true}, Case{Twist::Far, false}, Case{Twist::Near, false},
                          Case{Twist::Driven, false}, Case{Twist::Last, false}, Case{Twist::Wreck, false},
                          Case{Twist::Traffic, false}, Case{Twist::Work, false}, Case{Twist::Washer, false},
                          Case{Twist::Tank, false}, Case{Twist::Jet, false}, Case{Twist::Heli, true},
                          Case{Twist::OffRoad, false}}) {
        SCOPED_TRACE(int(c.twist));
        CrimeWorld app;
        const VehicleKind kind = c.twist == Twist::Washer ? VehicleKind::WashingMachine
                                 : c.twist == Twist::Tank ? VehicleKind::Tank
                                 : c.twist == Twist::Jet  ? VehicleKind::PrivateJet
                                 : c.twist == Twist::Heli ? VehicleKind::Helicopter
                                                          : VehicleKind::BeigeSedan;
        const float x = c.twist == Twist::Far ? 110.0f : c.twist == Twist::Near ? 19.0f : 50.0f;
        const float z = c.twist == Twist::OffRoad ? 9.5f : 8.0f;
        const eng::Entity car = app.car(kind, glm::vec3(x, 0.0f, z), glm::vec3(0.0f), 0.0f, vehicles::kNobody);
        if (c.twist == Twist::Driven) app.state().vehicle = car;
        if (c.twist == Twist::Last) app.state().last_vehicle = car;
        if (c.twist == Twist::Wreck) app.world().get_mut<vehicles::Vehicle>(car)->wrecked = true;
        if (c.twist == Twist::Traffic) app.world().insert(car, npc::TrafficAi{});
        if (c.twist == Twist::Work) app.world().insert(car, careers::WorkVehicle{});
        auto q = app.world().query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&,
                                   eng::Without<npc::TrafficAi>, eng::Without<careers::WorkVehicle>>();
        EXPECT_EQ(crime::nearest_stealable_car(q, app.state(), app.layout(), glm::vec3(0.0f, 0.0f, 8.0f)).has_value(),
                  c.stolen);
    }
}

TEST(CrimeSearch, AShopSixtyToUnderTwoHundredSixtyMetresOffWithARoadBesideIt) {
    struct Case {
        worldgen::BuildingKind kind;
        glm::vec2 centre;
        bool shop, road;
    };
    for (const Case& c : {Case{worldgen::BuildingKind::Shop, {100.0f, 20.0f}, true, true},
                          Case{worldgen::BuildingKind::Supermarket, {100.0f, 39.0f}, true, true},
                          Case{worldgen::BuildingKind::Shop, {100.0f, 41.0f}, true, false},
                          Case{worldgen::BuildingKind::Shop, {59.0f, 0.0f}, false, false},
                          Case{worldgen::BuildingKind::Shop, {260.0f, 0.0f}, false, false},
                          Case{worldgen::BuildingKind::House, {100.0f, 20.0f}, false, false}}) {
        SCOPED_TRACE(c.centre.x + c.centre.y);
        worldgen::IslandLayout layout;
        layout.roads.push_back(test::straight_road());
        layout.roads.push_back(test::straight_road({0.0f, 0.0f, 30.0f}, {60.0f, 0.0f, 30.0f}));  // 60 m: too short
        worldgen::Lot lot;
        lot.kind = c.kind;
        lot.centre = c.centre;
        layout.lots.push_back(lot);
        const std::optional<std::size_t> found = crime::nearest_shop_plot(layout, 0.0f, 0.0f);
        ASSERT_EQ(found.has_value(), c.shop);
        if (!found) continue;
        const auto road = crime::road_near_plot(layout, layout.lots[*found]);
        ASSERT_EQ(road.has_value(), c.road);
        if (road) {
            EXPECT_EQ(std::get<0>(*road), 0u);
            EXPECT_NEAR(std::get<1>(*road), 500.0f, 1e-3f);
        }
    }
}

// A thief running from the player, who stands on foot at the origin.
struct Chase {
    CrimeWorld app;
    eng::Entity thief, victim, bag;
    explicit Chase(glm::vec3 at = glm::vec3(1.0f, 0.0f, 0.0f)) {
        app.move(app.body, glm::vec3(0.0f));
        victim = app.person(glm::vec3(0.0f, 0.0f, 5.0f));
        crime::Thief t;
        t.victim = victim;
        t.flee_dir = glm::vec3(1.0f, 0.0f, 0.0f);
        thief = app.world().spawn(t, npc::Pedestrian{}, characters::Character{}, HitRunWorld::placed(at),
                                  eng::LinearVelocity{});
        bag = app.world().spawn(crime::Bag{}, eng::ChildOf{thief});
    }
    bool running() { return app.has<crime::Thief>(thief); }
};

TEST(CrimeThief, CaughtOnlyAfterThreeTenthsAndAHalfOfUnbrokenReach) {
    Chase c;
    c.app.seconds(0.3f);
    c.app.move(c.thief, glm::vec3(5.0f, 0.0f, 0.0f));
    c.app.frames(1);
    c.app.move(c.thief, glm::vec3(1.0f, 0.0f, 0.0f));
    c.app.seconds(0.3f);
    EXPECT_TRUE(c.running()) << "the break reset the count";
    c.app.seconds(0.1f);
    EXPECT_FALSE(c.running());
    c.app.seconds(1.0f);
    ASSERT_EQ(c.app.collected<economy::Earn>().size(), 1u) << "paid once";
    EXPECT_EQ(c.app.collected<economy::Earn>()[0].amount, 45);
    EXPECT_EQ(c.app.collected<economy::Earn>()[0].reason, "STOPPED A THIEF");
    EXPECT_EQ(c.app.stats().crooks, 1u);
    EXPECT_FALSE(c.app.world().alive(c.bag)) << "the bag goes back";
    EXPECT_FLOAT_EQ(c.app.world().get<npc::Pedestrian>(c.thief)->dodge_timer, 6.0f);
}

TEST(CrimeThief, NeverCaughtFromACarButCaughtKnockedOver) {
    eng::LogCapture log;
    Chase c;
    c.app.drive(glm::vec3(0.0f));
    c.app.seconds(1.0f);
    EXPECT_TRUE(c.running());
    c.app.world().insert(c.thief, characters::Ragdoll{});
    c.app.frames(1);
    EXPECT_FALSE(c.running());
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[crime] the thief was caught (knocked over)"));
}

TEST(CrimeThief, FarOffAfterTenSecondsItIsAwayButNotAfterFive) {
    for (const float run : {5.0f, 10.0f}) {
        SCOPED_TRACE(run);
        Chase c(glm::vec3(100.0f, 0.0f, 0.0f));
        c.app.seconds(run);
        c.app.move(c.thief, glm::vec3(100.0f, 0.0f, 0.0f));
        c.app.frames(1);
        EXPECT_EQ(c.running(), run < 8.0f);
        EXPECT_EQ(c.app.notices(1).empty(), run < 8.0f);
        EXPECT_TRUE(c.app.world().alive(c.bag)) << "a thief away keeps the bag";
    }
}

TEST(CrimeThief, RunsAwayAtEightPointTwoAndTauntsFirstAtTwoAndAHalfSeconds) {
    Chase c(glm::vec3(10.0f, 0.0f, 0.0f));
    int first_taunt = -1;
    for (int i = 1; i <= 200 && first_taunt < 0; ++i) {
        c.app.move(c.thief, glm::vec3(10.0f, 0.0f, 0.0f));
        c.app.frames(1);
        for (const npc::Say& s : c.app.collected<npc::Say>())
            if (s.speaker == c.thief && s.text == chatter::line_ref_text(19, chatter::code(chatter::Topic::Running)))
                first_taunt = i;
    }
    EXPECT_EQ(first_taunt, 157) << "just past 2.5 s";
    const glm::vec3 v = c.app.world().get<eng::LinearVelocity>(c.thief)->value;
    EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), 8.2f, 1e-3f);
    EXPECT_GT(v.x, 0.0f) << "away from the player";
    EXPECT_FLOAT_EQ(c.app.world().get<npc::Pedestrian>(c.thief)->wander_timer, 6.0f);
}

TEST(CrimeScenes, AMuggerSevenMetresOffPicksAFight) {
    CrimeWorld app;
    app.move(app.body, glm::vec3(3.0f, 5.0f, -4.0f));
    app.next_draws(kMugging, kTheft);
    app.frames(2);
    auto q = app.world().query<eng::Entity, const brawl::Brawler&, const eng::Transform&>();
    ASSERT_EQ(q.count(), 1u);
    for (auto [e, brawler, at] : q) {
        EXPECT_NEAR(glm::length(glm::vec2(at.translation.x - 3.0f, at.translation.z + 4.0f)), 7.0f, 1e-4f);
        // 1 m above the higher of the ground (0 here) and 2 m below the player.
        EXPECT_FLOAT_EQ(at.translation.y, 4.0f);
        EXPECT_EQ(brawler.line, chatter::line_ref_text(20, chatter::code(chatter::Topic::Threat)));
        EXPECT_FALSE(brawler.down);
    }
}

TEST(CrimeScenes, AStolenCarDrivesOffTheWayItsNosePoints) {
    struct Case {
        float yaw;
        float sign;
    };
    // Yaw −π/2 points the nose (−Z) along +x, the road's numbering.
    for (const Case& c : {Case{-1.5707963f, 1.0f}, Case{1.5707963f, -1.0f}}) {
        SCOPED_TRACE(c.sign);
        CrimeWorld app;
        const eng::Entity car = app.car(VehicleKind::BeigeSedan, glm::vec3(50.0f, 0.0f, 6.0f), glm::vec3(0.0f), c.yaw,
                                        vehicles::kNobody);
        app.next_draws(kTheft, kRobbery);
        app.frames(2);
        const npc::TrafficAi* ai = app.world().get<npc::TrafficAi>(car);
        ASSERT_TRUE(ai);
        EXPECT_EQ(ai->direction, c.sign);
        EXPECT_FLOAT_EQ(ai->cruise_speed, 26.0f);
        EXPECT_EQ(app.world().get<hitrun::HitAndRun>(car)->kind, hitrun::kStolenCar);
        EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kNonPlayer);
        EXPECT_EQ(app.notices(1), std::vector<std::string>{"CAR THIEF! CATCH THEM"});
    }
}

TEST(CrimeScenes, NobodyComplainsBeyondFortyMetres) {
    for (const float off : {39.0f, 41.0f}) {
        SCOPED_TRACE(off);
        CrimeWorld app;
        const eng::Entity car = app.car(VehicleKind::BeigeSedan, glm::vec3(50.0f, 0.0f, 6.0f), glm::vec3(0.0f), 0.0f,
                                        vehicles::kNobody);
        const eng::Entity owner = app.person(glm::vec3(50.0f, 0.0f, 6.0f + off));
        app.next_draws(kTheft, kRobbery);
        app.frames(1);
        ASSERT_TRUE(app.has<hitrun::HitAndRun>(car));
        bool complained = false;
        for (const npc::Say& s : app.collected<npc::Say>()) complained |= s.speaker == owner;
        EXPECT_EQ(complained, off < 40.0f);
    }
}

TEST(CrimeScenes, ARobberyOnASeventyMetreRoadStartsBothCruisersOnOnePoint) {
    CrimeWorld app;
    app.layout().roads = {test::straight_road({100.0f, 0.0f, 0.0f}, {170.0f, 0.0f, 0.0f})};
    worldgen::Lot shop;
    shop.kind = worldgen::BuildingKind::Shop;
    shop.centre = {135.0f, 15.0f};
    app.layout().lots.push_back(shop);
    app.next_draws(kRobbery, 1.0f);
    app.frames(1);
    auto getaway = app.world().query<eng::Entity, const hitrun::HitAndRun&, const npc::TrafficAi&>();
    auto cruisers = app.world().query<eng::Entity, const hitrun::PursueNpc&, const npc::TrafficAi&>();
    ASSERT_EQ(getaway.count(), 1u);
    ASSERT_EQ(cruisers.count(), 2u) << "three vehicles a robbery";
    for (auto [e, run, ai] : getaway) {
        EXPECT_EQ(run.kind, hitrun::kGetawayCar);
        EXPECT_FLOAT_EQ(run.left, 75.0f);
        EXPECT_GE(ai.along, 30.0f);
        EXPECT_LE(ai.along, 40.0f);
        for (auto [c, pursuit, cop] : cruisers) {
            EXPECT_EQ(pursuit.target, e);
            EXPECT_FLOAT_EQ(pursuit.left, 80.0f);
            EXPECT_FLOAT_EQ(cop.along, ai.direction > 0.0f ? 5.0f : 65.0f) << "clamped to the same end";
            EXPECT_EQ(cop.direction, ai.direction);
        }
    }
    EXPECT_EQ(app.notices(0), std::vector<std::string>{"ROBBERY IN PROGRESS! STOP THE GETAWAY CAR"});
}

TEST(CrimeScenes, ARobberyOnARoadOfSixtyMetresIsRefused) {
    eng::LogCapture log;
    CrimeWorld app;
    app.layout().roads = {test::straight_road({100.0f, 0.0f, 0.0f}, {160.0f, 0.0f, 0.0f})};
    eng::CommandQueue queue;
    eng::Commands commands(app.world(), queue);
    SplitMix64 rng{1};
    eng::Messages<npc::Say>& says = app.world().add_message<npc::Say>();
    eng::Messages<common::Notify>& notices = app.world().add_message<common::Notify>();
    eng::Messages<common::PlaySfx>& sounds = app.world().add_message<common::PlaySfx>();
    eng::MessageWriter<npc::Say> say_writer(&says);
    eng::MessageWriter<common::Notify> notice_writer(&notices);
    eng::MessageWriter<common::PlaySfx> sound_writer(&sounds);
    crime::Scene scene{commands, rng, glm::vec3(0.0f), 1, app.layout(), app.character_assets.set,
                       app.world().resource<vehicles::VehicleModelCache>(),
                       *app.world().resource_mut<eng::Assets<eng::Mesh>>(),
                       *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>(), say_writer, notice_writer,
                       sound_writer};
    EXPECT_FALSE(crime::start_robbery(scene, 0, 30.0f));
    queue.apply(app.world());
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "[crime] no robbery on road 0: 60 m is too short"));
    EXPECT_EQ((app.world().query<eng::Entity, eng::With<vehicles::Vehicle>>().count()), 0u);
}

}  // namespace
