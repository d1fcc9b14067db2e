// The police beyond the pursuit: the helicopter, roadblocks and strips, crews getting out,
// flat tyres, the tow and the news helicopter, on small headless worlds.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "chase/chase.h"
#include "chase/pursuit.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "difficulty/difficulty.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police/police.h"
#include "police_state/helicopter.h"
#include "police_state/police_state.h"
#include "props/props.h"
#include "support/app.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr float kDt = 0.016f;

struct DifficultyFor {
    explicit DifficultyFor(std::uint8_t level) { difficulty::set_level(level); }
    ~DifficultyFor() { difficulty::set_level(1); }
};

// A flat world at sea level with the police's systems; nothing else runs.
struct Escalation : test::HeadlessApp {
    Escalation() {
        difficulty::set_level(1);
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        add_message<feedback::Stamp>();
        init_resource<player::PlayerState>();
        init_resource<chase::Wanted>();
        init_resource<police::PoliceDesk>();
        insert_resource(worldgen::IslandLayout{});
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<props::PropAssets>();
        add_plugins(characters::CharactersPlugin{});
        collect<npc::Say>();
        collect<common::PlaySfx>();
        collect<common::HoldSfx>();
        collect<common::Notify>();
        collect<common::SpawnFx>();
        collect<feedback::Stamp>();
        frames(1);
    }

    template <auto... Systems>
    Escalation& run() {
        add_systems(eng::Update, eng::systems<Systems...>());
        return *this;
    }

    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    police::PoliceDesk& desk() { return *world().resource_mut<police::PoliceDesk>(); }

    Entity drive(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f)) {
        vehicles::Vehicle v;
        v.kind = VehicleKind::BeigeSedan;
        v.controller = vehicles::kPlayer;
        v.half_extents = {0.9f, 0.7f, 2.2f};
        const Entity e = world().spawn(v, eng::Transform::from_translation(at), eng::LinearVelocity{velocity});
        state().vehicle = e;
        return e;
    }
    Entity walk(glm::vec3 at) {
        const Entity e = world().spawn(player::Player{}, eng::Transform::from_translation(at), eng::LinearVelocity{});
        state().body = e;
        state().vehicle.reset();
        return e;
    }
    void move(Entity e, glm::vec3 at) { world().get_mut<eng::Transform>(e)->translation = at; }

    template <typename C>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        world().query<Entity, const C&>().each([&](Entity e, const C&) { out.push_back(e); });
        return out;
    }
    std::vector<std::string> notices(std::uint8_t kind) {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>())
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kDt))); }
};

std::size_t count_of(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

// ---- the police helicopter ------------------------------------------------------------------

TEST(PoliceHelicopter, ComesAtTheDifficultysStarsAndNotWhileCoolingDown) {
    struct Case {
        std::uint8_t difficulty;
        float stars, cooldown;
        bool wanted;
    };
    for (const Case& c : {Case{0, 4.9f, 0.0f, false}, Case{0, 5.0f, 0.0f, true}, Case{1, 3.99f, 0.0f, false},
                          Case{1, 4.0f, 0.0f, true}, Case{2, 3.0f, 0.0f, true}, Case{2, 2.99f, 0.0f, false},
                          Case{7, 4.0f, 0.0f, true}, Case{2, 5.0f, 0.1f, false}, Case{1, NAN, 0.0f, false}}) {
        SCOPED_TRACE(::testing::Message() << int(c.difficulty) << " " << c.stars << " " << c.cooldown);
        EXPECT_EQ(police::police_heli_wanted(c.stars, c.cooldown, c.difficulty), c.wanted);
    }
}

TEST(PoliceHelicopter, SightShrinksAtNightAndInFog) {
    // Midnight, clear: no farther than 34 m, whatever the base range.
    for (std::uint8_t d : {0, 1, 2}) EXPECT_NEAR(police::heli_sight(0.0f, 0.0f, 0.0f, d).range, 34.0f, 1e-4f);
    // Full fog at noon: 0.28 of the base range.
    EXPECT_NEAR(police::heli_sight(0.5f, 1.0f, 0.0f, 0).range, 18.2f, 1e-4f);
    EXPECT_NEAR(police::heli_sight(0.5f, 1.0f, 0.0f, 0).drop, 0.72f * 18.0f, 1e-4f);
    // A clear noon: the whole range, flying at full height, the searchlight dark.
    const police::HeliSight noon = police::heli_sight(0.5f, 0.0f, 0.0f, 2);
    EXPECT_NEAR(noon.range, 110.0f, 1e-4f);
    EXPECT_EQ(noon.drop, 0.0f);
    EXPECT_EQ(noon.night, 0.0f);
    EXPECT_EQ(police::heli_sight(22.0f / 24.0f, 0.0f, 0.0f, 1).night, 1.0f);
    // NaN weather reads as clear.
    EXPECT_NEAR(police::heli_sight(0.5f, NAN, NAN, 1).range, 85.0f, 1e-4f);
}

TEST(PoliceHelicopter, TunnelsBridgesWaterAndRoofsHideThePlayer) {
    eng::World world;
    eng::PhysicsWorld physics;
    eng::BodyDesc bridge;
    bridge.kind = eng::RigidBody::Static;
    bridge.collider = eng::Collider::cuboid(10.0f, 1.0f, 10.0f);
    bridge.position = {200.0f, 8.0f, 0.0f};
    physics.add_body(world.spawn(eng::Transform{}), bridge);
    // A low roof whose underside is 1.5 m up and top 2.1 m: over someone on foot, under a car's test.
    eng::BodyDesc shelter = bridge;
    shelter.collider = eng::Collider::cuboid(10.0f, 0.6f, 10.0f);
    shelter.position = {-200.0f, 1.8f, 0.0f};
    physics.add_body(world.spawn(eng::Transform{}), shelter);
    // A wall between the helicopter and the target.
    eng::BodyDesc wall = bridge;
    wall.collider = eng::Collider::cuboid(20.0f, 40.0f, 1.0f);
    wall.position = {0.0f, 10.0f, 300.0f + 12.0f};
    physics.add_body(world.spawn(eng::Transform{}), wall);

    struct Case {
        const char* what;
        glm::vec3 target;
        float ground;
        bool on_foot;
        float range;
        bool sees;
    };
    for (const Case& c : {
             Case{"in the open", {0, 0, 0}, 0.0f, false, 85.0f, true},
             Case{"out of range", {0, 0, 0}, 0.0f, false, 23.0f, false},
             Case{"2.5 m under the hill", {0, -2.5f, 0}, 0.0f, false, 85.0f, true},
             Case{"in a tunnel", {0, -2.6f, 0}, 0.0f, false, 85.0f, false},
             Case{"under a bridge", {200, 0, 0}, 0.0f, false, 85.0f, false},
             Case{"in deep water, on foot", {0, -1.5f, 0}, -5.0f, true, 85.0f, false},
             Case{"in deep water, in a boat", {0, -1.5f, 0}, -5.0f, false, 85.0f, true},
             Case{"under a low roof, on foot", {-200, 0, 0}, 0.0f, true, 85.0f, false},
             Case{"under a low roof, in a car", {-200, 0, 0}, 0.0f, false, 85.0f, true},
             Case{"behind a wall", {0, 0, 300}, 0.0f, false, 85.0f, false},
         }) {
        SCOPED_TRACE(c.what);
        police::HeliSightCheck check;
        // 24 m out and 46 m up, as it hovers; beyond the wall for the last case.
        check.heli = c.target + glm::vec3(0.0f, 46.0f, c.target.z == 300.0f ? 24.0f : -24.0f);
        check.target = c.target;
        check.range = c.range;
        check.ground = c.ground;
        check.on_foot = c.on_foot;
        check.physics = &physics;
        EXPECT_EQ(police::heli_sees(check), c.sees);
    }
}

TEST(PoliceHelicopter, AttitudeComesApartAndBackTogether) {
    for (const police::Attitude a : {police::Attitude{0.3f, -0.2f, 0.1f}, police::Attitude{-2.9f, 0.05f, -0.25f},
                                     police::Attitude{3.0f, -0.29f, 0.0f}}) {
        const police::Attitude back = police::attitude_of(police::rotation_of(a));
        EXPECT_NEAR(back.yaw, a.yaw, 1e-4f);
        EXPECT_NEAR(back.pitch, a.pitch, 1e-4f);
        EXPECT_NEAR(back.roll, a.roll, 1e-4f);
    }
    // Yaw first: a nose turned by a quarter left points along −X.
    const glm::vec3 nose = police::rotation_of({glm::half_pi<float>(), 0.0f, 0.0f}) * glm::vec3(0, 0, -1);
    EXPECT_NEAR(nose.x, -1.0f, 1e-5f);
}

TEST(PoliceHelicopter, LostItCirclesTheLastSighting) {
    const glm::vec3 p = police::search_orbit_point({10.0f, 2.0f, -5.0f}, 7.0f, 0.0f, 0.0f);
    EXPECT_NEAR(p.x, 48.0f, 1e-4f);
    EXPECT_NEAR(p.y, 37.0f, 1e-4f);
    EXPECT_NEAR(p.z, -5.0f, 1e-4f);
    // Ground below the sighting: 30 m above the sighting itself.
    EXPECT_NEAR(police::search_orbit_point({0.0f, 12.0f, 0.0f}, 3.0f, glm::half_pi<float>(), 0.0f).y, 42.0f, 1e-4f);
    EXPECT_NEAR(police::search_orbit_point({0.0f, 12.0f, 0.0f}, 3.0f, glm::half_pi<float>(), 0.0f).z, 38.0f, 1e-4f);
}

TEST(PoliceHelicopter, OneAtATimeWaitsForItsTargetAndLeavesOnce) {
    Escalation app;
    app.run<police::fly_police_helicopter>();
    app.wanted().stars = 4.0f;
    // A player's car without a place in the world: nobody knows where to fly.
    vehicles::Vehicle v;
    const Entity ghost = app.world().spawn(v);
    app.state().vehicle = ghost;
    app.frames(3);
    EXPECT_TRUE(app.all<police::PoliceHeli>().empty());

    const Entity car = app.drive({0.0f, 0.0f, 0.0f});
    app.frames(2);
    ASSERT_EQ(app.all<police::PoliceHeli>().size(), 1u);
    const Entity heli = app.all<police::PoliceHeli>()[0];
    EXPECT_EQ(count_of(app.notices(1), "POLICE HELICOPTER!"), 1u);
    EXPECT_EQ(app.notices(2).size(), 1u);
    EXPECT_EQ(app.all<police::HeliRotor>().size(), 1u);
    EXPECT_EQ(app.all<police::HeliLight>().size(), 1u);
    const glm::vec3 start = app.world().get<eng::Transform>(heli)->translation;
    EXPECT_NEAR(glm::distance(start, glm::vec3(160.0f, 90.0f, -120.0f)), 0.0f, 1.0f);

    // Stars below four: 12 s to go, set once; more stars do not call it back.
    app.wanted().stars = 3.5f;
    app.frames(1);
    const float leaving = app.world().get<police::PoliceHeli>(heli)->leave_timer;
    EXPECT_NEAR(leaving, 12.0f - kDt, 1e-4f);
    app.wanted().stars = 5.0f;
    app.frames(10);
    EXPECT_NEAR(app.world().get<police::PoliceHeli>(heli)->leave_timer, leaving - 10 * kDt, 1e-3f);
    EXPECT_EQ(app.all<police::PoliceHeli>().size(), 1u);
    EXPECT_EQ(app.wanted().heli, 0);  // a leaving helicopter neither looks nor sees
    app.seconds(12.0f);
    // Gone with its children, and a new one took its place (the tip only once).
    EXPECT_FALSE(app.world().alive(heli));
    ASSERT_EQ(app.all<police::PoliceHeli>().size(), 1u);
    EXPECT_EQ(count_of(app.notices(1), "POLICE HELICOPTER!"), 2u);
    EXPECT_EQ(app.notices(2).size(), 1u);
    EXPECT_EQ(app.all<police::HeliRotor>().size(), 1u);
    (void)car;
}

TEST(PoliceHelicopter, HoldsTheStarsWhileItSeesAndNotDuringTheBlindPause) {
    Escalation app;
    app.run<police::fly_police_helicopter>();
    app.wanted().stars = 4.0f;
    app.drive({0.0f, 0.0f, 0.0f});
    app.frames(2);
    const Entity heli = app.all<police::PoliceHeli>()[0];
    // Bring it in beside the player.
    app.world().get_mut<eng::Transform>(heli)->translation = {20.0f, 46.0f, 0.0f};
    police::PoliceHeli& h = *app.world().get_mut<police::PoliceHeli>(heli);
    h.watch_timer = 100.0f;
    app.wanted().unseen = 3.0f;
    app.frames(1);
    EXPECT_EQ(app.wanted().heli, 1);
    EXPECT_EQ(app.wanted().unseen, 0.0f);
    EXPECT_EQ(app.wanted().last_seen, glm::vec3(0.0f));

    app.world().get_mut<police::PoliceHeli>(heli)->blind_pause = 3.0f;
    app.wanted().unseen = 3.0f;
    app.frames(1);
    EXPECT_EQ(app.wanted().heli, 2);
    EXPECT_EQ(app.wanted().unseen, 3.0f);

    // The watch runs out: a pause of 2.5 to 4.5 s first, then a watch after it.
    police::PoliceHeli& w = *app.world().get_mut<police::PoliceHeli>(heli);
    w.blind_pause = 0.0f;
    w.watch_timer = 0.001f;
    app.frames(1);
    const police::PoliceHeli& after = *app.world().get<police::PoliceHeli>(heli);
    EXPECT_GE(after.blind_pause, 2.5f);
    EXPECT_LE(after.blind_pause, 4.5f);
    EXPECT_GE(after.watch_timer, after.blind_pause + 0.6f * 11.0f);
    // A frame's rotor sound, every frame.
    EXPECT_FALSE(app.collected<common::HoldSfx>().empty());
    EXPECT_EQ(app.collected<common::HoldSfx>().back().sound, common::Sfx::HeliRotor);
}

TEST(PoliceHelicopter, TheCooldownKeepsItAwayAndRunsDown) {
    Escalation app;
    app.run<police::fly_police_helicopter>();
    app.wanted().stars = 5.0f;
    app.wanted().heli_cooldown = 0.5f;
    app.drive({0.0f, 0.0f, 0.0f});
    app.frames(20);
    EXPECT_TRUE(app.all<police::PoliceHeli>().empty());
    EXPECT_NEAR(app.wanted().heli_cooldown, 0.5f - 20 * kDt, 1e-4f);
    app.frames(15);
    EXPECT_EQ(app.wanted().heli_cooldown, 0.0f);
    EXPECT_EQ(app.all<police::PoliceHeli>().size(), 1u);
}

// ---- the news helicopter -----------------------------------------------------------------------

TEST(NewsHelicopter, ComesAfterFortySecondsAtThreeStars) {
    struct Case {
        float stars, chase_time;
        bool wanted;
    };
    for (const Case& c : {Case{3.0f, 40.0f, false}, Case{3.0f, 40.01f, true}, Case{2.9f, 1000.0f, false},
                          Case{5.5f, 41.0f, true}}) {
        SCOPED_TRACE(::testing::Message() << c.stars << " " << c.chase_time);
        EXPECT_EQ(police::news_heli_wanted(c.stars, c.chase_time), c.wanted);
    }
    // 32 m/s at most beyond 32 m, in proportion within.
    EXPECT_NEAR(glm::length(police::news_wish({200.0f, 0.0f, 0.0f})), 32.0f, 1e-4f);
    EXPECT_EQ(police::news_wish({0.0f, 20.0f, 0.0f}), glm::vec3(0.0f, 20.0f, 0.0f));
}

TEST(NewsHelicopter, FilmsFromOneStarUpLeavesAtNoneAndComesBackWithItsNotices) {
    Escalation app;
    app.run<police::fly_news_helicopter>();
    app.drive({0.0f, 0.0f, 0.0f});
    app.wanted().stars = 3.0f;
    app.wanted().chase_time = 41.0f;
    app.frames(2);
    ASSERT_EQ(app.all<police::NewsHeli>().size(), 1u);
    const Entity heli = app.all<police::NewsHeli>()[0];
    EXPECT_TRUE(app.wanted().on_air);
    EXPECT_EQ(count_of(app.notices(1), "THE NEWS HELICOPTER! YOU'RE ON LIVE TV"), 1u);
    EXPECT_EQ(app.notices(2).size(), 1u);

    app.wanted().stars = 1.0f;
    app.frames(5);
    EXPECT_TRUE(app.wanted().on_air);
    EXPECT_EQ(app.world().get<police::NewsHeli>(heli)->leave_timer, 0.0f);

    app.wanted().stars = 0.0f;
    app.frames(1);
    EXPECT_FALSE(app.wanted().on_air);
    EXPECT_NEAR(app.world().get<police::NewsHeli>(heli)->leave_timer, 10.0f - kDt, 1e-4f);
    app.wanted().stars = 4.0f;  // too late: it keeps leaving
    app.seconds(5.0f);
    EXPECT_FALSE(app.wanted().on_air);
    // Climbing away along (−10, 4, 5), never faster than 32 m/s.
    const glm::vec3 v = app.world().get<police::NewsHeli>(heli)->velocity;
    EXPECT_LE(glm::length(v), 32.0f + 1e-3f);
    EXPECT_NEAR(glm::dot(glm::normalize(v), glm::normalize(glm::vec3(-10.0f, 4.0f, 5.0f))), 1.0f, 1e-3f);
    app.seconds(5.1f);
    EXPECT_FALSE(app.world().alive(heli));
    // With the stars still up, the next one comes and says so again.
    app.frames(2);
    EXPECT_EQ(app.all<police::NewsHeli>().size(), 1u);
    EXPECT_EQ(count_of(app.notices(1), "THE NEWS HELICOPTER! YOU'RE ON LIVE TV"), 2u);
    EXPECT_EQ(app.notices(2).size(), 2u);
}

// ---- roadblocks and strips -------------------------------------------------------------------

worldgen::IslandLayout straight_road(float length = 1000.0f, float y = 0.0f) {
    worldgen::IslandLayout layout;
    layout.roads.push_back(test::road({{0.0f, y, 0.0f}, {length, y, 0.0f}}, 4.0f));
    layout.seed = 1337;
    return layout;
}

TEST(Roadblocks, GoAheadOnTheNearestOpenRoadWithinItsEnds) {
    const worldgen::IslandLayout layout = straight_road();
    struct Case {
        const char* what;
        glm::vec3 at, velocity;
        std::optional<float> along;
    };
    for (const Case& c : {
             Case{"with the road", {300, 0, 2}, {20, 0, 0}, 490.0f},
             Case{"against it", {300, 0, 2}, {-20, 0, 0}, 110.0f},
             Case{"against it, 215 m in", {215, 0, 0}, {-20, 0, 0}, 25.0f},
             Case{"against it, 214 m in", {214, 0, 0}, {-20, 0, 0}, std::nullopt},
             Case{"with it, 785 m in", {785, 0, 0}, {20, 0, 0}, 975.0f},
             Case{"with it, 786 m in", {786, 0, 0}, {20, 0, 0}, std::nullopt},
             Case{"8 m off the road", {300, 0, 8}, {20, 0, 0}, 490.0f},
             Case{"8.1 m off the road", {300, 0, 8.1f}, {20, 0, 0}, std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        const auto site = police::find_obstacle_site(layout, c.at, c.velocity);
        ASSERT_EQ(site.has_value(), c.along.has_value());
        if (site) {
            EXPECT_NEAR(site->along, *c.along, 1e-3f);
            EXPECT_EQ(site->sign, c.velocity.x < 0.0f ? -1.0f : 1.0f);
        }
    }
    // Roads with a pavement and closed loops are never used; neither is a buried stretch.
    worldgen::IslandLayout town = straight_road();
    town.roads[0].has_pavement = 1;
    EXPECT_FALSE(police::find_obstacle_site(town, {300, 0, 0}, {20, 0, 0}));
    const worldgen::IslandLayout tunnel = straight_road(1000.0f, -3.1f);
    EXPECT_FALSE(police::find_obstacle_site(tunnel, {300, -3.1f, 0}, {20, 0, 0}));
    EXPECT_TRUE(police::find_obstacle_site(straight_road(1000.0f, -2.9f), {300, -2.9f, 0}, {20, 0, 0}));
}

TEST(Roadblocks, StarsNeededByDifficulty) {
    EXPECT_EQ(police::obstacle_stars_needed(0), 4);
    EXPECT_EQ(police::obstacle_stars_needed(1), 3);
    EXPECT_EQ(police::obstacle_stars_needed(2), 2);
    EXPECT_EQ(police::obstacle_stars_needed(9), 3);
}

struct RoadblockWorld : Escalation {
    RoadblockWorld() {
        insert_resource(straight_road());
        run<police::place_roadblocks>();
    }
    // A standing roadblock car beside the road at `at`.
    Entity roadblock_car(glm::vec3 at) {
        vehicles::Vehicle v;
        v.kind = VehicleKind::PoliceCruiser;
        v.controller = vehicles::kNonPlayer;
        npc::TrafficAi ai;
        ai.halted = true;
        return world().spawn(v, ai, police::Roadblock{45.0f}, eng::Transform::from_translation(at),
                             eng::LinearVelocity{});
    }
};

TEST(Roadblocks, NoneOnFootOrBelowTwelveMetresASecond) {
    RoadblockWorld app;
    app.wanted().stars = 5.0f;
    app.walk({300.0f, 0.0f, 0.0f});
    app.world().get_mut<eng::LinearVelocity>(*app.state().body)->value = {30.0f, 0.0f, 0.0f};
    app.seconds(1.0f);
    app.drive({300.0f, 0.0f, 0.0f}, {11.9f, 0.0f, 0.0f});
    app.seconds(1.0f);
    EXPECT_TRUE(app.all<police::SpikeStrip>().empty());
    EXPECT_TRUE(app.notices(1).empty());
    EXPECT_EQ(app.desk().counter, 0u);
}

TEST(Roadblocks, TwoStarsOnHardGiveRoadblocksOnlyAndThreeSometimesAStrip) {
    // Without the car models the cruisers cannot come, but the choice and the counter show.
    struct Case {
        std::uint8_t difficulty;
        float stars;
    };
    for (const Case& c : {Case{2, 2.0f}, Case{1, 3.0f}}) {
        DifficultyFor level(c.difficulty);
        RoadblockWorld app;
        difficulty::set_level(c.difficulty);
        app.wanted().stars = c.stars;
        const Entity car = app.drive({300.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f});
        int strips = 0, roadblocks = 0;
        for (int n = 0; n < 20; ++n) {
            app.move(car, {300.0f, 0.0f, 0.0f});
            app.desk().roadblock_cooldown = 0.0f;
            app.frames(1);
            for (const Entity s : app.all<police::SpikeStrip>()) app.world().despawn(s);
        }
        for (const std::string& t : app.notices(1)) {
            if (t == "SPIKE STRIP AHEAD!") ++strips;
            if (t == "ROADBLOCK AHEAD!") ++roadblocks;
        }
        SCOPED_TRACE(c.stars);
        EXPECT_EQ(app.desk().counter, 20u);
        if (c.stars < 3.0f) {
            EXPECT_EQ(strips, 0);
        } else {
            // The draw below 0.4: some of twenty, not all.
            EXPECT_GT(strips, 0);
            EXPECT_LT(strips, 20);
        }
        (void)roadblocks;
    }
}

TEST(Roadblocks, AStripLiesAcrossTheRoadAheadBetweenTwoCones) {
    RoadblockWorld app;
    app.wanted().stars = 3.0f;
    const Entity car = app.drive({300.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f});
    for (int n = 0; n < 40 && app.all<police::SpikeStrip>().empty(); ++n) {
        app.move(car, {300.0f, 0.0f, 0.0f});
        app.desk().roadblock_cooldown = 0.0f;
        app.frames(1);
    }
    ASSERT_EQ(app.all<police::SpikeStrip>().size(), 1u);
    const Entity strip = app.all<police::SpikeStrip>()[0];
    const police::SpikeStrip& s = *app.world().get<police::SpikeStrip>(strip);
    EXPECT_NEAR(s.half_length, 3.7f, 1e-5f);
    EXPECT_NEAR(app.world().get<eng::Transform>(strip)->translation.x, 490.0f, 1e-3f);
    EXPECT_NEAR(app.desk().roadblock_cooldown, 24.0f, 1e-4f);
    // Nothing more for 24 s, even at speed.
    const std::uint64_t placed = app.desk().counter;
    app.seconds(23.0f);
    EXPECT_EQ(app.desk().counter, placed);
}

TEST(Roadblocks, CarsGiveChaseCloseByOrAfterTheirTimeAndGoHomeWithoutStars) {
    RoadblockWorld app;
    app.wanted().stars = 3.0f;
    const Entity near = app.roadblock_car({326.0f, 0.0f, 0.0f});
    const Entity other = app.roadblock_car({326.0f, 0.0f, 0.0f});
    const Entity far = app.roadblock_car({600.0f, 0.0f, 0.0f});
    app.drive({300.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    app.frames(1);
    // Both cars within 26 m turn in the same frame; the far one keeps standing, siren on.
    for (const Entity e : {near, other}) {
        EXPECT_NE(app.world().get<chase::Chaser>(e), nullptr);
        EXPECT_EQ(app.world().get<police::Roadblock>(e), nullptr);
        EXPECT_FALSE(app.world().get<npc::TrafficAi>(e)->halted);
    }
    EXPECT_NE(app.world().get<police::Roadblock>(far), nullptr);
    EXPECT_TRUE(app.world().get<vehicles::Vehicle>(far)->siren_on);
    app.world().get_mut<police::Roadblock>(far)->time_left = 0.01f;
    app.frames(1);
    EXPECT_NE(app.world().get<chase::Chaser>(far), nullptr);

    const Entity waiting = app.roadblock_car({700.0f, 0.0f, 0.0f});
    const Entity wrecked = app.roadblock_car({710.0f, 0.0f, 0.0f});
    app.world().get_mut<vehicles::Vehicle>(wrecked)->wrecked = true;
    app.wanted().stars = 0.0f;
    app.frames(1);
    EXPECT_EQ(app.world().get<police::Roadblock>(waiting), nullptr);
    EXPECT_EQ(app.world().get<chase::Chaser>(waiting), nullptr);
    EXPECT_FALSE(app.world().get<vehicles::Vehicle>(waiting)->siren_on);
    EXPECT_FALSE(app.world().get<npc::TrafficAi>(waiting)->halted);
    EXPECT_NEAR(app.world().get<npc::TrafficAi>(waiting)->along, 700.0f, 1e-3f);
    // A wreck only loses the mark.
    EXPECT_EQ(app.world().get<police::Roadblock>(wrecked), nullptr);
    EXPECT_TRUE(app.world().get<vehicles::Vehicle>(wrecked)->siren_on);
}

TEST(Roadblocks, NoNewObstacleWhileTheCarsStand) {
    RoadblockWorld app;
    app.wanted().stars = 5.0f;
    app.roadblock_car({900.0f, 0.0f, 0.0f});
    const Entity car = app.drive({300.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f});
    for (int n = 0; n < 10; ++n) {
        app.move(car, {300.0f, 0.0f, 0.0f});
        app.frames(1);
    }
    EXPECT_EQ(app.desk().counter, 0u);
}

TEST(Roadblocks, TheChaseDoesNotRecruitThem) {
    // The pursuit's own recruiting of patrol cruisers within reach passes a roadblock car by.
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.with_shared_messages();
    app.init_resource<player::PlayerState>();
    chase::Wanted w;
    w.stars = 3.0f;
    app.insert_resource(w);
    app.insert_resource(straight_road());
    app.add_systems(eng::Update, eng::systems<chase::send_reinforcements>());
    auto cruiser = [&](bool roadblock) {
        vehicles::Vehicle v;
        v.kind = VehicleKind::PoliceCruiser;
        v.controller = vehicles::kNonPlayer;
        const Entity e = app.world().spawn(v, eng::Transform::from_xyz(320, 0, 0), eng::LinearVelocity{});
        if (roadblock) app.world().insert(e, police::Roadblock{});
        return e;
    };
    const Entity block = cruiser(true), patrol = cruiser(false);
    const Entity me = app.world().spawn(eng::Transform::from_xyz(300, 0, 0));
    app.world().resource_mut<player::PlayerState>()->body = me;
    app.frames(2);
    EXPECT_EQ(app.world().get<chase::Chaser>(block), nullptr);
    EXPECT_NE(app.world().get<chase::Chaser>(patrol), nullptr);
}

// ---- crews getting out -------------------------------------------------------------------------

struct CrewWorld : Escalation {
    CrewWorld() { run<police::deploy_officers>(); }
    Entity cruiser(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f)) {
        vehicles::Vehicle v;
        v.kind = VehicleKind::PoliceCruiser;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {1.0f, 0.8f, 2.3f};
        return world().spawn(v, npc::TrafficAi{}, vehicles::VehicleInput{}, chase::Chaser::police_car(),
                             eng::Transform::from_translation(at), eng::LinearVelocity{velocity});
    }
    Entity officer(glm::vec3 at) {
        police::Officer o;
        return world().spawn(o, npc::Pedestrian{}, eng::Transform::from_translation(at));
    }
};

TEST(CrewsGettingOut, WhichCarsQualify) {
    const glm::vec3 p{0.0f};
    police::CrewCar car{true, VehicleKind::PoliceCruiser, false, vehicles::kNonPlayer, {24.0f, 0.0f, 0.0f}, 6.0f};
    EXPECT_TRUE(police::crew_may_leave(car, p, 7));
    EXPECT_FALSE(police::crew_may_leave(car, p, 8));
    struct Case {
        const char* what;
        police::CrewCar car;
    };
    for (const Case& c : {
             Case{"not pursuing", {false, VehicleKind::PoliceCruiser, false, 2, {1, 0, 0}, 0}},
             Case{"a sedan", {true, VehicleKind::BeigeSedan, false, 2, {1, 0, 0}, 0}},
             Case{"wrecked", {true, VehicleKind::PoliceCruiser, true, 2, {1, 0, 0}, 0}},
             Case{"parked", {true, VehicleKind::PoliceCruiser, false, 0, {1, 0, 0}, 0}},
             Case{"24.1 m off", {true, VehicleKind::PoliceCruiser, false, 2, {24.1f, 0, 0}, 0}},
             Case{"6.1 m/s", {true, VehicleKind::PoliceCruiser, false, 2, {1, 0, 0}, 6.1f}},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(police::crew_may_leave(c.car, p, 0));
    }
}

TEST(CrewsGettingOut, OnFootEverySlowCarEmptiesUpToTheLimit) {
    CrewWorld app;
    app.wanted().stars = 1.0f;
    app.walk({0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 7; ++i) app.officer({200.0f, 0.0f, float(i)});
    const Entity a = app.cruiser({10.0f, 0.0f, 0.0f});
    const Entity b = app.cruiser({-10.0f, 0.0f, 0.0f});
    app.frames(1);
    // Seven out: the first car still empties, the second then finds eight or more.
    EXPECT_NE(app.world().get<police::Parked>(a), nullptr);
    EXPECT_EQ(app.world().get<police::Parked>(b), nullptr);
    EXPECT_EQ(app.world().get<chase::Chaser>(a), nullptr);
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(a)->controller, vehicles::kNobody);
    EXPECT_TRUE(app.world().get<vehicles::VehicleInput>(a)->handbrake);
    EXPECT_TRUE(app.world().get<npc::TrafficAi>(a)->halted);
    const std::size_t out = app.all<police::Officer>().size();
    EXPECT_TRUE(out == 8 || out == 9);
    // Only the first officer speaks: "Freeze!" to a player on foot.
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.desk().counter, 1u);
    EXPECT_TRUE(app.desk().foot_tip_shown);
    EXPECT_EQ(app.notices(2).size(), 1u);
}

TEST(CrewsGettingOut, InACarOnlyOnceCorneredOneCarAFrameAndNoneNearAnOfficer) {
    CrewWorld app;
    app.wanted().stars = 2.0f;
    app.drive({0.0f, 0.0f, 0.0f});
    const Entity a = app.cruiser({8.0f, 0.0f, 0.0f});
    const Entity b = app.cruiser({-8.0f, 0.0f, 0.0f});
    app.wanted().stopped = 1.19f;
    app.frames(1);
    EXPECT_TRUE(app.all<police::Officer>().empty());
    app.wanted().stopped = 1.2f;
    app.frames(1);
    EXPECT_NE(app.world().get<police::Parked>(a), nullptr);
    EXPECT_EQ(app.world().get<police::Parked>(b), nullptr);
    // The officers now stand within 30 m of the car: nobody else gets out.
    app.frames(3);
    EXPECT_EQ(app.world().get<police::Parked>(b), nullptr);
    EXPECT_TRUE(app.desk().door_tip_shown);
}

TEST(CrewsGettingOut, TheSecondOfficerComesOutOnTheRightAndKeepsQuiet) {
    // Enough cars that both draws show: one officer on the left, or a second on the right.
    int pairs = 0, singles = 0;
    for (int round = 0; round < 12; ++round) {
        CrewWorld app;
        app.wanted().stars = 3.0f;
        app.walk({0.0f, 0.0f, 0.0f});
        app.desk().counter = std::uint64_t(round) * 17u;
        const Entity car = app.cruiser({0.0f, 0.0f, 15.0f});
        app.frames(2);
        std::vector<glm::vec3> spots;
        for (const Entity o : app.all<police::Officer>()) {
            spots.push_back(app.world().get<eng::Transform>(o)->translation);
            EXPECT_EQ(app.world().get<police::Officer>(o)->car, car);
            const police::Officer& rec = *app.world().get<police::Officer>(o);
            EXPECT_GE(rec.shout_timer, 0.0f);
            EXPECT_LT(rec.shout_timer, 1.0f);
        }
        EXPECT_EQ(app.collected<npc::Say>().size(), 1u);
        std::sort(spots.begin(), spots.end(), [](glm::vec3 l, glm::vec3 r) { return l.x < r.x; });
        // The car's right is +X: 1 m half width + 1.3 m beside it, 1 m above the ground.
        EXPECT_NEAR(spots[0].x, -2.3f, 1e-4f);
        EXPECT_NEAR(spots[0].y, 1.0f, 1e-4f);
        if (spots.size() == 2) {
            EXPECT_NEAR(spots[1].x, 2.3f, 1e-4f);
            ++pairs;
        } else {
            ++singles;
        }
    }
    EXPECT_GT(pairs, 0);
    EXPECT_GT(singles, 0);
}

// ---- tyres and the tow ---------------------------------------------------------------------------

TEST(SpikeStrips, WhichWheelsGoFlat) {
    police::SpikeStrip strip;
    strip.axis = {1.0f, 0.0f, 0.0f};
    strip.along = {0.0f, 0.0f, 1.0f};
    strip.half_length = 3.7f;
    const glm::vec3 at{0.0f};  // at the origin the offsets stay exact
    struct Case {
        glm::vec3 wheel;
        bool flat;
    };
    for (const Case& c : {Case{{0, 0, 0.49f}, true}, Case{{0, 0, -0.49f}, true}, Case{{0, 0, 0.5f}, false},
                          Case{{3.69f, 0, 0}, true}, Case{{3.7f, 0, 0}, false}, Case{{-3.7f, 0, 0}, false},
                          Case{{0, 1.39f, 0}, true}, Case{{0, 1.4f, 0}, false}, Case{{0, -1.4f, 0}, false}}) {
        SCOPED_TRACE(::testing::Message() << c.wheel.x << " " << c.wheel.y << " " << c.wheel.z);
        EXPECT_EQ(police::wheel_on_strip(strip, at, at + c.wheel), c.flat);
    }
}

struct TyreWorld : Escalation {
    Entity strip;
    Entity car;
    TyreWorld() {
        run<police::puncture_tyres, police::impound_car>();
        wanted().stars = 2.0f;
        police::SpikeStrip s;
        s.axis = {1.0f, 0.0f, 0.0f};
        s.along = {0.0f, 0.0f, 1.0f};
        s.half_length = 3.7f;
        strip = world().spawn(s, eng::Transform::from_xyz(0, 0, 0));
        vehicles::Vehicle v;
        v.kind = VehicleKind::BeigeSedan;
        for (const glm::vec3 mount : {glm::vec3(-0.8f, -0.3f, -1.3f), glm::vec3(0.8f, -0.3f, -1.3f),
                                      glm::vec3(-0.8f, -0.3f, 1.3f), glm::vec3(0.8f, -0.3f, 1.3f)}) {
            vehicles::WheelState w;
            w.mount = mount;
            v.wheels.push_back(w);
        }
        car = world().spawn(v, eng::Transform::from_xyz(0, 0.5f, 10.0f), eng::LinearVelocity{});
        state().vehicle = car;
    }
    int flats() {
        int n = 0;
        for (const vehicles::WheelState& w : world().get<vehicles::Vehicle>(car)->wheels) n += w.tyre_burst ? 1 : 0;
        return n;
    }
    std::size_t pops() {
        std::size_t n = 0;
        for (const common::PlaySfx& s : collected<common::PlaySfx>()) n += s.sound == common::Sfx::Pop ? 1 : 0;
        return n;
    }
};

TEST(SpikeStrips, FrontAndRearInTurnStampOnceAndSoundEachTime) {
    TyreWorld app;
    app.frames(1);
    EXPECT_EQ(app.flats(), 0);
    app.move(app.car, {0.0f, 0.5f, 1.3f});  // the front wheels on the strip
    app.frames(2);
    EXPECT_EQ(app.flats(), 2);
    app.move(app.car, {0.0f, 0.5f, -1.3f});  // now the rear ones
    app.frames(2);
    EXPECT_EQ(app.flats(), 4);
    EXPECT_EQ(app.pops(), 2u);
    EXPECT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "SPIKES!");
    EXPECT_EQ(app.notices(2).size(), 1u);
    EXPECT_TRUE(app.world().get<police::SpikeStrip>(app.strip)->hit);
}

TEST(SpikeStrips, AnAirborneCarCrossesAndNoStarsClearEveryStrip) {
    TyreWorld app;
    app.move(app.car, {0.0f, 2.0f, 1.3f});
    app.frames(2);
    EXPECT_EQ(app.flats(), 0);
    police::SpikeStrip fresh;
    const Entity second = app.world().spawn(fresh, eng::Transform::from_xyz(50, 0, 0));
    app.wanted().stars = 0.0f;
    app.frames(1);
    EXPECT_FALSE(app.world().alive(app.strip));
    EXPECT_FALSE(app.world().alive(second));
}

TEST(SpikeStrips, OnFootNothingHappensAndTheStripRunsOut) {
    TyreWorld app;
    app.walk({0.0f, 0.0f, 0.0f});
    app.world().get_mut<police::SpikeStrip>(app.strip)->life = 0.1f;
    app.frames(8);
    EXPECT_EQ(app.flats(), 0);
    EXPECT_FALSE(app.world().alive(app.strip));
}

TEST(ImpoundTow, TakesTheCarAfterItsTime) {
    TyreWorld app;
    app.world().insert(app.car, police::Impounded{3.5f});
    app.seconds(3.4f);
    EXPECT_TRUE(app.world().alive(app.car));
    app.seconds(0.2f);
    EXPECT_FALSE(app.world().alive(app.car));
    EXPECT_EQ(count_of(app.notices(1), "TOWED TO THE IMPOUND"), 1u);
    ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
    const common::SpawnFx& puff = app.collected<common::SpawnFx>()[0];
    EXPECT_EQ(puff.count, 20u);
    EXPECT_EQ(puff.kind, common::FxKind::Smoke);
    EXPECT_NEAR(puff.at.y, 1.5f, 0.05f);
}

}  // namespace
