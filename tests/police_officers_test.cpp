// Officers on foot, alone on fixture entities: their errands, tackles, holds, the driver's
// door, taking cars and going back to their own.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chase_state/chase_state.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "mending/mending.h"
#include "noise/noise.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police/police.h"
#include "police_state/police_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

police::Officer officer_of(eng::Entity car) {
    police::Officer o;
    o.car = car;
    return o;
}

using chatter::SpeakerKind;
using chatter::Topic;
using eng::Entity;
using vehicles::VehicleKind;

constexpr float kFrameDt = 0.016f;

struct PoliceWorld : test::HeadlessApp {
    explicit PoliceWorld(float stars = 2.0f) {
        difficulty::set_level(1);
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        add_message<common::Shake>();  // the camera rig's
        init_resource<player::PlayerState>();
        chase::Wanted w;
        w.stars = stars;
        insert_resource(w);
        insert_resource(worldgen::IslandLayout{});
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(characters::CharactersPlugin{});
        collect<npc::Say>();
        collect<common::PlaySfx>();
        collect<common::Notify>();
        collect<common::Shake>();
        add_systems(eng::Update, eng::systems<police::run_officers_on_foot>());
        frames(1);  // the people's meshes
    }

    Entity officer(glm::vec3 at, Entity car) {
        return world().spawn(eng::Transform::from_translation(at), officer_of(car), npc::Pedestrian{},
                             characters::Character{}, eng::LinearVelocity{});
    }
    Entity car(glm::vec3 at, VehicleKind kind = VehicleKind::BeigeSedan, bool traffic = true,
               std::uint8_t controller = vehicles::kNonPlayer, glm::vec3 velocity = glm::vec3(0.0f)) {
        vehicles::Vehicle v;
        v.half_extents = {1.0f, 0.8f, 2.2f};
        v.seat = {-0.4f, 0.5f, -0.3f};
        v.kind = kind;
        v.controller = controller;
        const Entity e =
            world().spawn(eng::Transform::from_translation(at), v, vehicles::VehicleInput{}, eng::LinearVelocity{velocity});
        if (traffic) world().insert(e, npc::TrafficAi{});
        return e;
    }
    Entity police_car(glm::vec3 at) {
        const Entity e = car(at, VehicleKind::PoliceCruiser, true, vehicles::kNobody);
        world().get_mut<npc::TrafficAi>(e)->halted = true;
        world().insert(e, police::Parked{});
        return e;
    }
    Entity player_on_foot(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f), bool down = false) {
        const Entity e = world().spawn(eng::Transform::from_translation(at), player::Player{},
                                       eng::LinearVelocity{velocity});
        if (down) world().insert(e, characters::Ragdoll{});
        player().body = e;
        player().vehicle.reset();
        return e;
    }
    Entity player_driving(glm::vec3 at, float speed) {
        const Entity e = car(at, VehicleKind::Hatchback, false, vehicles::kPlayer, {speed, 0.0f, 0.0f});
        player().body.reset();
        player().vehicle = e;
        return e;
    }

    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    police::Officer* record(Entity e) { return world().get_mut<police::Officer>(e); }
    glm::vec3 velocity(Entity e) { return world().get<eng::LinearVelocity>(e)->value; }
    float now() { return world().resource<eng::Time>()->elapsed_secs(); }
    std::vector<npc::Say>& says() { return collected<npc::Say>(); }
    std::vector<common::PlaySfx>& sounds() { return collected<common::PlaySfx>(); }
    std::vector<common::Notify>& notices() { return collected<common::Notify>(); }
    std::vector<Entity> people() {
        std::vector<Entity> out;
        world().query<Entity, const characters::Character&>().each(
            [&](Entity e, const characters::Character&) { out.push_back(e); });
        return out;
    }
    int said(SpeakerKind kind, Topic topic) {
        int n = 0;
        for (const npc::Say& s : says()) n += s.text == chatter::line_ref_text(chatter::code(kind), chatter::code(topic));
        return n;
    }
};

glm::vec2 flat_unit(glm::vec3 v) { return glm::normalize(glm::vec2(v.x, v.z)); }

// ---- which errand ---------------------------------------------------------------------

TEST(OfficersOnFoot, ChooseTheirErrandByTheChaseAndThePlayersCar) {
    enum class Goes { OwnCar, Door, TakenCar, OffDuty };
    struct Case {
        const char* what;
        float stars;
        float player_speed;     // m/s of the player's car at (30, 0, 0)
        glm::vec3 own_at;       // the officer stands at the origin
        bool own_wrecked;
        bool free_car;          // two free cars, at 15 and 25 m
        Goes goes;
        float top_speed;        // m/s once it has sped up
    };
    const Case cases[] = {
        {"no stars: back to the car at a walk", 0.5f, 10.0f, {0, 0, -20}, false, true, Goes::OwnCar, 4.0f},
        {"the car rolls at 3 m/s: to its door", 2.0f, 3.0f, {0, 0, -20}, false, true, Goes::Door, 8.9f},
        {"faster, the own car near: back to it", 2.0f, 10.0f, {0, 0, -20}, false, true, Goes::OwnCar, 8.9f},
        {"faster, the own car far: the nearest free car", 2.0f, 10.0f, {0, 0, -60}, false, true, Goes::TakenCar, 8.9f},
        {"faster, no free car: back anyway", 2.0f, 10.0f, {0, 0, -60}, false, false, Goes::OwnCar, 8.9f},
        {"own car wrecked, no free car: off duty", 2.0f, 10.0f, {0, 0, -60}, true, false, Goes::OffDuty, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoliceWorld app(c.stars);
        const Entity own = app.police_car(c.own_at);
        if (c.own_wrecked) app.world().get_mut<vehicles::Vehicle>(own)->wrecked = true;
        std::optional<Entity> nearest;
        if (c.free_car) {
            app.car({-25, 0, 0});
            nearest = app.car({-15, 0, 0});
        }
        const glm::vec3 player_at{30, 0, 0};
        app.player_driving(player_at, c.player_speed);
        const Entity cop = app.officer({0, 0, 0}, own);
        app.world().get_mut<npc::Pedestrian>(cop)->wander_timer = 3.0f;
        app.frames(20);

        if (c.goes == Goes::OffDuty) {
            EXPECT_EQ(app.record(cop), nullptr);
            EXPECT_EQ(app.world().get<npc::Pedestrian>(cop)->wander_timer, 0.0f);
            continue;
        }
        const police::Officer& o = *app.record(cop);
        glm::vec3 target = c.own_at;
        if (c.goes == Goes::Door) target = player_at + glm::vec3(-1.9f, 0.0f, -0.3f);
        if (c.goes == Goes::TakenCar) target = {-15, 0, 0};
        EXPECT_EQ(o.returning, c.goes == Goes::OwnCar);
        EXPECT_EQ(o.target_car.has_value(), c.goes == Goes::TakenCar);
        if (c.goes == Goes::TakenCar) {
            EXPECT_EQ(o.target_car, nearest);
        }
        const glm::vec3 v = app.velocity(cop);
        EXPECT_NEAR(glm::distance(flat_unit(v), flat_unit(target)), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(glm::vec2(v.x, v.z)), c.top_speed, 1e-3f);
        // Pinned where it stands, so the walker's rules would not pull it away.
        const npc::Pedestrian& p = *app.world().get<npc::Pedestrian>(cop);
        EXPECT_EQ(p.wander_timer, 6.0f);
        EXPECT_EQ(p.dodge_timer, 0.0f);
        EXPECT_EQ(p.target, glm::vec2(0.0f));
    }
}

TEST(OfficersOnFoot, RunFasterOnHarderSettings) {
    struct Case {
        std::uint8_t difficulty;
        float speed;
    };
    for (const Case c : {Case{0, 8.2f}, Case{1, 8.9f}, Case{2, 9.6f}, Case{7, 8.9f}})
        EXPECT_EQ(police::officer_run_speed(c.difficulty), c.speed) << int(c.difficulty);
}

TEST(OfficersOnFoot, SpeedUpAtThirtyMetresPerSecondSquared) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -80});
    app.player_on_foot({20, 0, 0});
    const Entity cop = app.officer({0, 0, 0}, own);
    app.frames(1);
    EXPECT_NEAR(app.velocity(cop).x, 30.0f * kFrameDt, 1e-4f);
    EXPECT_EQ(app.velocity(cop).z, 0.0f);
    EXPECT_NEAR(app.world().get<characters::Character>(cop)->target_yaw, std::atan2(-1.0f, 0.0f), 1e-5f);
}

// ---- the free cars --------------------------------------------------------------------

TEST(OfficersOnFoot, TakeOnlyFreeCarsWithinFortyMetresNearestFirst) {
    vehicles::Vehicle plain;
    plain.controller = vehicles::kNonPlayer;
    const auto of = [&](VehicleKind kind) {
        vehicles::Vehicle v = plain;
        v.kind = kind;
        return v;
    };
    vehicles::Vehicle wrecked = plain, nobody = plain, players = plain;
    wrecked.wrecked = true;
    nobody.controller = vehicles::kNobody;
    const vehicles::Vehicle washer = of(VehicleKind::WashingMachine), cruiser = of(VehicleKind::PoliceCruiser),
                            jet = of(VehicleKind::PrivateJet), helicopter = of(VehicleKind::Helicopter),
                            tank = of(VehicleKind::Tank);
    player::PlayerState player;
    const Entity mine{1, 1};
    player.vehicle = mine;
    struct Case {
        const char* what;
        police::CarCandidate car;
        bool free;
    };
    const Case cases[] = {
        {"a traffic sedan", {Entity{2, 1}, {}, &plain, true, false, false}, true},
        {"the player's own", {mine, {}, &plain, true, false, false}, false},
        {"no traffic driver", {Entity{2, 1}, {}, &plain, false, false, false}, false},
        {"wrecked", {Entity{2, 1}, {}, &wrecked, true, false, false}, false},
        {"nobody at the wheel", {Entity{2, 1}, {}, &nobody, true, false, false}, false},
        {"parked police", {Entity{2, 1}, {}, &plain, true, true, false}, false},
        {"in a chase", {Entity{2, 1}, {}, &plain, true, false, true}, false},
        {"the winged washing machine", {Entity{2, 1}, {}, &washer, true, false, false}, false},
        {"a police cruiser", {Entity{2, 1}, {}, &cruiser, true, false, false}, false},
        {"the private jet", {Entity{2, 1}, {}, &jet, true, false, false}, false},
        {"the tank", {Entity{2, 1}, {}, &tank, true, false, false}, true},
        {"a helicopter, past the jet", {Entity{2, 1}, {}, &helicopter, true, false, false}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(police::is_free_car(player, c.car), c.free) << c.what;

    const auto at = [&](std::uint32_t id, glm::vec3 p) {
        return police::CarCandidate{Entity{id, 1}, p, &plain, true, false, false};
    };
    const glm::vec3 here{0, 0, 0};
    std::optional<police::NearestCar> best;
    best = police::pick_nearer_free_car(player, here, best, at(10, {40, 0, 0}));
    EXPECT_FALSE(best) << "40 m is too far";
    best = police::pick_nearer_free_car(player, here, best, at(11, {0, 30, 20}));
    ASSERT_TRUE(best) << "36 m, counted in 3D";
    EXPECT_EQ(best->entity, (Entity{11, 1}));
    best = police::pick_nearer_free_car(player, here, best, at(12, {-20, 0, 30}));
    EXPECT_EQ(best->entity, (Entity{11, 1})) << "as far: the earlier stays";
    best = police::pick_nearer_free_car(player, here, best, at(13, {10, 0, 0}));
    EXPECT_EQ(best->entity, (Entity{13, 1}));
    best = police::pick_nearer_free_car(player, here, best, police::CarCandidate{Entity{14, 1}, {1, 0, 0}, &cruiser, true, false, false});
    EXPECT_EQ(best->entity, (Entity{13, 1})) << "a nearer cruiser is no candidate";
}

// ---- tackles and holds ----------------------------------------------------------------

TEST(OfficersOnFoot, AlwaysTackleAPlayerAtSixMetresASecondAfterHalfASecondInReach) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -80});
    const Entity player = app.player_on_foot({1.0f, 0, 0}, {6.0f, 0, 0});
    const Entity cop = app.officer({0, 0, 0}, own);
    app.frames(31);  // 0.496 s within reach
    EXPECT_EQ(app.world().get<characters::Ragdoll>(player), nullptr);
    EXPECT_EQ(app.wanted().arrest, 0.0f);
    app.frames(1);
    const characters::Ragdoll* down = app.world().get<characters::Ragdoll>(player);
    ASSERT_NE(down, nullptr);
    EXPECT_FLOAT_EQ(down->timer, 2.6f);
    EXPECT_EQ(app.world().get<characters::Ragdoll>(cop), nullptr);
    EXPECT_FLOAT_EQ(app.wanted().arrest, 1.0f);
    EXPECT_EQ(app.said(SpeakerKind::Cop, Topic::Tackle), 1);
    EXPECT_EQ(app.said(SpeakerKind::Cop, Topic::Freeze), 1) << "the first shout at once, the next seconds later";
    ASSERT_EQ(app.sounds().size(), 1u);
    EXPECT_EQ(app.sounds()[0].sound, common::Sfx::Thud);
    EXPECT_EQ(app.sounds()[0].pitch, 1.0f);
    EXPECT_EQ(app.sounds()[0].at, glm::vec3(1.0f, 0, 0));
    ASSERT_EQ(app.collected<common::Shake>().size(), 1u);
    EXPECT_EQ(app.collected<common::Shake>()[0].strength, 0.5f);
    EXPECT_EQ(app.record(cop)->tackle_cooldown, 2.5f);
    EXPECT_EQ(app.record(cop)->reach_time, 0.0f);
}

TEST(OfficersOnFoot, MissAFastPlayerHalfTheTimeAndFallOver) {
    int missed = 0;
    const int tries = 12;
    for (int t = 0; t < tries; ++t) {
        SCOPED_TRACE(t);
        PoliceWorld app;
        app.frames(t * 7);
        const Entity own = app.police_car({0, 0, -80});
        const Entity player = app.player_on_foot({1.0f, 0, 0}, {7.0f, 0, 0});
        const Entity cop = app.officer({0, 0, 0}, own);
        app.frames(32);
        // The attempt draws first in its frame: the shout came half a second before.
        SplitMix64 draws{eng::saturating_cast<std::uint64_t>(app.now() * 3301.0f) ^
                         0x9E3779B97F4A73E4ull};
        const bool miss = draws.next_unit() < 0.5f;
        missed += miss ? 1 : 0;
        EXPECT_EQ(app.world().get<characters::Ragdoll>(cop) != nullptr, miss);
        EXPECT_EQ(app.world().get<characters::Ragdoll>(player) != nullptr, !miss);
        EXPECT_FLOAT_EQ(app.wanted().arrest, miss ? 0.0f : 1.0f);
        EXPECT_EQ(app.said(SpeakerKind::Cop, miss ? Topic::Missed : Topic::Tackle), 1);
        ASSERT_EQ(app.sounds().size(), 1u);
        EXPECT_EQ(app.sounds()[0].pitch, miss ? 0.8f : 1.0f);
        if (miss) {
            EXPECT_EQ(app.sounds()[0].at, glm::vec3(0.0f));
            EXPECT_FLOAT_EQ(app.world().get<characters::Ragdoll>(cop)->timer, 1.8f);
        }
    }
    EXPECT_GT(missed, 0);
    EXPECT_LT(missed, tries);
}

TEST(OfficersOnFoot, TwoOfficersHoldingTheDownedPlayerFillTheMeterAtThreeASecond) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -80});
    const Entity player = app.player_on_foot({0, 0, 0}, {3.0f, 0, 0}, true);
    const Entity a = app.officer({1.0f, 0, 0}, own);
    const Entity b = app.officer({0, 0, 2.0f}, own);
    const Entity far_one = app.officer({0, 0, 2.5f}, own);
    app.frames(50);
    EXPECT_NEAR(app.wanted().arrest, 50 * 2 * 1.5f * kFrameDt, 1e-4f);
    EXPECT_TRUE(app.wanted().held);
    EXPECT_EQ(app.said(SpeakerKind::Cop, Topic::Cuffs), 2);
    ASSERT_EQ(app.notices().size(), 2u);
    EXPECT_EQ(app.notices()[0].text, "SPACE: ROLL OUT OF IT! (OR HOLD I: GIVE UP)");
    EXPECT_EQ(app.notices()[0].kind, 1);
    EXPECT_NEAR(app.record(a)->hold_time, 50 * kFrameDt, 1e-4f);
    EXPECT_NEAR(app.record(b)->hold_time, 50 * kFrameDt, 1e-4f);
    EXPECT_EQ(app.record(far_one)->hold_time, 0.0f);
    EXPECT_EQ(app.wanted().unseen, 0.0f);
    EXPECT_EQ(app.wanted().last_seen, glm::vec3(0.0f));

    // The player scrambles away: nobody holds any more.
    app.world().remove<characters::Ragdoll>(player);
    app.world().get_mut<eng::Transform>(player)->translation = {8, 0, 0};
    app.frames(2);
    EXPECT_FALSE(app.wanted().held);
    EXPECT_EQ(app.record(a)->hold_time, 0.0f);
}

// ---- the driver's door ----------------------------------------------------------------

TEST(OfficersOnFoot, TheDoorTimerRunsOnlyOnceTheCarIsBelowTwoAndAHalfMetresASecond) {
    struct Case {
        float speed;
        bool holds;
    };
    for (const Case c : {Case{3.0f, false}, Case{2.0f, true}}) {
        SCOPED_TRACE(c.speed);
        PoliceWorld app;
        const Entity own = app.police_car({0, 0, -80});
        const glm::vec3 car_at{10, 0, 0};
        app.player_driving(car_at, c.speed);
        const Entity cop = app.officer(car_at + glm::vec3(-1.9f, 0, -0.3f + 1.0f), own);
        app.frames(40);
        const float reach = app.record(cop)->reach_time;
        EXPECT_EQ(app.wanted().held, c.holds);
        EXPECT_EQ(app.said(SpeakerKind::Cop, Topic::Door), 1);
        if (c.holds) {
            EXPECT_NEAR(reach, 40 * kFrameDt, 1e-4f);
            EXPECT_NEAR(app.wanted().arrest, reach / 1.4f * 2.6f, 1e-4f);
        } else {
            EXPECT_EQ(reach, 0.0f);
            EXPECT_EQ(app.wanted().arrest, 0.0f);
        }
        EXPECT_EQ(app.wanted().last_seen, car_at) << "a door-errand officer has the player in view";
    }
}

// ---- taking cars ----------------------------------------------------------------------

TEST(OfficersOnFoot, ThrowTheDriverOutAndDriveOffInTheTakenCar) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -80});
    app.player_driving({30, 0, 0}, 10.0f);
    const Entity taken = app.car({0, 0, 3});
    app.world().get_mut<vehicles::Vehicle>(taken)->siren_on = true;
    const Entity cop = app.officer({0, 0, 0}, own);
    app.frames(1);

    EXPECT_FALSE(app.world().alive(cop));
    const chase::Chaser* chaser = app.world().get<chase::Chaser>(taken);
    ASSERT_NE(chaser, nullptr);
    EXPECT_TRUE(chaser->police);
    EXPECT_EQ(chaser->rage_timer, 32.0f);
    EXPECT_EQ(chaser->avoid_dir, 1.0f);
    EXPECT_FALSE(chaser->may_get_out);
    const vehicles::Vehicle& v = *app.world().get<vehicles::Vehicle>(taken);
    EXPECT_EQ(v.controller, vehicles::kNonPlayer);
    EXPECT_FALSE(v.siren_on);
    EXPECT_FALSE(app.world().get<npc::TrafficAi>(taken)->halted);
    EXPECT_TRUE(app.world().get<vehicles::VehicleInput>(taken)->handbrake);

    std::vector<Entity> people = app.people();
    ASSERT_EQ(people.size(), 1u);
    const Entity driver = people[0];
    const glm::vec3 exit{-2.2f, 1.0f, 3.0f};
    EXPECT_LT(glm::distance(app.world().get<eng::Transform>(driver)->translation, exit), 1e-4f);
    const npc::Pedestrian& p = *app.world().get<npc::Pedestrian>(driver);
    EXPECT_EQ(p.home, glm::vec2(exit.x, exit.z));
    EXPECT_EQ(p.target, p.home);
    EXPECT_EQ(p.roam_radius, 60.0f);
    EXPECT_EQ(p.wander_timer, 6.0f);
    EXPECT_EQ(p.remark_cooldown, 4.0f);
    EXPECT_EQ(app.said(SpeakerKind::Driver, Topic::Commandeered), 1);
    ASSERT_EQ(app.said(SpeakerKind::Cop, Topic::Commandeer), 1);
    for (const npc::Say& s : app.says()) {
        if (s.speaker == taken) {
            EXPECT_FLOAT_EQ(s.height, 0.8f + 2.0f);
        }
    }
    ASSERT_EQ(app.sounds().size(), 1u);
    EXPECT_EQ(app.sounds()[0].sound, common::Sfx::Honk);
    EXPECT_EQ(app.sounds()[0].pitch, 1.2f);
}

TEST(OfficersOnFoot, TakeADriverlessCarWithoutAThrow) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -80});
    app.player_driving({30, 0, 0}, 10.0f);
    const Entity taken = app.car({0, 0, 3}, VehicleKind::BeigeSedan, true, vehicles::kNobody);
    const Entity cop = app.officer({0, 0, 0}, own);
    app.record(cop)->target_car = taken;
    app.frames(1);
    EXPECT_FALSE(app.world().alive(cop));
    EXPECT_TRUE(app.people().empty());
    EXPECT_NE(app.world().get<chase::Chaser>(taken), nullptr);
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(taken)->controller, vehicles::kNonPlayer);
    EXPECT_EQ(app.said(SpeakerKind::Driver, Topic::Commandeered), 0);
}

TEST(OfficersOnFoot, NeverSeeTowTrucksAsCars) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -80});
    app.player_driving({30, 0, 0}, 10.0f);
    const Entity tow = app.car({0, 0, 3});
    app.world().insert(tow, mending::TowTruck{});
    const Entity cop = app.officer({0, 0, 0}, own);
    app.frames(1);
    EXPECT_TRUE(app.world().alive(cop));
    EXPECT_FALSE(app.record(cop)->target_car);
    EXPECT_TRUE(app.record(cop)->returning);
    EXPECT_EQ(app.world().get<chase::Chaser>(tow), nullptr);
}

// ---- back to the own car --------------------------------------------------------------

TEST(OfficersOnFoot, DriveOffAgainFromTheirOwnCar) {
    struct Case {
        float stars;
        bool chasing;
    };
    for (const Case c : {Case{2.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.stars);
        PoliceWorld app(c.stars);
        const Entity own = app.police_car({0, 0, 3});
        app.world().get_mut<npc::TrafficAi>(own)->wait_time = 5.0f;
        app.player_driving({30, 0, 0}, 10.0f);
        const Entity cop = app.officer({0, 0, 0}, own);
        app.frames(1);
        EXPECT_FALSE(app.world().alive(cop));
        EXPECT_EQ(app.world().get<police::Parked>(own), nullptr);
        const vehicles::Vehicle& v = *app.world().get<vehicles::Vehicle>(own);
        EXPECT_EQ(v.controller, vehicles::kNonPlayer);
        EXPECT_EQ(v.siren_on, c.chasing);
        EXPECT_EQ(app.world().get<chase::Chaser>(own) != nullptr, c.chasing);
        const npc::TrafficAi& ai = *app.world().get<npc::TrafficAi>(own);
        EXPECT_FALSE(ai.halted);
        EXPECT_EQ(ai.wait_time, c.chasing ? 5.0f : 0.0f) << "back into ordinary traffic";
    }
}

TEST(OfficersOnFoot, GiveUpAfterTenSecondsOutOfRange) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -500});
    app.player_on_foot({200, 0, 0});
    const Entity cop = app.officer({0, 0, 0}, own);
    app.frames(620);  // 9.92 s
    EXPECT_FALSE(app.record(cop)->returning);
    app.frames(10);
    EXPECT_TRUE(app.record(cop)->returning);
    EXPECT_EQ(app.said(SpeakerKind::Cop, Topic::BackToCar), 1);
    app.frames(5);
    EXPECT_EQ(app.said(SpeakerKind::Cop, Topic::BackToCar), 1);
}

TEST(OfficersOnFoot, WithNoPlayerToFindEveryOfficerTurnsBack) {
    PoliceWorld app;
    const Entity tow = app.car({30, 0, 0}, VehicleKind::PickupTruck, false, vehicles::kPlayer);
    app.world().insert(tow, mending::TowTruck{});
    app.player().vehicle = tow;
    const Entity own = app.police_car({0, 0, -20});
    const Entity cop = app.officer({0, 0, 0}, own);
    const Entity carless = app.officer({5, 0, 0}, Entity{999, 3});
    app.frames(1);
    EXPECT_TRUE(app.record(cop)->returning);
    EXPECT_FALSE(app.world().alive(carless)) << "no car to go back to: gone at once";
}

TEST(OfficersOnFoot, AKnockedDownOfficerLosesItsGrip) {
    PoliceWorld app;
    const Entity own = app.police_car({0, 0, -80});
    app.player_on_foot({0, 0, 0}, {}, true);
    const Entity cop = app.officer({1.0f, 0, 0}, own);
    app.frames(5);
    ASSERT_GT(app.record(cop)->hold_time, 0.0f);
    app.world().insert(cop, characters::Ragdoll{});
    const float shout = app.record(cop)->shout_timer;
    app.frames(1);
    EXPECT_EQ(app.record(cop)->hold_time, 0.0f);
    EXPECT_EQ(app.record(cop)->shout_timer, shout) << "nothing else runs while it is down";
    EXPECT_FALSE(app.wanted().held);
}

// ---- the plugin -----------------------------------------------------------------------

TEST(PolicePlugin, KeepsADeskAlreadyThereAndRunsOnlyWhilePlaying) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Loading);
    app.with_shared_messages();
    app.add_plugins(eng::TransformPlugin{});
    app.add_message<npc::Say>();
    app.add_message<common::Shake>();
    app.init_resource<player::PlayerState>();
    app.init_resource<chase::Wanted>();
    police::PoliceDesk desk;
    desk.counter = 7;
    desk.foot_tip_shown = true;
    app.insert_resource(desk);
    app.add_plugins(police::PolicePlugin{});
    EXPECT_EQ(app.world().resource<police::PoliceDesk>()->counter, 7u);
    EXPECT_TRUE(app.world().resource<police::PoliceDesk>()->foot_tip_shown);

    const Entity cop = app.world().spawn(eng::Transform{}, officer_of(Entity{999, 1}), npc::Pedestrian{},
                                         characters::Character{}, eng::LinearVelocity{});
    app.world().get_mut<police::Officer>(cop)->shout_timer = 1.0f;
    app.frames(3);
    EXPECT_EQ(app.world().get<police::Officer>(cop)->shout_timer, 1.0f) << "loading: the police wait";
    app.set_state(common::AppState::Playing);
    app.frames(2);
    EXPECT_EQ(app.world().get<police::Officer>(cop), nullptr) << "playing: no stars, no car: off duty";
    EXPECT_TRUE(app.world().alive(cop));
}

}  // namespace
