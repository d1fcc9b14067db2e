// Fist fights and the fights people pick, on a small headless town with synthetic punches and
// bumps: knock-downs, punches landed, the three endings, the help, and who starts fighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "brawl/brawl.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using chatter::SpeakerKind;
using chatter::Topic;
using eng::Entity;

constexpr float kDt = 0.016f;

// A town of 120 m round the origin with the brawl module's systems, and everything they send kept.
struct BrawlWorld : test::HeadlessApp {
    BrawlWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        add_message<feedback::Stamp>();
        add_message<economy::Earn>();
        add_message<common::Shake>();
        init_resource<player::PlayerState>();
        init_resource<economy::Stats>();
        worldgen::IslandLayout layout;
        worldgen::Town town;
        town.name = "Testby";
        town.radius = 120.0f;
        layout.towns.push_back(town);
        insert_resource(std::move(layout));
        add_plugins(brawl::BrawlPlugin{});
        collect<npc::Say>();
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<feedback::Stamp>();
        collect<economy::Earn>();
        collect<common::GameEvent>();
        frames(1);
    }

    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    brawl::BrawlDirector& director() { return *world().resource_mut<brawl::BrawlDirector>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }

    Entity person(glm::vec3 at) {
        npc::Pedestrian p;
        p.home = p.target = {at.x, at.z};
        return world().spawn(p, characters::Character{}, eng::Transform::from_translation(at), eng::LinearVelocity{});
    }
    Entity brawler(glm::vec3 at, brawl::Brawler b = {}) {
        const Entity e = person(at);
        world().insert(e, std::move(b));
        return e;
    }
    Entity walk(glm::vec3 at) {
        const Entity e = world().spawn(player::Player{}, characters::Character{}, eng::Transform::from_translation(at),
                                       eng::LinearVelocity{});
        state().body = e;
        state().vehicle.reset();
        return e;
    }
    Entity drive(glm::vec3 at) {
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, 2.2f};
        const Entity e = world().spawn(v, eng::Transform::from_translation(at), eng::LinearVelocity{});
        state().vehicle = e;
        state().body.reset();
        return e;
    }
    brawl::Brawler* fighter(Entity e) { return world().get_mut<brawl::Brawler>(e); }
    bool lying(Entity e) { return world().get<characters::Ragdoll>(e) != nullptr; }
    void get_up(Entity e) { world().remove<characters::Ragdoll>(e); }

    void punch(Entity target, glm::vec3 dir = {0.0f, 0.0f, 1.0f}) {
        common::Punch p;
        p.target = target;
        p.dir = dir;
        world().resource_mut<eng::Messages<common::Punch>>()->write(p);
    }
    void hit(Entity target, std::optional<Entity> by, float strength) {
        common::Hit h;
        h.target = target;
        h.by = by;
        h.dir = {1.0f, 0.0f, 0.0f};
        h.strength = strength;
        world().resource_mut<eng::Messages<common::Hit>>()->write(h);
    }
    // Three punches, each once the last one's cooldown is over: the brawler goes down.
    void knock_down(Entity e) {
        for (int i = 0; i < 3; ++i) {
            punch(e);
            frames(20);
        }
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kDt))); }

    bool said(Entity who, Topic topic) {
        const std::string ref = chatter::line_ref_text(chatter::code(SpeakerKind::Brawler), chatter::code(topic));
        return std::any_of(collected<npc::Say>().begin(), collected<npc::Say>().end(),
                           [&](const npc::Say& s) { return s.speaker == who && s.text == ref; });
    }
    std::size_t notices(const std::string& text) {
        const auto& all = collected<common::Notify>();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const common::Notify& n) { return n.text == text; }));
    }
};

const std::string kHelp =
    "A fist fight! Knock them down twice (left click). When they hop, they're about to swing: step back.";

// ---- fights ---------------------------------------------------------------------------------

TEST(BrawlFights, TwoKnockDownsWinOnlyWhenTheBrawlerStandsTheSecondTime) {
    BrawlWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    const Entity b = app.brawler({0.0f, 0.0f, 8.0f});
    app.knock_down(b);
    ASSERT_TRUE(app.lying(b));
    EXPECT_EQ(app.fighter(b)->knockdowns, 1);
    EXPECT_TRUE(app.said(b, Topic::Down));
    app.get_up(b);
    app.frames(1);
    EXPECT_TRUE(app.said(b, Topic::GotUp));
    EXPECT_EQ(app.fighter(b)->hits_left, 3);

    app.knock_down(b);
    app.seconds(1.0f);
    ASSERT_NE(app.fighter(b), nullptr) << "still lying there: not won yet";
    EXPECT_EQ(app.fighter(b)->knockdowns, 2);
    EXPECT_TRUE(app.collected<economy::Earn>().empty());

    app.get_up(b);
    app.frames(2);
    EXPECT_EQ(app.fighter(b), nullptr);
    EXPECT_TRUE(app.said(b, Topic::GiveUp));
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    const economy::Earn& paid = app.collected<economy::Earn>()[0];
    EXPECT_EQ(paid.reason, "FIGHT WON");
    EXPECT_TRUE(paid.chaos);
    EXPECT_GE(paid.amount, 25);
    EXPECT_LE(paid.amount, 50);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "K.O.!");
    EXPECT_EQ(app.stats().fights, 1u);
    EXPECT_FLOAT_EQ(app.director().cooldowns.at(b), brawl::kFoughtCooldown - kDt);
    // The loser walks off briskly, 25 m straight away from the player.
    const npc::Pedestrian& walker = *app.world().get<npc::Pedestrian>(b);
    EXPECT_NEAR(walker.target.y, 33.0f, 1e-3f);
    EXPECT_FLOAT_EQ(walker.dodge_timer, 4.0f);
}

TEST(BrawlFights, EveryThirdPunchLandedFloorsThePlayerAndTheSixthLosesTheFightNextFrame) {
    struct Case {
        std::int64_t money;
        std::int64_t fee;
    };
    for (const Case c : {Case{100, 15}, Case{9, 9}, Case{0, 0}, Case{-40, 0}}) {
        SCOPED_TRACE(c.money);
        BrawlWorld app;
        const Entity me = app.walk({0.0f, 0.0f, 0.0f});
        app.stats().money = c.money;
        brawl::Brawler about_to_swing;
        about_to_swing.windup = 0.01f;
        about_to_swing.swing_cooldown = 5.0f;
        about_to_swing.landed = 1;
        const Entity b = app.brawler({0.0f, 0.0f, 1.0f}, about_to_swing);
        app.frames(1);
        EXPECT_EQ(app.fighter(b)->landed, 2);
        EXPECT_FALSE(app.lying(me)) << "the 2nd pushes";
        EXPECT_LT(app.world().get<eng::LinearVelocity>(me)->value.z, -5.0f);

        app.fighter(b)->windup = 0.01f;
        app.frames(1);
        EXPECT_TRUE(app.lying(me)) << "the 3rd floors";
        EXPECT_EQ(app.notices("KNOCKED DOWN! (GET UP, CHAMP)"), 1u);
        app.get_up(me);

        app.fighter(b)->landed = 5;
        app.fighter(b)->windup = 0.01f;
        app.frames(1);
        EXPECT_TRUE(app.lying(me)) << "the 6th floors too";
        ASSERT_NE(app.fighter(b), nullptr) << "and the fight ends a frame later";
        app.frames(1);
        EXPECT_EQ(app.fighter(b), nullptr);
        EXPECT_TRUE(app.said(b, Topic::Won));
        EXPECT_EQ(app.notices(fmt::format("YOU LOST THE FIGHT. THEY TOOK ${} AND YOUR DIGNITY.", c.fee)), 1u);
        EXPECT_EQ(app.stats().money, c.money - c.fee);
        EXPECT_EQ(app.stats().fightslost, 1u);
    }
}

TEST(BrawlFights, APunchInTheWindUpCancelsTheSwingAndHoldsTheNextHopHalfASecond) {
    BrawlWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    brawl::Brawler hopping;
    hopping.windup = 0.3f;
    hopping.swing_cooldown = 0.0f;
    const Entity b = app.brawler({0.0f, 0.0f, 1.2f}, hopping);
    app.punch(b);
    app.frames(1);
    EXPECT_FALSE(app.fighter(b)->windup > 0.0f);
    EXPECT_EQ(app.fighter(b)->landed, 0);
    int frames = 1;
    while (!(app.fighter(b)->windup > 0.0f) && frames < 200) {
        app.frames(1);
        ++frames;
    }
    EXPECT_GE(frames * kDt, 0.5f);
    EXPECT_LT(frames * kDt, 0.6f);
}

TEST(BrawlFights, ACarBumpFloorsABrawlerFromThreeAndAHalf) {
    struct Case {
        float strength;
        bool floors;
    };
    for (const Case c : {Case{3.4f, false}, Case{3.5f, true}, Case{30.0f, true}}) {
        SCOPED_TRACE(c.strength);
        BrawlWorld app;
        const Entity car = app.drive({0.0f, 0.0f, 0.0f});
        const Entity b = app.brawler({0.0f, 0.0f, 6.0f});
        app.hit(b, car, c.strength);
        app.frames(2);
        EXPECT_EQ(app.lying(b), c.floors);
        EXPECT_EQ(app.fighter(b)->knockdowns, c.floors ? 1 : 0);
        EXPECT_EQ(app.fighter(b)->hits_left, 3) << "a bump is no punch";
    }
}

TEST(BrawlFights, ASeatedPlayerIsACowardAfterFifteenSecondsAndSixBeyondTwentySixMetres) {
    struct Case {
        float car_at;
        float after;
    };
    for (const Case c : {Case{8.0f, 15.0f}, Case{40.0f, 6.0f}}) {
        SCOPED_TRACE(c.car_at);
        BrawlWorld app;
        app.drive({0.0f, 0.0f, c.car_at});
        const Entity b = app.brawler({0.0f, 0.0f, 0.0f});
        float t = 0.0f;
        while (app.fighter(b) && t < 30.0f) {
            app.frames(1);
            t += kDt;
        }
        EXPECT_NEAR(t, c.after, 0.1f);
        EXPECT_TRUE(app.said(b, Topic::Coward));
        EXPECT_FLOAT_EQ(app.world().get<npc::Pedestrian>(b)->wander_timer, 0.0f) << "a draw walks on at once";
    }
}

TEST(BrawlFights, TheHelpComesOnceOnFootAndNeverForAFloorOrInACar) {
    BrawlWorld app;
    app.drive({0.0f, 0.0f, 10.0f});
    app.brawler({0.0f, 0.0f, 0.0f});
    app.frames(10);
    EXPECT_EQ(app.notices(kHelp), 0u) << "in a car";
    app.walk({0.0f, 0.0f, 10.0f});
    app.frames(10);
    EXPECT_EQ(app.notices(kHelp), 1u);
    app.brawler({5.0f, 0.0f, 0.0f});
    app.frames(10);
    EXPECT_EQ(app.notices(kHelp), 1u) << "once a run";

    BrawlWorld again;
    again.walk({0.0f, 0.0f, 10.0f});
    brawl::Brawler floored_once;
    floored_once.knockdowns = 1;
    again.brawler({0.0f, 0.0f, 0.0f}, floored_once);
    again.frames(10);
    EXPECT_EQ(again.notices(kHelp), 0u);
}

// ---- picking fights -------------------------------------------------------------------------

TEST(BrawlPicking, WithTwoFightsOnAThirdPunchedIsPassedOverForSixSeconds) {
    BrawlWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    app.brawler({30.0f, 0.0f, 0.0f});
    app.brawler({-30.0f, 0.0f, 0.0f});
    const Entity p = app.person({0.0f, 0.0f, 1.0f});
    for (int i = 0; i < 40; ++i) {
        app.punch(p);
        app.frames(1);
        ASSERT_EQ(app.fighter(p), nullptr);
    }
    // Passed over once, then not looked at again until the 6 s are out.
    EXPECT_NEAR(app.director().cooldowns.at(p), brawl::kPassedCooldown - 39 * kDt, 1e-3f);
}

TEST(BrawlPicking, SomePunchedFightBackOnceTheyStand) {
    BrawlWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    std::vector<Entity> people;
    for (int i = 0; i < 60; ++i) people.push_back(app.person({float(i), 0.0f, 10.0f}));
    std::optional<Entity> fighter;
    for (const Entity p : people) {
        app.punch(p);
        app.frames(1);
        if (app.fighter(p)) {
            fighter = p;
            break;
        }
        EXPECT_FLOAT_EQ(app.director().cooldowns.at(p), brawl::kPassedCooldown);
    }
    ASSERT_TRUE(fighter) << "12 in 100 fight back";
    EXPECT_FLOAT_EQ(app.director().cooldowns.at(*fighter), brawl::kPickedCooldown);
    // Nobody knocked it over, so it squares up at once with its line.
    EXPECT_TRUE(app.said(*fighter, Topic::PutEmUp));
}

TEST(BrawlPicking, OnlyTheDriversMiddlingBumpsAngerAnyone) {
    struct Case {
        float strength;
        bool own_car;
        bool considered;
    };
    for (const Case c : {Case{3.4f, true, false}, Case{3.5f, true, true}, Case{9.9f, true, true},
                         Case{10.0f, true, false}, Case{5.0f, false, false}}) {
        SCOPED_TRACE(c.strength);
        BrawlWorld app;
        const Entity mine = app.drive({0.0f, 0.0f, 0.0f});
        const Entity other = app.world().spawn(vehicles::Vehicle{}, eng::Transform{});
        const Entity p = app.person({0.0f, 0.0f, 3.0f});
        app.hit(p, c.own_car ? mine : other, c.strength);
        app.frames(1);
        EXPECT_EQ(app.director().cooldowns.contains(p), c.considered);
    }
}

TEST(BrawlPicking, ABrawlerPunchedKeepsItsFight) {
    BrawlWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    brawl::Brawler late;
    late.time_left = 10.0f;
    const Entity b = app.brawler({0.0f, 0.0f, 8.0f}, late);
    for (int i = 0; i < 30; ++i) {
        app.punch(b);
        app.frames(1);
    }
    EXPECT_FALSE(app.director().cooldowns.contains(b));
    EXPECT_LT(app.fighter(b)->time_left, 10.0f);
}

TEST(BrawlPicking, ADownedRecruitsFallIsNoKnockDownAndItSpeaksWhenItStands) {
    BrawlWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    brawl::Brawler recruit;
    recruit.down = true;
    recruit.line = "YOU'LL PAY FOR THAT SHOVE";
    const Entity b = app.brawler({0.0f, 0.0f, 6.0f}, recruit);
    app.world().insert(b, characters::Ragdoll{2.0f});
    app.frames(5);
    EXPECT_EQ(app.fighter(b)->knockdowns, 0);
    app.get_up(b);
    app.frames(1);
    EXPECT_EQ(app.fighter(b)->knockdowns, 0);
    EXPECT_FALSE(app.fighter(b)->down);
    const auto& says = app.collected<npc::Say>();
    EXPECT_TRUE(std::any_of(says.begin(), says.end(), [&](const npc::Say& s) { return s.text == recruit.line; }));
}

TEST(BrawlPicking, AChallengeComesFromFiveToThirtyTwoMetresAndTriesAgainInThirtySeconds) {
    BrawlWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    app.person({0.0f, 0.0f, 4.0f});  // too near
    app.person({0.0f, 0.0f, 40.0f});  // too far
    app.director().challenge_timer = 0.01f;
    app.frames(1);
    EXPECT_FLOAT_EQ(app.director().challenge_timer, 30.0f);
    EXPECT_EQ(app.notices("SOMEBODY WANTS TO FIGHT YOU"), 0u);

    const Entity near = app.person({0.0f, 0.0f, 6.0f});
    app.person({0.0f, 0.0f, 9.0f});
    app.director().challenge_timer = 0.01f;
    app.frames(1);
    EXPECT_EQ(app.notices("SOMEBODY WANTS TO FIGHT YOU"), 1u);
    ASSERT_NE(app.fighter(near), nullptr);
    EXPECT_FALSE(app.fighter(near)->down);
    EXPECT_TRUE(app.said(near, Topic::Pretext));
    EXPECT_GE(app.director().challenge_timer, 240.0f);
    EXPECT_LT(app.director().challenge_timer, 480.0f);
}

TEST(BrawlPicking, TheChallengeClockStopsWhileDrivingOutOfTownOrFighting) {
    enum class Where { Driving, OutOfTown, Fighting, Walking };
    struct Case {
        Where where;
        bool runs;
    };
    for (const Case c : {Case{Where::Driving, false}, Case{Where::OutOfTown, false}, Case{Where::Fighting, false},
                         Case{Where::Walking, true}}) {
        SCOPED_TRACE(static_cast<int>(c.where));
        BrawlWorld app;
        if (c.where == Where::Driving) app.drive({0.0f, 0.0f, 0.0f});
        else app.walk({c.where == Where::OutOfTown ? 200.0f : 0.0f, 0.0f, 0.0f});
        if (c.where == Where::Fighting) app.brawler({60.0f, 0.0f, 0.0f});
        const float before = app.director().challenge_timer;
        app.frames(10);
        EXPECT_EQ(app.director().challenge_timer < before, c.runs);
    }
}

}  // namespace
