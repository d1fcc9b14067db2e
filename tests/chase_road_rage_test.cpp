// Road rage on a small world: who is picked (bumps, horns, chance), how many at once, and
// every way an incident ends.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "chase/pursuit.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "difficulty/difficulty.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;

constexpr float kHalfLength = 2.3f;

eng::Transform pose(glm::vec3 at, glm::vec3 forward, glm::vec3 up = {0, 1, 0}) {
    return eng::Transform::from_translation(at).looking_at(at + forward, up);
}

std::string rage_line(chatter::Topic topic) {
    return chatter::line_ref_text(chatter::code(chatter::SpeakerKind::RoadRage), chatter::code(topic));
}

struct RageWorld : test::HeadlessApp {
    Entity player_car{};
    Entity walker{};
    test::TestCharacterAssets people;

    RageWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        init_resource<chase::RoadRageState>();
        init_resource<economy::Stats>();
        add_message<npc::Say>();
        add_message<economy::Earn>();
        collect<npc::Say>();
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<economy::Earn>();
        collect<common::GameEvent>();
        worldgen::IslandLayout layout;
        layout.roads = {test::road({{-500, 0, 0}, {500, 0, 0}})};
        insert_resource(std::move(layout));
        insert_resource(people.set);
        player_car = place(pose({0, 0, 0}, {0, 0, -1}));
        world().insert(player_car, eng::LinearVelocity{glm::vec3(0.0f)});
        walker = place(pose({0, 0, 0}, {0, 0, -1}));
        world().insert(walker, eng::LinearVelocity{glm::vec3(0.0f)});
        player::PlayerState ps;
        ps.vehicle = player_car;
        insert_resource(ps);
    }
    Entity place(const eng::Transform& t) { return world().spawn(t, eng::GlobalTransform{t.matrix()}); }
    void with_starter() { add_systems(eng::Update, eng::systems<chase::start_road_rage>()); }
    void with_runner() { add_systems(eng::Update, eng::systems<chase::update_road_rage>()); }

    Entity car(glm::vec3 at, vehicles::VehicleKind kind = vehicles::VehicleKind::BeigeSedan,
               glm::vec3 up = {0, 1, 0}) {
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, kHalfLength};
        v.controller = vehicles::kNonPlayer;
        v.kind = kind;
        const Entity e = place(pose(at, {0, 0, -1}, up));
        world().insert(e, v, npc::TrafficAi{}, vehicles::VehicleInput{}, eng::LinearVelocity{glm::vec3(0.0f)});
        return e;
    }
    Entity rager(glm::vec3 at, bool may_get_out, glm::vec3 up = {0, 1, 0}) {
        const Entity e = car(at, vehicles::VehicleKind::BeigeSedan, up);
        world().insert(e, chase::road_rager(may_get_out ? 0.0f : 0.9f));
        return e;
    }
    void on_foot() {
        player::PlayerState& ps = *world().resource_mut<player::PlayerState>();
        ps.vehicle.reset();
        ps.body = walker;
    }
    void move(Entity e, glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f)) {
        world().get_mut<eng::Transform>(e)->translation = at;
        *world().get_mut<eng::GlobalTransform>(e) = eng::GlobalTransform{world().get<eng::Transform>(e)->matrix()};
        world().get_mut<eng::LinearVelocity>(e)->value = velocity;
    }
    void bump(Entity target, float strength) {
        world().write_message(common::Hit{target, player_car, {}, {}, strength, 0.0f});
    }
    void honk(glm::vec3 at) { world().write_message(common::GameEvent{common::event::Honk{at, true}}); }
    chase::RoadRageState& state() { return *world().resource_mut<chase::RoadRageState>(); }
    chase::Chaser* chase_of(Entity e) { return world().get_mut<chase::Chaser>(e); }
    int ragers() {
        int n = 0;
        for (auto [e, c] : world().query<Entity, const chase::Chaser&>())
            if (!c.police) ++n;
        return n;
    }
    std::size_t says_with(const std::string& text) {
        std::size_t n = 0;
        for (const npc::Say& s : collected<npc::Say>()) n += s.text == text;
        return n;
    }
};

// ---------------------------------------------------------------- starting

TEST(RoadRageStart, ABumpTwiceInEightSecondsRollsOnce) {
    RageWorld app;
    app.with_starter();
    const Entity car = app.car({0, 0, -10});
    app.bump(car, 7.0f);
    app.frames(1);
    ASSERT_TRUE(app.state().cooldowns.contains(car));
    const float first = app.state().cooldowns.at(car);
    EXPECT_NEAR(first, 8.0f, 0.02f);
    app.frames(10);
    app.bump(car, 9.0f);
    app.frames(1);
    // Not refreshed: the second bump was ignored.
    EXPECT_NEAR(app.state().cooldowns.at(car), first - 11 * 0.016f, 1e-3f);
}

TEST(RoadRageStart, WeakBumpsPoliceCarsAndOthersBumpsAreNotCounted) {
    RageWorld app;
    app.with_starter();
    const Entity soft = app.car({0, 0, -10});
    const Entity cop = app.car({5, 0, -10}, vehicles::VehicleKind::PoliceCruiser);
    const Entity other = app.car({10, 0, -10});
    app.bump(soft, 5.9f);
    app.bump(cop, 9.0f);
    app.world().write_message(common::Hit{other, soft, {}, {}, 9.0f, 0.0f});
    app.frames(1);
    EXPECT_TRUE(app.state().cooldowns.empty());
}

TEST(RoadRageStart, AHonkReachesOnlyCarsWithinFourteenMetres) {
    RageWorld app;
    app.with_starter();
    const Entity far = app.car({0, 0, -20});
    app.honk({0, 0, 0});
    app.frames(1);
    EXPECT_TRUE(app.state().cooldowns.empty());
    const Entity near = app.car({0, 0, -13});
    app.honk({0, 0, 0});
    // Somebody else's horn counts for nothing.
    app.world().write_message(common::GameEvent{common::event::Honk{{0, 0, -20}, false}});
    app.frames(1);
    ASSERT_EQ(app.state().cooldowns.size(), 1u);
    EXPECT_NEAR(app.state().cooldowns.at(near), 6.0f, 0.02f);
    EXPECT_FALSE(app.state().cooldowns.contains(far));
}

TEST(RoadRageStart, CooldownsRunOutAndAreDropped) {
    RageWorld app;
    app.with_starter();
    const Entity car = app.car({0, 0, -10});
    app.state().cooldowns[car] = 0.02f;
    app.frames(2);
    EXPECT_TRUE(app.state().cooldowns.empty());
}

TEST(RoadRageStart, ChanceStartsTheNearestCarInTheRingWithTheNoticesOnce) {
    difficulty::set_level(1);
    RageWorld app;
    app.with_starter();
    app.move(app.player_car, {0, 0, 0}, {0, 0, -10});
    app.car({0, 0, -20});  // too close
    const Entity mid = app.car({0, 0, -50});
    app.car({0, 0, -90});
    app.car({0, 0, -120});  // too far
    app.state().random_timer = 0.01f;
    app.frames(1);
    const chase::Chaser* c = app.chase_of(mid);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->police);
    EXPECT_FLOAT_EQ(c->rage_timer, 32.0f);
    EXPECT_FLOAT_EQ(c->avoid_dir, 1.0f);
    EXPECT_EQ(app.ragers(), 1);
    EXPECT_FLOAT_EQ(app.state().start_cooldown, 12.0f);
    // The middle setting's wait: (300 to 600 s) × 1.33.
    EXPECT_GE(app.state().random_timer, 300.0f * 1.33f);
    EXPECT_LT(app.state().random_timer, 600.0f * 1.33f);
    EXPECT_EQ(app.says_with(rage_line(chatter::Topic::RageRandom)), 1u);
    ASSERT_EQ(app.collected<common::Notify>().size(), 2u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text, "ROAD RAGE!");
    EXPECT_EQ(app.collected<common::Notify>()[1].kind, 2);
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].pitch, 0.8f);

    // A second incident after the gap: the explanation is not repeated.
    app.state().start_cooldown = 0.0f;
    app.state().random_timer = 0.0f;  // with a rager about, the clock stands
    app.frames(1);
    EXPECT_EQ(app.ragers(), 2);
    std::size_t explained = 0;
    for (const common::Notify& n : app.collected<common::Notify>()) explained += n.kind == 2;
    EXPECT_EQ(explained, 1u);
}

TEST(RoadRageStart, TwoRagersAtMostAndTwelveSecondsApart) {
    RageWorld app;
    app.with_starter();
    app.move(app.player_car, {0, 0, 0}, {0, 0, -10});
    app.car({0, 0, -50});
    app.car({0, 0, -60});
    app.car({0, 0, -70});
    app.state().random_timer = 0.01f;
    app.frames(1);
    ASSERT_EQ(app.ragers(), 1);
    // Within 12 s nothing more starts, even with a candidate.
    app.state().random_timer = 0.0f;
    app.frames(1);
    EXPECT_EQ(app.ragers(), 1);
    app.state().start_cooldown = 0.0f;
    app.state().random_timer = 0.0f;  // with a rager about, the clock stands
    app.frames(1);
    ASSERT_EQ(app.ragers(), 2);
    app.state().start_cooldown = 0.0f;
    app.state().random_timer = 0.0f;  // with a rager about, the clock stands
    app.frames(1);
    EXPECT_EQ(app.ragers(), 2);
}

TEST(RoadRageStart, NoCarInTheRingTriesAgainInTwentySecondsAndOnFootNothingStarts) {
    RageWorld app;
    app.with_starter();
    app.move(app.player_car, {0, 0, 0}, {0, 0, -10});
    app.state().random_timer = 0.01f;
    app.frames(1);
    EXPECT_FLOAT_EQ(app.state().random_timer, 20.0f);

    // On foot the clock stands still and no incident starts.
    app.on_foot();
    app.car({0, 0, -50});
    app.state().random_timer = 0.01f;
    app.frames(1);
    EXPECT_EQ(app.ragers(), 0);
    EXPECT_FLOAT_EQ(app.state().random_timer, 0.01f);
}

// ---------------------------------------------------------------- running

TEST(RoadRageRun, ThreeRamsAndTheyHaveHadTheirRevenge) {
    RageWorld app;
    app.with_runner();
    const Entity car = app.rager({0, 0, -7}, false);
    app.chase_of(car)->rams = 2;
    app.world().get_mut<vehicles::Vehicle>(car)->last_impact = 6.0f;
    app.frames(1);
    EXPECT_EQ(app.chase_of(car), nullptr);
    EXPECT_FLOAT_EQ(app.world().get<vehicles::Vehicle>(car)->last_impact, 0.0f);
    EXPECT_EQ(app.says_with(rage_line(chatter::Topic::RageRam)), 1u);
    EXPECT_EQ(app.says_with(rage_line(chatter::Topic::RageDone)), 1u);
    EXPECT_TRUE(app.collected<economy::Earn>().empty());
    EXPECT_EQ(app.world().resource<economy::Stats>()->roadrage, 0u);
    // Back in traffic on the road.
    EXPECT_FALSE(app.world().get<npc::TrafficAi>(car)->halted);
}

TEST(RoadRageRun, ARamBacksOffAndAFarKnockIsNoRam) {
    RageWorld app;
    app.with_runner();
    const Entity near = app.rager({0, 0, -7}, true);
    const Entity far = app.rager({0, 0, -40}, true);
    app.world().get_mut<vehicles::Vehicle>(near)->last_impact = 6.0f;
    app.world().get_mut<vehicles::Vehicle>(far)->last_impact = 6.0f;
    app.frames(1);
    EXPECT_EQ(app.chase_of(near)->rams, 1);
    EXPECT_FLOAT_EQ(app.chase_of(near)->reverse_timer, 0.9f);
    EXPECT_EQ(app.chase_of(far)->rams, 0);
    EXPECT_FLOAT_EQ(app.world().get<vehicles::Vehicle>(far)->last_impact, 0.0f);
}

TEST(RoadRageRun, GettingAwayOrOutlastingThemPaysFortyFive) {
    struct Case {
        const char* what;
        glm::vec3 rager_at;
        float far_timer, rage_timer;
        bool ends;
    };
    const Case cases[] = {
        {"far away for just over 4 s", {0, 0, -200}, 3.99f, 30.0f, true},
        {"far away not yet 4 s", {0, 0, -200}, 3.9f, 30.0f, false},
        {"back within 170 m", {0, 0, -100}, 3.99f, 30.0f, false},
        {"the rage ran out", {0, 0, -100}, 0.0f, 0.01f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RageWorld app;
        app.with_runner();
        const Entity car = app.rager(c.rager_at, false);
        app.chase_of(car)->far_timer = c.far_timer;
        app.chase_of(car)->rage_timer = c.rage_timer;
        app.frames(1);
        if (!c.ends) {
            ASSERT_NE(app.chase_of(car), nullptr);
            if (c.rager_at.z > -170.0f) {
                EXPECT_FLOAT_EQ(app.chase_of(car)->far_timer, 0.0f);
            }
            continue;
        }
        EXPECT_EQ(app.chase_of(car), nullptr);
        ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
        EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "ROAD RAGE SURVIVED");
        EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 45);
        EXPECT_FALSE(app.collected<economy::Earn>()[0].chaos);
        EXPECT_EQ(app.says_with(rage_line(chatter::Topic::RageTired)), 1u);
        EXPECT_EQ(app.world().resource<economy::Stats>()->roadrage, 1u);
        ASSERT_EQ(app.collected<common::GameEvent>().size(), 1u);
        EXPECT_TRUE(std::holds_alternative<common::event::RoadRageOver>(app.collected<common::GameEvent>()[0]));
    }
}

TEST(RoadRageRun, RageRunsOutInThirtyTwoSecondsOrAThirdOfThatOnFoot) {
    for (bool foot : {false, true}) {
        RageWorld app;
        app.with_runner();
        if (foot) app.on_foot();
        const Entity car = app.rager({0, 0, -100}, false);
        int frames = 0;
        while (app.chase_of(car) && frames < 3000) {
            app.frames(1);
            ++frames;
        }
        const float seconds = float(frames) * 0.016f;
        EXPECT_NEAR(seconds, foot ? 32.0f / 3.0f : 32.0f, 0.05f) << foot;
    }
}

TEST(RoadRageRun, LosingTheirCarPaysSeventyAndLeavesItStanding) {
    struct Case {
        const char* what;
        glm::vec3 up;
        bool wrecked;
        float submersion;
        bool may_get_out;
    };
    const Case cases[] = {
        {"wrecked", {0, 1, 0}, true, 0.0f, false},
        {"tipped on its side", {1, 0.2f, 0}, false, 0.0f, true},
        {"sunk past half depth", {0, 1, 0}, false, 0.6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RageWorld app;
        app.with_runner();
        const Entity car = app.rager({0, 0, -60}, c.may_get_out, glm::normalize(c.up));
        vehicles::Vehicle& v = *app.world().get_mut<vehicles::Vehicle>(car);
        v.wrecked = c.wrecked;
        v.submersion = c.submersion;
        v.siren_on = true;
        app.world().get_mut<vehicles::VehicleInput>(car)->throttle = 0.7f;
        app.frames(1);
        EXPECT_EQ(app.chase_of(car), nullptr);
        EXPECT_TRUE(app.world().get<npc::TrafficAi>(car)->halted);
        EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kNobody);
        EXPECT_FALSE(app.world().get<vehicles::Vehicle>(car)->siren_on);
        EXPECT_TRUE(app.world().get<vehicles::VehicleInput>(car)->handbrake);
        EXPECT_FLOAT_EQ(app.world().get<vehicles::VehicleInput>(car)->throttle, 0.0f);
        ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
        EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "ROAD RAGE: THEY LOST (THEIR CAR)");
        EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 70);
        EXPECT_TRUE(app.collected<economy::Earn>()[0].chaos);
        EXPECT_EQ(app.world().resource<economy::Stats>()->roadrage, 1u);
        // The driver is out: a fighter owed a car, or a mourner.
        app.frames(1);
        std::size_t fighters = 0, walkers = 0;
        for (auto [e, p] : app.world().query<Entity, const npc::Pedestrian&>()) {
            ++walkers;
            if (const brawl::Brawler* b = app.world().get<brawl::Brawler>(e)) {
                ++fighters;
                EXPECT_EQ(b->line, "YOU OWE ME A CAR!");
                EXPECT_FLOAT_EQ(b->time_left, 45.0f);
                EXPECT_EQ(b->hits_left, 3);
            }
            EXPECT_FLOAT_EQ(p.roam_radius, 60.0f);
        }
        EXPECT_EQ(walkers, 1u);
        EXPECT_EQ(fighters, c.may_get_out ? 1u : 0u);
        EXPECT_EQ(app.says_with(c.may_get_out ? "YOU OWE ME A CAR!" : "MY CAR! MY BEAUTIFUL CAR!"), 1u);
    }
}

TEST(RoadRageRun, AStandingPlayerOnFootBringsTheDriverOutAfterOneAndAHalfSeconds) {
    struct Case {
        float distance;
        bool out;
    };
    for (const Case& c : {Case{20.0f, true}, Case{30.0f, false}}) {
        RageWorld app;
        app.with_runner();
        app.on_foot();
        const Entity car = app.rager({0, 0, -c.distance}, true);
        app.frames(95);  // 1.52 s
        if (!c.out) {
            ASSERT_NE(app.chase_of(car), nullptr);
            EXPECT_FLOAT_EQ(app.chase_of(car)->close_timer, 0.0f);
            continue;
        }
        EXPECT_EQ(app.chase_of(car), nullptr);
        EXPECT_TRUE(app.world().get<npc::TrafficAi>(car)->halted);
        EXPECT_TRUE(app.collected<economy::Earn>().empty());
        ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
        EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].volume, 0.8f);
        app.frames(1);
        EXPECT_EQ(app.says_with(rage_line(chatter::Topic::RageOut)), 1u);
        std::size_t fighters = 0;
        for (auto [e, b] : app.world().query<Entity, const brawl::Brawler&>()) {
            ++fighters;
            EXPECT_TRUE(b.line.empty());
        }
        EXPECT_EQ(fighters, 1u);
    }
}

TEST(RoadRageRun, ADriverWhoStaysInBacksOffAfterASecondOfContact) {
    for (bool may_get_out : {false, true}) {
        RageWorld app;
        app.with_runner();
        const Entity car = app.rager({0, 0, -4}, may_get_out);
        app.frames(64);  // 1.02 s of contact
        const chase::Chaser* c = app.chase_of(car);
        if (!may_get_out) {
            ASSERT_NE(c, nullptr);
            EXPECT_GT(c->reverse_timer, 0.0f);
            EXPECT_LT(c->close_timer, 0.1f);
        } else {
            ASSERT_NE(c, nullptr);
            EXPECT_FLOAT_EQ(c->reverse_timer, 0.0f);
            app.frames(32);
            EXPECT_EQ(app.chase_of(car), nullptr);  // out to fight after 1.5 s
        }
    }
}

TEST(RoadRageRun, TheDriverStepsOutBesideTheLeftDoor) {
    const eng::Transform t = pose({10, 0, 20}, {1, 0, 0});
    const glm::vec3 at = chase::rager_exit(eng::GlobalTransform{t.matrix()}, 0.9f);
    // Facing +X, the car's left is -Z.
    EXPECT_NEAR(at.x, 10.0f, 1e-4f);
    EXPECT_NEAR(at.y, 1.0f, 1e-4f);
    EXPECT_NEAR(at.z, 20.0f - 2.1f, 1e-4f);
    const float yaw = chase::rager_exit_yaw(Entity{});
    EXPECT_GE(yaw, 0.0f);
    EXPECT_LT(yaw, 6.2f);
}

}  // namespace
