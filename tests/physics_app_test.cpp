// Physics through the ECS: bodies from components, the fixed step, the transform copies and interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/app.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "support/allocations.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;
using eng::Collider;
using eng::Entity;
using eng::RigidBody;
using eng::Transform;

struct PhysicsApp : test::HeadlessApp {
    explicit PhysicsApp(eng::Duration frame = eng::Duration(15'625'000)) : HeadlessApp(frame) {
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        insert_resource(eng::SubstepCount{4});
    }
    eng::PhysicsWorld& physics() { return *world().resource_mut<eng::PhysicsWorld>(); }
    Entity ground() {
        return world().spawn(Collider::cuboid(40, 2, 40), RigidBody::Static, Transform::from_xyz(0, -1, 0));
    }
    Entity box(glm::vec3 at) { return world().spawn(Collider::cuboid(1, 1, 1), RigidBody::Dynamic, Transform::from_translation(at)); }
};

TEST(PhysicsApp, BodiesFallRestSleepAndReportCollisions) {
    PhysicsApp app;
    const Entity floor = app.ground();
    const Entity box = app.box({0, 3, 0});
    app.world().insert(box, eng::CollidingEntities{});
    app.frames(1);
    ASSERT_NE(app.world().get<eng::Position>(box), nullptr);
    EXPECT_NE(app.world().get<eng::LinearVelocity>(box), nullptr);
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(floor), nullptr);  // static bodies do not move
    EXPECT_NEAR(app.world().get<eng::MassProperties>(box)->mass, 1.0f, 1e-5f);

    bool started = false;
    app.add_systems(eng::Update, eng::system("watch", [&](eng::MessageReader<eng::CollisionStarted> r) {
                        for (const auto& c : r.read()) started = started || (c.first == box || c.second == box);
                    }));
    app.frames(64 * 4);
    EXPECT_TRUE(started);
    EXPECT_NEAR(app.world().get<Transform>(box)->translation.y, 0.5f, 0.02f);
    EXPECT_EQ(app.world().get<eng::Position>(box)->value, app.world().get<Transform>(box)->translation);
    EXPECT_TRUE(app.world().has<eng::Sleeping>(box));
    EXPECT_TRUE(app.world().get<eng::CollidingEntities>(box)->contains(floor));

    // Waking it by removing the marker, and an impulse through the component.
    app.world().insert(box, eng::ExternalForces{});
    app.world().get_mut<eng::ExternalForces>(box)->apply_impulse({0, 8, 0});
    app.frames(4);
    EXPECT_FALSE(app.world().has<eng::Sleeping>(box));
    EXPECT_GT(app.world().get<Transform>(box)->translation.y, 0.8f);
    EXPECT_TRUE(app.world().get<eng::ExternalForces>(box)->empty());

    // The step's own writes come before its tick; a write by game code after it is newer.
    const eng::Tick step = app.world().resource<eng::PhysicsStepTick>()->tick;
    EXPECT_GT(step, 0u);
    const eng::Tick written = *app.world().component_ref(box, eng::type_id<eng::Position>()).changed;
    EXPECT_FALSE(eng::tick_is_newer(written, step, app.world().change_tick()));

    // Put to sleep by game code in mid-air, it hangs there.
    app.world().get_mut<Transform>(box)->translation = {0, 6, 0};
    app.frames(1);
    app.world().insert(box, eng::Sleeping{});
    app.frames(1);
    const float hung = app.world().get<eng::Position>(box)->value.y;
    EXPECT_GT(hung, 5.9f);
    app.frames(8);
    EXPECT_EQ(app.world().get<eng::Position>(box)->value.y, hung);
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(box)->value, glm::vec3(0.0f));

    app.world().despawn(box);
    app.frames(1);
    EXPECT_EQ(app.physics().body_count(), 1u);
}

// In one frame a body's entity is despawned, another loses its collider and a third becomes a
// part of a fourth: each leaves the world, whatever else left it in the same frame.
TEST(PhysicsApp, BodiesLeaveTheWorldTogetherWhateverTookThemAway) {
    PhysicsApp app;
    app.ground();
    const Entity gone = app.box({0, 3, 0});
    const Entity bare = app.box({3, 3, 0});
    const Entity joined = app.box({6, 3, 0});
    const Entity holder = app.box({9, 3, 0});
    app.frames(1);
    ASSERT_EQ(app.physics().body_count(), 5u);
    app.world().despawn(gone);
    app.world().remove<Collider>(bare);
    app.world().remove<RigidBody>(joined);
    app.world().insert(joined, eng::ChildOf{holder});
    app.frames(1);
    EXPECT_EQ(app.physics().body_count(), 2u);  // the ground and the holder, the joined box its part now
    for (Entity e : {gone, bare, joined}) EXPECT_FALSE(app.physics().find(e).valid());
    EXPECT_TRUE(app.physics().find(holder).valid());
}

// Things that stream in and out of reach (a town's props, the trunks round the player) lose
// their bodies and get them back again and again: once each has had one, that asks for no memory.
TEST(PhysicsApp, BodiesTakenAwayAndGivenBackAskForNoMemoryOnceEachHasHadOne) {
    PhysicsApp app;
    app.ground();
    const Collider shapes[] = {
        Collider::cuboid(1, 2, 1), Collider::sphere(0.4f),
        Collider::compound({eng::ColliderPart{{0, 1, 0}, glm::quat(1, 0, 0, 0), Collider::cylinder(0.3f, 2.0f)},
                            eng::ColliderPart{{0, 2.5f, 0}, glm::quat(1, 0, 0, 0), Collider::sphere(0.8f)}})};
    struct Thing {
        Entity e;
        Collider shape;
        RigidBody kind;
    };
    std::vector<Thing> things;
    for (int i = 0; i < 24; ++i) {
        const Collider& shape = shapes[i % 3];
        const RigidBody kind = i % 2 ? RigidBody::Static : RigidBody::Dynamic;
        things.push_back({app.world().spawn(shape, kind, Transform::from_xyz(float(i) * 4.0f - 48.0f, 3, 0)), shape, kind});
    }
    app.frames(2);
    const auto stow_and_wake = [&] {
        for (const Thing& t : things)
            app.world().remove<RigidBody, Collider, eng::Position, eng::Rotation, eng::MassProperties,
                               eng::LinearVelocity, eng::AngularVelocity>(t.e);
        app.frames(2);
        for (const Thing& t : things) app.world().insert(t.e, t.kind, t.shape);
        app.frames(2);
    };
    stow_and_wake();
    stow_and_wake();
    ASSERT_EQ(app.physics().body_count(), things.size() + 1);
    for (int round = 0; round < 2; ++round) {
        std::uint64_t allocations = 0;
        for (const Thing& t : things)
            app.world().remove<RigidBody, Collider, eng::Position, eng::Rotation, eng::MassProperties,
                               eng::LinearVelocity, eng::AngularVelocity>(t.e);
        for (int f = 0; f < 2; ++f) {
            const std::uint64_t before = test::heap_allocations();
            app.frames(1);
            allocations += test::heap_allocations() - before;
        }
        EXPECT_EQ(app.physics().body_count(), 1u);
        for (const Thing& t : things) app.world().insert(t.e, t.kind, t.shape);
        for (int f = 0; f < 2; ++f) {
            const std::uint64_t before = test::heap_allocations();
            app.frames(1);
            allocations += test::heap_allocations() - before;
        }
        EXPECT_EQ(app.physics().body_count(), things.size() + 1);
        EXPECT_EQ(allocations, 0u) << "round " << round;
    }
}

TEST(PhysicsApp, InterpolatedTransformsLieBetweenTheLastTwoSteps) {
    // 5 ms frames against 15.625 ms steps: most frames fall between steps.
    PhysicsApp app(5ms);
    const Entity ball = app.world().spawn(Collider::sphere(0.5f), RigidBody::Dynamic, Transform::from_xyz(0, 50, 0),
                                          eng::TransformInterpolation{});
    const Entity plain = app.world().spawn(Collider::sphere(0.5f), RigidBody::Dynamic, Transform::from_xyz(5, 50, 0));
    app.frames(10);
    int between = 0;
    for (int i = 0; i < 60; ++i) {
        app.update();
        const auto* s = app.world().get<eng::TransformInterpolationState>(ball);
        ASSERT_NE(s, nullptr);
        const float y = app.world().get<Transform>(ball)->translation.y;
        const float lo = std::min(s->previous_position.y, s->current_position.y);
        const float hi = std::max(s->previous_position.y, s->current_position.y);
        EXPECT_GE(y, lo - 1e-4f);
        EXPECT_LE(y, hi + 1e-4f);
        if (y > lo + 1e-4f && y < hi - 1e-4f) ++between;
        // Without the marker the transform is the last step's.
        EXPECT_EQ(app.world().get<Transform>(plain)->translation.y, app.world().get<eng::Position>(plain)->value.y);
        // The body itself is never set back by what was drawn.
        EXPECT_EQ(s->current_position, app.world().get<eng::Position>(ball)->value);
    }
    EXPECT_GT(between, 20);
}

TEST(PhysicsApp, AnInterpolatedBodyAtRestLeavesItsTransformUnwritten) {
    // Frames between steps, and a pose whose blend with itself does not round back to itself.
    PhysicsApp app(5ms);
    app.ground();
    const Entity pot = app.world().spawn(
        Collider::cuboid(0.4f, 0.6f, 0.4f), RigidBody::Dynamic,
        Transform{glm::vec3(1.37f, 0.31f, -2.91f), glm::normalize(glm::quat(0.93f, 0.0f, 0.37f, 0.0f)), glm::vec3(1.0f)},
        eng::TransformInterpolation{});
    for (int i = 0; i < 2000 && !app.world().has<eng::Sleeping>(pot); ++i) app.update();
    ASSERT_TRUE(app.world().has<eng::Sleeping>(pot));
    app.frames(10);
    const eng::Tick written = *app.world().component_ref(pot, eng::type_id<Transform>()).changed;
    app.frames(60);
    EXPECT_EQ(*app.world().component_ref(pot, eng::type_id<Transform>()).changed, written);
    const auto* s = app.world().get<eng::TransformInterpolationState>(pot);
    EXPECT_EQ(app.world().get<Transform>(pot)->translation, s->current_position);
}

TEST(PhysicsApp, TransformSwitchesDecideWhatIsCopied) {
    struct Case {
        bool transform_to_body;
        bool body_to_transform;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        PhysicsApp app;
        app.insert_resource(eng::PhysicsTransformConfig{true, c.transform_to_body, c.body_to_transform, true});
        app.insert_resource(eng::Gravity{{0, 0, 0}});
        const Entity wall = app.world().spawn(Collider::cuboid(1, 1, 1), RigidBody::Static, Transform::from_xyz(0, 0, 5));
        const Entity mover = app.world().spawn(Collider::sphere(0.5f), RigidBody::Dynamic, Transform::from_xyz(0, 10, 0),
                                               eng::LinearVelocity{{1, 0, 0}});
        app.frames(2);
        app.world().get_mut<Transform>(wall)->translation = {0, 0, 8};
        app.frames(2);
        auto hit = app.physics().raycast({0, 0, 0}, {0, 0, 1}, 20);
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, c.transform_to_body ? 7.5f : 4.5f, 1e-3f);
        const float x = app.world().get<Transform>(mover)->translation.x;
        EXPECT_NEAR(x, c.body_to_transform ? app.world().get<eng::Position>(mover)->value.x : 0.0f, 1e-5f);
        EXPECT_GT(app.world().get<eng::Position>(mover)->value.x, 0.03f);
    }
}

TEST(PhysicsApp, ComponentChangesReachTheBody) {
    PhysicsApp app;
    app.ground();
    const Entity person = app.world().spawn(Collider::capsule(0.3f, 1.2f), RigidBody::Dynamic,
                                            Transform::from_xyz(0, 0.9f, 0), eng::Mass{70},
                                            eng::LockedAxes::rotation_locked(), eng::ExternalForces{});
    app.frames(8);
    EXPECT_NEAR(app.world().get<eng::MassProperties>(person)->mass, 70.0f, 1e-3f);
    auto push = [&] {
        const glm::vec3 top = app.world().get<eng::Position>(person)->value + glm::vec3(0, 0.8f, 0);
        app.world().get_mut<eng::ExternalForces>(person)->apply_impulse_at_point({80, 0, 0}, top);
        app.frames(128);
        const glm::quat q = app.world().get<eng::Rotation>(person)->value;
        return std::acos(std::clamp((q * glm::vec3(0, 1, 0)).y, -1.0f, 1.0f));
    };
    EXPECT_LT(push(), 0.01f);
    app.world().insert(person, eng::LockedAxes::all_unlocked());
    EXPECT_GT(push(), 1.4f);

    // Disabled bodies leave the world; layers filter rays.
    const Entity post = app.world().spawn(Collider::cuboid(1, 4, 1), RigidBody::Static, Transform::from_xyz(10, 2, 0),
                                          eng::CollisionLayers{4, 0xFFFFFFFFu});
    app.frames(1);
    const glm::vec3 from(10, 2, -5);
    EXPECT_TRUE(app.physics().raycast(from, {0, 0, 1}, 10));
    EXPECT_FALSE(app.physics().raycast(from, {0, 0, 1}, 10, {~4u, {}}));
    app.world().insert(post, eng::RigidBodyDisabled{});
    app.frames(1);
    EXPECT_FALSE(app.physics().raycast(from, {0, 0, 1}, 10));
    app.world().remove<eng::RigidBodyDisabled>(post);
    app.frames(1);
    EXPECT_TRUE(app.physics().raycast(from, {0, 0, 1}, 10));
    app.world().remove<Collider>(post);
    app.frames(1);
    EXPECT_FALSE(app.physics().raycast(from, {0, 0, 1}, 10));
}

TEST(PhysicsApp, AStaticBodySetMovingKeepsTheVelocitiesItWasGiven) {
    PhysicsApp app;
    app.insert_resource(eng::Gravity{glm::vec3(0.0f)});
    const Entity post = app.world().spawn(Collider::cuboid(1, 4, 1), RigidBody::Static, Transform::from_xyz(0, 2, 0));
    const Entity other = app.world().spawn(Collider::cuboid(1, 1, 1), RigidBody::Static, Transform::from_xyz(9, 2, 0));
    app.frames(2);
    app.world().insert(post, RigidBody::Dynamic, eng::LinearVelocity{{3, 0, 0}}, eng::AngularVelocity{{0, 0, -2}});
    app.world().insert(other, RigidBody::Dynamic);
    app.frames(4);
    EXPECT_NEAR(app.world().get<eng::LinearVelocity>(post)->value.x, 3.0f, 1e-3f);
    EXPECT_NEAR(app.world().get<eng::AngularVelocity>(post)->value.z, -2.0f, 1e-3f);
    EXPECT_GT(app.world().get<eng::Position>(post)->value.x, 0.1f) << "it moves off as it was sent";
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(other)->value, glm::vec3(0.0f)) << "one given none starts still";
}

// A kinematic body goes on as it was sent for as long as the game runs: its velocity is game
// code's, not worked out again from each substep's move (which ran a spin down to rest).
TEST(PhysicsApp, KinematicBodiesKeepTheirVelocitiesForMinutes) {
    PhysicsApp app;
    const glm::quat tilt = glm::angleAxis(-1.9f, glm::vec3(0, 1, 0));
    const glm::vec3 axis = tilt * glm::vec3(0, 0, 1);
    const float spin = 1.3f;
    const Entity sails = app.world().spawn(Collider::cuboid(2.1f, 0.2f, 0.06f), RigidBody::Kinematic,
                                           Transform{{0, 3, 0}, tilt, glm::vec3(1)}, eng::AngularVelocity{axis * spin});
    const Entity ferry = app.world().spawn(Collider::cuboid(4, 1, 2), RigidBody::Kinematic, Transform::from_xyz(0, 0, 9),
                                           eng::LinearVelocity{{0.25f, 0, 0}});
    const int seconds = 90;
    app.frames(64 * seconds);
    EXPECT_NEAR(glm::length(app.world().get<eng::AngularVelocity>(sails)->value), spin, 1e-4f);
    EXPECT_NEAR(app.world().get<eng::LinearVelocity>(ferry)->value.x, 0.25f, 1e-5f);
    EXPECT_NEAR(app.world().get<eng::Position>(ferry)->value.x, 0.25f * seconds, 0.05f);
    // Where the blade stands: the turn about the axis, against the clock's, within a few degrees.
    const glm::quat now = app.world().get<eng::Rotation>(sails)->value;
    const glm::vec3 blade = glm::conjugate(tilt) * (now * glm::vec3(1, 0, 0));
    const float expected = std::remainder(spin * float(seconds), 2.0f * 3.14159265f);
    EXPECT_NEAR(std::remainder(std::atan2(blade.y, blade.x) - expected, 2.0f * 3.14159265f), 0.0f, 0.05f);
    EXPECT_NEAR(blade.z, 0.0f, 1e-3f) << "it turns about its own axis only";
}

TEST(PhysicsApp, NonFinitePositionIsRefusedWithAWarningNamingTheEntity) {
    eng::LogCapture cap;
    PhysicsApp app;
    const Entity box = app.box({1, 20, 0});
    app.frames(2);
    const glm::vec3 before = app.world().get<eng::Position>(box)->value;
    app.world().get_mut<eng::Position>(box)->value.x = std::numeric_limits<float>::quiet_NaN();
    app.world().get_mut<eng::LinearVelocity>(box)->value.z = std::numeric_limits<float>::infinity();
    app.frames(1);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, fmt::format("entity {} was given a non-finite position", box)));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, fmt::format("entity {} was given a non-finite linear velocity", box)));
    const glm::vec3 after = app.world().get<eng::Position>(box)->value;
    EXPECT_EQ(after.x, before.x);
    EXPECT_LT(after.y, before.y);  // still falling from its last good state
    EXPECT_TRUE(std::isfinite(app.world().get<eng::LinearVelocity>(box)->value.z));

    // A collider that cannot be built makes no body and says so once; a good one makes the body.
    const Entity bad = app.world().spawn(Collider::sphere(-1), RigidBody::Dynamic, Transform{});
    app.frames(8);
    const std::string refused = fmt::format("entity {} has a collider", bad);
    int said = 0;
    for (const auto& r : cap.records()) said += r.text.find(refused) != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_FALSE(app.world().has<eng::Position>(bad));
    app.world().insert(bad, Collider::sphere(1));
    app.frames(2);
    EXPECT_TRUE(app.world().has<eng::Position>(bad));
    // Given a bad collider later, the body keeps its old one, again with one warning.
    cap.clear();
    app.world().insert(bad, Collider::cuboid(1, std::numeric_limits<float>::infinity(), 1));
    app.frames(8);
    EXPECT_EQ(cap.records().size(), 1u);
    EXPECT_NEAR(app.world().get<eng::MassProperties>(bad)->mass, 4.18879f, 1e-3f);
}

TEST(PhysicsApp, DistanceJointEntityHoldsTwoBodiesApart) {
    PhysicsApp app;
    const Entity anchor = app.world().spawn(Collider::sphere(0.1f), RigidBody::Static, Transform::from_xyz(0, 10, 0));
    const Entity bob = app.world().spawn(Collider::sphere(0.2f), RigidBody::Dynamic, Transform::from_xyz(3, 10, 0));
    const Entity rope = app.world().spawn(eng::DistanceJoint{.first = anchor, .second = bob, .rest_length = 3.0f, .min_length = {}, .max_length = {}});
    for (int i = 0; i < 128; ++i) {
        app.update();
        const glm::vec3 p = app.world().get<eng::Position>(bob)->value;
        ASSERT_NEAR(glm::length(p - glm::vec3(0, 10, 0)), 3.0f, 0.05f) << i;
    }
    app.world().despawn(rope);
    app.frames(64);
    EXPECT_GT(glm::length(app.world().get<eng::Position>(bob)->value - glm::vec3(0, 10, 0)), 3.5f);  // let go
}

}  // namespace

namespace {

TEST(PhysicsApp, ChildCollidersArePartsOfTheirParentsBody) {
    PhysicsApp app;
    const Entity floor = app.ground();
    const Entity cart = app.world().spawn(RigidBody::Dynamic, Transform::from_xyz(0, 3, 0));
    const Entity left = app.world().spawn(Collider::cuboid(1, 1, 1), Transform::from_xyz(-1.5f, 0, 0), eng::ChildOf{cart});
    const Entity right = app.world().spawn(Collider::cuboid(1, 1, 2), Transform::from_xyz(1.5f, 0, 0), eng::ChildOf{cart});
    app.frames(1);
    EXPECT_EQ(app.physics().body_count(), 2u);  // the floor and the cart
    EXPECT_NEAR(app.world().get<eng::MassProperties>(cart)->mass, 3.0f, 1e-4f);
    EXPECT_FALSE(app.world().has<eng::Position>(left));
    app.frames(128);
    EXPECT_NEAR(app.world().get<Transform>(cart)->translation.y, 0.5f, 0.05f);
    for (const auto& [x, part] : {std::pair{-1.5f, left}, std::pair{1.5f, right}}) {
        auto hit = app.physics().raycast({x, 10, 0.2f}, {0, -1, 0}, 20);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->entity, part);
        EXPECT_EQ(hit->body, cart);
    }
    app.world().despawn(left);
    app.frames(1);
    EXPECT_NEAR(app.world().get<eng::MassProperties>(cart)->mass, 2.0f, 1e-4f);
    auto ground_hit = app.physics().raycast({-1.5f, 10, 0.2f}, {0, -1, 0}, 20);
    ASSERT_TRUE(ground_hit);
    EXPECT_EQ(ground_hit->entity, floor);
}

// A tumbling body's global matrix gives back a scale that is 1 only to a few ulps; its collider
// must stay as it is (a rebuild takes it out of the broadphase and back, and weighs it again),
// while a real change of scale still reaches it.
TEST(PhysicsApp, TumblingKeepsTheColliderAndARealScaleChangeRebuildsIt) {
    PhysicsApp app;
    app.ground();
    const Entity crate = app.world().spawn(Collider::cuboid(1, 1, 1), RigidBody::Dynamic,
                                           Transform::from_xyz(0, 4, 0), eng::AngularVelocity{{3.1f, 7.3f, -5.2f}});
    int reweighed = 0;
    app.add_systems(eng::Update, eng::system("weighings", [&](eng::Query<Entity, eng::Changed<eng::MassProperties>> q) {
                        for (Entity e : q)
                            if (e == crate) ++reweighed;
                    }));
    app.frames(2);
    reweighed = 0;
    app.frames(96);
    EXPECT_EQ(reweighed, 0) << "a turning body is weighed again only when its shape changes";
    EXPECT_FALSE(app.world().has<eng::Sleeping>(crate)) << "still tumbling, so the test saw it turn";

    app.world().get_mut<Transform>(crate)->scale = glm::vec3(2.0f);
    app.frames(2);
    EXPECT_GE(reweighed, 1);
    EXPECT_NEAR(app.world().get<eng::MassProperties>(crate)->mass, 8.0f, 1e-3f);
}

TEST(PhysicsApp, ABodySkippingStaticPairsMeetsOnlyMovingBodiesAndSensors) {
    PhysicsApp app;
    app.ground();
    const auto ball = [&](glm::vec3 at) {
        return app.world().spawn(Collider::sphere(0.5f), RigidBody::Dynamic, Transform::from_translation(at),
                                 eng::SkipStaticPairs{});
    };
    const Entity through = ball({0, 3, 0});
    const Entity zone = app.world().spawn(Collider::cuboid(4, 1, 4), RigidBody::Static, eng::Sensor{},
                                          Transform::from_xyz(0, -3, 0));
    const Entity box = app.box({5, 0.5f, 0});
    const Entity on_box = ball({5, 4, 0});
    const Entity lands = ball({-5, 3, 0});
    bool sensed = false;
    app.add_systems(eng::Update, eng::system("watch", [&](eng::MessageReader<eng::CollisionStarted> r) {
                        for (const auto& c : r.read())
                            sensed = sensed || (c.first == through && c.second == zone) ||
                                     (c.first == zone && c.second == through);
                    }));
    app.frames(10);
    EXPECT_TRUE(app.physics().skips_static_pairs(app.physics().find(lands)));
    app.world().remove<eng::SkipStaticPairs>(lands);  // pairs are made again
    app.frames(64 * 2);
    EXPECT_FALSE(app.physics().skips_static_pairs(app.physics().find(lands)));
    EXPECT_LT(app.world().get<Transform>(through)->translation.y, -4.0f) << "the ground held it";
    EXPECT_TRUE(sensed) << "a static sensor still reports it";
    EXPECT_NEAR(app.world().get<Transform>(on_box)->translation.y, 1.5f, 0.05f) << "a moving body still holds it";
    EXPECT_NEAR(app.world().get<Transform>(box)->translation.y, 0.5f, 0.05f);
    EXPECT_NEAR(app.world().get<Transform>(lands)->translation.y, 0.5f, 0.05f);
}

}  // namespace
