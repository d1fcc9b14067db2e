// Pursuit steering on a small world: the obstacle probe's rules, the search ring, top speeds,
// dodging, backing out of a stall, routing only when far, and the drive input it writes.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "chase/pursuit.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "nav/nav.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/roads.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;

constexpr float kCarHalfLength = 2.3f;
constexpr float kUntouched = 0.123f;

eng::Transform posed(glm::vec3 at, glm::vec3 forward) {
    return eng::Transform::from_translation(at).looking_at(at + forward, {0, 1, 0});
}

struct SteerWorld : test::HeadlessApp {
    Entity player_car{};

    SteerWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        init_resource<chase::Wanted>();
        add_message<npc::Say>();
        collect<npc::Say>();
        collect<common::PlaySfx>();
        player::PlayerState ps;
        const eng::Transform at = posed({0, 0, -200}, {0, 0, -1});
        player_car = world().spawn(at, eng::GlobalTransform{at.matrix()}, eng::LinearVelocity{glm::vec3(0.0f)});
        ps.vehicle = player_car;
        insert_resource(ps);
    }
    void with_steering() { add_systems(eng::Update, eng::systems<chase::steer_chasers>()); }

    Entity chaser(glm::vec3 at, glm::vec3 forward, float speed, bool police = true) {
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, kCarHalfLength};
        v.controller = vehicles::kNonPlayer;
        vehicles::VehicleInput input;
        input.throttle = kUntouched;
        chase::Chaser c = police ? chase::Chaser::police_car() : chase::road_rager(0.0f);
        const eng::Transform t = posed(at, forward);
        return world().spawn(t, eng::GlobalTransform{t.matrix()}, eng::LinearVelocity{speed * glm::normalize(forward)},
                             v, input, c);
    }
    Entity wall(glm::vec3 centre, glm::vec3 size, bool terrain = false, glm::quat turn = glm::quat(1, 0, 0, 0)) {
        const Entity e = world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static,
                                       eng::Transform::from_translation(centre).with_rotation(turn));
        if (terrain) world().insert(e, terrain::TerrainColliderChunk{});
        return e;
    }
    void place_player(glm::vec3 at, glm::vec3 velocity = glm::vec3(0.0f)) {
        world().get_mut<eng::Transform>(player_car)->translation = at;
        const eng::Transform& t = *world().get<eng::Transform>(player_car);
        *world().get_mut<eng::GlobalTransform>(player_car) = eng::GlobalTransform{t.matrix()};
        world().get_mut<eng::LinearVelocity>(player_car)->value = velocity;
    }
    chase::Chaser& chase_of(Entity e) { return *world().get_mut<chase::Chaser>(e); }
    vehicles::VehicleInput& input(Entity e) { return *world().get_mut<vehicles::VehicleInput>(e); }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
};

// ---------------------------------------------------------------- the probe

// Turned about X: the far end (-Z) rises by the angle.
glm::quat tilt(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0)); }

struct ProbeResult {
    float distance = -1.0f;
};

TEST(ChaseProbe, SeesWallsButNotThePlayerTheTerrainOrGentleSlopes) {
    struct Case {
        const char* what;
        int thing;  // 0 wall, 1 terrain wall, 2 the player's car, 3 ramp of 30°, 4 slope of 60°
        bool obstacle;
    };
    const Case cases[] = {
        {"a wall", 0, true},       {"terrain ground", 1, false}, {"the player's car", 2, false},
        {"a gentle ramp", 3, false}, {"a steep bank", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SteerWorld app;
        Entity hit_thing{};
        const glm::vec3 centre{0, 0.4f, -8};
        switch (c.thing) {
            case 0: hit_thing = app.wall(centre, {6, 3, 1}); break;
            case 1: hit_thing = app.wall(centre, {6, 3, 1}, true); break;
            case 2:
                hit_thing = app.player_car;
                app.world().insert(app.player_car, eng::Collider::cuboid(2, 2, 2), eng::RigidBody::Static);
                app.place_player(centre);
                break;
            case 3:
                hit_thing = app.wall(centre, {6, 0.2f, 8}, false, tilt(30.0f));
                break;
            default:
                hit_thing = app.wall(centre, {6, 0.2f, 8}, false, tilt(60.0f));
        }
        app.frames(2);
        app.init_resource<ProbeResult>();
        const Entity target = app.player_car;
        app.add_systems(eng::Update, eng::system("probe", [target](eng::Res<eng::PhysicsWorld> physics,
                                                                    chase::TerrainParts terrain,
                                                                    eng::ResMut<ProbeResult> out) {
                            chase::Probe probe;
                            probe.physics = &*physics;
                            probe.terrain = &terrain;
                            probe.origin = {0, 0.4f, 0};
                            probe.length = 20.0f;
                            probe.target = target;
                            out->distance = chase::obstacle_distance(probe, {0, 0, -3});
                        }));
        app.frames(1);
        const float d = app.world().resource<ProbeResult>()->distance;
        if (c.obstacle) {
            EXPECT_LT(d, 20.0f);
            EXPECT_GT(d, 3.0f);
        } else {
            EXPECT_FLOAT_EQ(d, 20.0f);
        }
        (void)hit_thing;
    }
}

TEST(ChaseProbe, ADirectionOfNoLengthSeesNothing) {
    chase::Probe probe;
    probe.length = 7.0f;
    EXPECT_FLOAT_EQ(chase::obstacle_distance(probe, glm::vec3(0.0f)), 7.0f);
    EXPECT_FLOAT_EQ(chase::obstacle_distance(probe, glm::vec3(NAN, 0, 0)), 7.0f);
}

// ---------------------------------------------------------------- rules

TEST(ChaseSteerRules, AnglesArePositiveToTheLeft) {
    const glm::vec3 north{0, 0, -1};
    EXPECT_NEAR(chase::signed_angle(north, {-1, 0, 0}), 1.5707963f, 1e-5f);
    EXPECT_NEAR(chase::signed_angle(north, {1, 0, 0}), -1.5707963f, 1e-5f);
    const glm::vec3 left = chase::turned_left(north, 0.6f);
    EXPECT_NEAR(chase::signed_angle(north, left), 0.6f, 1e-5f);
    EXPECT_LT(left.x, 0.0f);
}

TEST(ChaseSteerRules, SearchRingSlotZeroTakesThePredictedPointAndTheRingStopsAt110) {
    chase::Wanted w;
    w.last_seen = {100, 5, 50};
    w.last_velocity = {50, 3, 0};
    struct Case {
        float unseen;
        std::uint64_t slot;
        float shift, radius;
    };
    for (const Case& c : {Case{2.0f, 0, 100.0f, 0.0f}, Case{2.0f, 3, 100.0f, 26.0f}, Case{10.0f, 3, 140.0f, 82.0f},
                          Case{20.0f, 7, 140.0f, 110.0f}}) {
        w.unseen = c.unseen;
        const glm::vec3 p = chase::search_point(w, c.slot, 0.0f);
        EXPECT_FLOAT_EQ(p.y, 5.0f);
        const glm::vec2 predicted{100.0f + c.shift, 50.0f};
        EXPECT_NEAR(glm::distance(glm::vec2(p.x, p.z), predicted), c.radius, 1e-3f) << c.unseen << " " << c.slot;
    }
    // The ring turns with time, by 0.12 rad a second.
    w.unseen = 2.0f;
    const glm::vec3 a = chase::search_point(w, 1, 0.0f);
    const glm::vec3 b = chase::search_point(w, 1, 10.0f);
    const float turn = std::atan2(b.z - 50.0f, b.x - 200.0f) - std::atan2(a.z - 50.0f, a.x - 200.0f);
    EXPECT_NEAR(std::remainder(turn, 6.2831853f), 1.2f, 1e-3f);
    // Standing still, nothing is predicted.
    w.last_velocity = glm::vec3(0.0f);
    const glm::vec3 still = chase::search_point(w, 0, 0.0f);
    EXPECT_FLOAT_EQ(still.x, 100.0f);
    EXPECT_FLOAT_EQ(still.z, 50.0f);
}

TEST(ChaseSteerRules, TopSpeedFollowsStarsDistanceAndStopsShortOfAStandingSuspect) {
    struct Case {
        const char* what;
        chase::SpeedView view;
        float expect;
    };
    auto view = [](bool police, bool searching, bool on_foot, std::uint8_t stars, float d, float speed) {
        chase::SpeedView v;
        v.police = police;
        v.searching = searching;
        v.player_on_foot = on_foot;
        v.stars = stars;
        v.distance = d;
        v.target_speed = speed;
        v.half_length = kCarHalfLength;
        return v;
    };
    const Case cases[] = {
        {"a road rager", view(false, false, false, 5, 20.0f, 0.0f), 27.0f},
        {"police at 100 m, 3 stars", view(true, false, false, 3, 100.0f, 20.0f), 30.0f + 7.5f + 4.8f},
        {"police far off, the bonus capped", view(true, false, false, 5, 500.0f, 20.0f), 30.0f + 12.5f + 10.0f},
        {"searching far", view(true, true, false, 2, 120.0f, 0.0f), 28.0f},
        {"searching near", view(true, true, false, 2, 80.0f, 0.0f), 17.0f},
        {"a standing suspect at 20 m", view(true, false, false, 1, 20.0f, 1.0f), 0.9f * (20.0f - kCarHalfLength - 4.0f)},
        {"right behind a standing suspect", view(true, false, false, 1, 5.0f, 0.0f), 0.0f},
        {"a moving suspect at 20 m", view(true, false, false, 1, 20.0f, 10.0f), 30.0f + 2.5f},
        {"a suspect on foot at 30 m", view(true, false, true, 1, 30.0f, 5.0f), 0.8f * (25.0f - kCarHalfLength)},
    };
    for (const Case& c : cases) EXPECT_NEAR(chase::chaser_top_speed(c.view), c.expect, 1e-4f) << c.what;
}

TEST(ChaseSteerRules, DodgeSideKeepsItsChoiceOnATieWhilePullingAway) {
    struct Case {
        float left, right, avoid_timer, avoid_dir, expect;
    };
    for (const Case& c : {Case{5.0f, 5.3f, 0.5f, -1.0f, -1.0f}, Case{5.0f, 5.3f, 0.0f, -1.0f, 1.0f},
                          Case{5.3f, 5.0f, 0.5f, 1.0f, 1.0f}, Case{9.0f, 3.0f, 0.5f, 1.0f, -1.0f},
                          Case{3.0f, 9.0f, 0.0f, -1.0f, 1.0f}}) {
        chase::Chaser ch;
        ch.avoid_timer = c.avoid_timer;
        ch.avoid_dir = c.avoid_dir;
        EXPECT_FLOAT_EQ(chase::dodge_side(c.left, c.right, ch), c.expect) << c.left << " " << c.right;
    }
}

TEST(ChaseSteerRules, ReversalSideTakesTheRoomierSideOrFlipsOnOddReversals) {
    struct Case {
        std::uint8_t reversals;
        float avoid_dir, lo, ro, steer, expect;
    };
    for (const Case& c : {Case{0, 1.0f, 8.0f, 3.0f, 0.5f, -1.0f}, Case{0, -1.0f, 3.0f, 8.0f, -0.5f, 1.0f},
                          Case{2, 1.0f, 5.0f, 5.2f, -0.2f, -1.0f}, Case{0, 1.0f, 5.0f, 5.2f, 0.0f, 1.0f},
                          Case{1, 1.0f, 9.0f, 1.0f, 0.0f, -1.0f}, Case{3, -1.0f, 9.0f, 1.0f, 0.0f, 1.0f}}) {
        chase::Chaser ch;
        ch.reversals = c.reversals;
        ch.avoid_dir = c.avoid_dir;
        EXPECT_FLOAT_EQ(chase::reversal_side(ch, c.lo, c.ro, c.steer), c.expect) << int(c.reversals);
    }
}

// ---------------------------------------------------------------- the system

TEST(ChaseSteering, LeavesWreckedAndHandedOverCarsAlone) {
    for (int which = 0; which < 2; ++which) {
        SteerWorld app;
        app.with_steering();
        const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 5.0f);
        vehicles::Vehicle& v = *app.world().get_mut<vehicles::Vehicle>(car);
        if (which == 0) v.wrecked = true;
        else v.controller = vehicles::kNobody;
        app.chase_of(car).shout_timer = 0.5f;
        app.frames(1);
        EXPECT_FLOAT_EQ(app.input(car).throttle, kUntouched);
        EXPECT_FLOAT_EQ(app.chase_of(car).shout_timer, 0.5f);
        EXPECT_FALSE(app.world().get<vehicles::Vehicle>(car)->siren_on);
    }
}

TEST(ChaseSteering, DrivesAtThePlayerWithTheSirenOnAndShouts) {
    SteerWorld app;
    app.with_steering();
    app.place_player({-30, 0, -30});  // ahead and to the left
    const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 5.0f);
    app.frames(1);
    EXPECT_TRUE(app.world().get<vehicles::Vehicle>(car)->siren_on);
    EXPECT_GT(app.input(car).throttle, 0.3f);
    EXPECT_LT(app.input(car).steer, 0.0f);
    EXPECT_FALSE(app.input(car).boost);
    const std::string cop = chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Cop),
                                                   chatter::code(chatter::Topic::Chase));
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, cop);
    EXPECT_FLOAT_EQ(app.collected<npc::Say>()[0].height, 0.7f + 1.9f);
    const float expect = 2.6f + 0.5f * float(car.bits() % 5);
    EXPECT_NEAR(app.chase_of(car).shout_timer, expect, 1e-5f);
}

TEST(ChaseSteering, RagersHonkAsTheyShout) {
    SteerWorld app;
    app.with_steering();
    app.place_player({0, 0, -30});
    const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 5.0f, false);
    app.frames(1);
    EXPECT_FALSE(app.world().get<vehicles::Vehicle>(car)->siren_on);
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Honk);
    EXPECT_NEAR(app.collected<common::PlaySfx>()[0].pitch, 0.85f + 0.07f * float(car.bits() % 5), 1e-5f);
}

TEST(ChaseSteering, SteeringIsInvertedWhenRollingBackwards) {
    for (float speed : {4.0f, -4.0f}) {
        SteerWorld app;
        app.with_steering();
        app.place_player({-30, 0, -30});
        const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, speed);
        app.frames(1);
        if (speed > 0.0f) EXPECT_LT(app.input(car).steer, 0.0f);
        else EXPECT_GT(app.input(car).steer, 0.0f);
    }
}

TEST(ChaseSteering, StopsShortOfAStandingSuspectWithTheHandbrake) {
    SteerWorld app;
    app.with_steering();
    app.place_player({0, 0, -6});
    const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 0.2f);
    app.frames(1);
    EXPECT_TRUE(app.input(car).handbrake);
    EXPECT_FLOAT_EQ(app.input(car).throttle, 0.0f);
    EXPECT_FLOAT_EQ(app.chase_of(car).stuck_timer, 0.0f);
}

TEST(ChaseSteering, BoostsOnLongStraightsOnly) {
    struct Case {
        glm::vec3 player;
        bool boost;
    };
    for (const Case& c : {Case{{0, 0, -150}, true}, Case{{0, 0, -60}, false}, Case{{-150, 0, -20}, false}}) {
        SteerWorld app;
        app.with_steering();
        app.place_player(c.player, {0, 0, -20});
        const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 20.0f);
        app.frames(1);
        EXPECT_EQ(app.input(car).boost, c.boost) << c.player.x << " " << c.player.z;
    }
}

TEST(ChaseSteering, AWallAheadIsDodgedAndAStallBacksOut) {
    SteerWorld app;
    // A wall across the way, longer on the right: the left is the way out.
    app.wall({3.25f, 1, -6}, {9.5f, 2, 1});
    app.place_player({0, 0, -60});
    app.frames(2);
    app.with_steering();
    const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 0.0f);
    app.frames(1);
    EXPECT_LT(app.input(car).steer, -0.2f);
    // Stalled against it for over a second: a reversal of 1.2 s to the roomier left.
    app.chase_of(car).stuck_timer = 0.995f;
    app.frames(1);
    const chase::Chaser& c = app.chase_of(car);
    EXPECT_FLOAT_EQ(c.reverse_timer, 1.2f);
    EXPECT_EQ(c.reversals, 1);
    EXPECT_FLOAT_EQ(c.avoid_dir, -1.0f);
    EXPECT_FLOAT_EQ(c.reversal_reset_timer, 10.0f);
    app.frames(1);
    EXPECT_FLOAT_EQ(app.input(car).throttle, -0.9f);
    EXPECT_FLOAT_EQ(app.input(car).steer, 1.0f);
    EXPECT_FALSE(app.input(car).handbrake);
    // Backed out: pulling away towards the chosen side for 1.6 s plus 0.4 s a reversal.
    app.chase_of(car).reverse_timer = 0.01f;
    app.frames(1);
    EXPECT_NEAR(app.chase_of(car).avoid_timer, 2.0f, 1e-5f);
}

TEST(ChaseSteering, ReversalsGrowLongerUpToThreeAndOddOnesFlipTheSide) {
    struct Case {
        std::uint8_t reversals;
        float reverse;
    };
    for (const Case& c : {Case{0, 1.2f}, Case{1, 1.7f}, Case{2, 2.2f}, Case{3, 2.7f}, Case{6, 2.7f}, Case{255, 2.7f}}) {
        SteerWorld app;
        app.with_steering();
        app.place_player({0, 0, -60});
        const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 0.0f);
        chase::Chaser& ch = app.chase_of(car);
        ch.reversals = c.reversals;
        ch.reversal_reset_timer = 5.0f;
        ch.avoid_dir = 1.0f;
        ch.stuck_timer = 0.995f;
        app.frames(1);
        const chase::Chaser& after = app.chase_of(car);
        EXPECT_FLOAT_EQ(after.reverse_timer, c.reverse) << int(c.reversals);
        EXPECT_EQ(after.reversals, c.reversals == 255 ? 255 : c.reversals + 1);
        // Nothing near: an even streak takes the steering's side (straight on: right), an odd one flips.
        EXPECT_FLOAT_EQ(after.avoid_dir, c.reversals % 2 == 1 ? -1.0f : 1.0f) << int(c.reversals);
    }
}

TEST(ChaseSteering, AStreakIsForgottenTenSecondsAfterItsLastReversal) {
    SteerWorld app;
    app.with_steering();
    app.place_player({0, 0, -60});
    const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 10.0f);
    app.chase_of(car).reversals = 2;
    app.chase_of(car).reversal_reset_timer = 0.01f;
    app.frames(1);
    EXPECT_EQ(app.chase_of(car).reversals, 0);
}

TEST(ChaseSteering, RoutesOnlyBeyondSeventyMetres) {
    SteerWorld app;
    app.insert_resource(nav::build_graph({test::road({{0, 0, 0}, {0, 0, -50}, {0, 0, -100}, {0, 0, -150}})}));
    app.with_steering();
    app.place_player({0, 0, -80});
    const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 5.0f, false);
    app.frames(1);
    EXPECT_FALSE(app.chase_of(car).route.empty());
    const float timer = 2.0f + 0.12f * float(car.bits() % 9);
    EXPECT_NEAR(app.chase_of(car).route_timer, timer, 1e-5f);
    // Within 70 m it drives straight: the route goes, and the next one is asked for at once.
    app.place_player({0, 0, -65});
    app.frames(1);
    EXPECT_TRUE(app.chase_of(car).route.empty());
    EXPECT_FLOAT_EQ(app.chase_of(car).route_timer, 0.0f);
}

TEST(ChaseSteering, SearchingCarsHeadForTheRingAndNeitherShoutNorBoost) {
    SteerWorld app;
    app.with_steering();
    app.place_player({0, 0, -30});
    app.wanted().unseen = 3.0f;
    app.wanted().last_seen = {200, 0, 0};  // to the right
    const Entity car = app.chaser({0, 0, 0}, {0, 0, -1}, 10.0f);
    app.frames(1);
    EXPECT_GT(app.input(car).steer, 0.5f);
    EXPECT_FALSE(app.input(car).boost);
    EXPECT_TRUE(app.collected<npc::Say>().empty());
}

}  // namespace
