// Traffic-cone hats: which hits catch a cone, the catch itself on a fixture, cones thrown off
// in a crash or a roll, and what people say about the hat.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

#include "chatter/say.h"
#include "conehat/conehat.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;

// The car that catches and a prop of a loose cone to catch, with the feedback kept.
struct Roadworks : test::HeadlessApp {
    Entity car;

    explicit Roadworks(bool physics = false) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<player::PlayerState>();
        init_resource<economy::Stats>();
        add_message<juice::Stamp>().add_message<npc::Say>().add_message<vehicles::VehicleImpact>();
        add_plugins(eng::TransformPlugin{}, conehat::ConeHatPlugin{});
        if (physics) add_plugins(eng::PhysicsPlugin{});
        collect<juice::Stamp>().collect<common::Notify>().collect<common::PlaySfx>().collect<npc::Say>();
        vehicles::Vehicle v;
        v.kind = vehicles::VehicleKind::PickupTruck;
        v.half_extents = vehicles::vehicle_spec(v.kind).half_extents;
        car = world().spawn(std::move(v), eng::Transform::from_xyz(0.0f, 1.0f, 0.0f), eng::LinearVelocity{{5.0f, 0.0f, 0.0f}},
                            eng::RigidBody::Dynamic, eng::Collider::cuboid(2.0f, 1.0f, 4.0f), eng::Mass{1200.0f});
        world().resource_mut<player::PlayerState>()->vehicle = car;
    }
    Entity loose_cone(glm::vec3 at) {
        return world().spawn(eng::Transform::from_translation(at), eng::RigidBody::Dynamic,
                             eng::Collider::compound({eng::ColliderPart{{0.0f, 0.35f, 0.0f}, glm::quat(1, 0, 0, 0),
                                                                        eng::Collider::cone(0.22f, 0.7f)}}),
                             eng::Mass{4.0f}, common::Grabbable{"traffic cone"}, eng::LinearVelocity{},
                             eng::AngularVelocity{}, common::Lifetime{300.0f});
    }
    // Catches `cone` as the next of the stack, as the catching system will.
    void catch_it(Entity cone) {
        std::size_t worn = 0;
        for (const conehat::ConeHat& hat : world().query<const conehat::ConeHat&>()) worn += hat.car == car;
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        eng::MessageWriter<juice::Stamp> stamps(world().resource_mut<eng::Messages<juice::Stamp>>());
        eng::MessageWriter<common::Notify> notices(world().resource_mut<eng::Messages<common::Notify>>());
        eng::MessageWriter<common::PlaySfx> sounds(world().resource_mut<eng::Messages<common::PlaySfx>>());
        conehat::catch_cone(commands, cone, car, *world().get<vehicles::Vehicle>(car), worn,
                            *world().resource_mut<economy::Stats>(), stamps, notices, sounds);
        queue.apply(world());
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
};

}  // namespace

TEST(ConeHat, OnlyAHardHitOfThePlayersCarOnACone) {
    const Entity car{1, 1}, other{2, 1};
    const conehat::CatchHit good{car, car, false, 7.0f, true, 0, false};
    EXPECT_TRUE(conehat::catch_rule(good));
    struct Case {
        const char* what;
        conehat::CatchHit hit;
        bool catches;
    };
    auto with = [&](auto change) {
        conehat::CatchHit h = good;
        change(h);
        return h;
    };
    for (const Case& c : {
             Case{"on foot", with([](auto& h) { h.driven.reset(); }), false},
             Case{"another car's hit", with([&](auto& h) { h.hitter = other; }), false},
             Case{"a hit by nobody", with([](auto& h) { h.hitter.reset(); }), false},
             Case{"one catch a frame", with([](auto& h) { h.caught_this_frame = true; }), false},
             Case{"too soft", with([](auto& h) { h.strength = 6.99f; }), false},
             Case{"not a cone", with([](auto& h) { h.on_a_cone = false; }), false},
             Case{"seven worn: room for the eighth", with([](auto& h) { h.worn = 7; }), true},
             Case{"eight worn: full", with([](auto& h) { h.worn = 8; }), false},
             Case{"bareheaded", with([](auto& h) { h.bareheaded = true; }), false},
         })
        EXPECT_EQ(conehat::catch_rule(c.hit), c.catches) << c.what;
}

TEST(ConeHat, OneRollInFourCatchesAndEachRollIsNew) {
    std::uint64_t rolls = 0;
    int caught = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) caught += conehat::roll_catches(rolls, Entity{7, 1});
    EXPECT_EQ(rolls, std::uint64_t(n));
    EXPECT_NEAR(caught / double(n), 0.25, 0.03);
}

TEST(ConeHat, CaughtConesStackOnTheRoofWithTheirFanfare) {
    Roadworks app;
    app.update();
    std::vector<Entity> cones;
    for (int i = 0; i < 8; ++i) {
        cones.push_back(app.loose_cone({3.0f, 0.0f, 0.0f}));
        app.catch_it(cones.back());
    }
    app.update();
    for (std::size_t n = 0; n < cones.size(); ++n) {
        const Entity cone = cones[n];
        EXPECT_EQ(app.world().get<eng::ChildOf>(cone)->parent, app.car);
        EXPECT_EQ(app.world().get<conehat::ConeHat>(cone)->slot, n);
        for (const bool gone : {app.world().has<eng::RigidBody>(cone), app.world().has<eng::Collider>(cone),
                                app.world().has<eng::Mass>(cone), app.world().has<common::Grabbable>(cone),
                                app.world().has<eng::LinearVelocity>(cone), app.world().has<common::Lifetime>(cone)})
            EXPECT_FALSE(gone) << "cone " << n;
        const eng::Transform& at = *app.world().get<eng::Transform>(cone);
        const eng::Transform expect = conehat::seat(vehicles::VehicleKind::PickupTruck, app.world().get<vehicles::Vehicle>(app.car)->half_extents, n);
        EXPECT_EQ(at.translation, expect.translation);
        // Each cone up the stack twists a further 0.4 rad about the car's vertical.
        const glm::vec3 ahead = glm::angleAxis(-0.08f, glm::vec3(0, 0, 1)) * (at.rotation * glm::vec3(1, 0, 0));
        const float a = 0.6f + 0.4f * float(n);
        EXPECT_NEAR(glm::distance(ahead, glm::vec3(std::cos(a), 0.0f, -std::sin(a))), 0.0f, 1e-4f) << "cone " << n;
    }
    EXPECT_NEAR(app.world().get<eng::Transform>(cones[1])->translation.y - app.world().get<eng::Transform>(cones[0])->translation.y,
                0.12f, 1e-5f);
    const auto& stamps = app.collected<juice::Stamp>();
    ASSERT_EQ(stamps.size(), 8u);
    EXPECT_EQ(stamps[0].text, "CONE HAT!");
    EXPECT_EQ(stamps[1].text, "CONE STACK x2!");
    EXPECT_EQ(stamps[7].text, "CONE STACK x8!");
    EXPECT_EQ(stamps[7].color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].kind, 2);
    const auto& sounds = app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 8u);
    EXPECT_NEAR(sounds[0].pitch, 1.3f, 1e-6f);
    EXPECT_NEAR(sounds[7].pitch, 2.0f, 1e-5f) << "faster for a taller stack";
    EXPECT_EQ(app.stats().conehats, 8u);
    EXPECT_EQ(app.stats().conestack, 8u);
}

TEST(ConeHat, AWornConeLeavesTheCarsMassAlone) {
    Roadworks app(true);
    app.world().spawn(eng::Collider::cuboid(60.0f, 2.0f, 60.0f), eng::RigidBody::Static, eng::Transform::from_xyz(0, -1, 0));
    const Entity cone = app.loose_cone({4.0f, 0.1f, 0.0f});
    app.frames(2);
    const float mass = app.world().get<eng::MassProperties>(app.car)->mass;
    app.catch_it(cone);
    app.frames(2);
    EXPECT_NEAR(app.world().get<eng::MassProperties>(app.car)->mass, mass, 1e-3f);
}

TEST(ConeHat, ACrashOrARollThrowsTheStackOffAndTheCarStaysBareheaded) {
    for (const bool roll : {false, true}) {
        Roadworks app;
        app.update();
        std::vector<Entity> cones;
        for (int i = 0; i < 3; ++i) {
            cones.push_back(app.loose_cone({0.0f, 0.0f, 0.0f}));
            app.catch_it(cones.back());
        }
        app.update();
        // A bump of 6 keeps them on.
        app.world().write_message(vehicles::VehicleImpact{app.car, {}, {}, 6.0f});
        app.update();
        EXPECT_TRUE(app.world().has<conehat::ConeHat>(cones[0]));
        if (roll)
            app.world().get_mut<eng::Transform>(app.car)->rotation = glm::angleAxis(1.4f, glm::vec3(0, 0, 1));
        else
            app.world().write_message(vehicles::VehicleImpact{app.car, {}, {}, 6.5f});
        app.frames(roll ? 2 : 1);
        for (std::size_t s = 0; s < cones.size(); ++s) {
            const Entity cone = cones[s];
            EXPECT_FALSE(app.world().has<conehat::ConeHat>(cone));
            EXPECT_FALSE(app.world().has<eng::ChildOf>(cone));
            EXPECT_TRUE(app.world().has<eng::Collider>(cone));
            EXPECT_EQ(app.world().get<eng::Mass>(cone)->value, 4.0f);
            const glm::vec3 expect = glm::vec3(5.0f, 0.0f, 0.0f) + glm::vec3(0.6f * float(s), 4.0f + 0.5f * float(s), 0.0f);
            EXPECT_NEAR(glm::distance(app.world().get<eng::LinearVelocity>(cone)->value, expect), 0.0f, 1e-5f);
            EXPECT_EQ(app.world().get<eng::AngularVelocity>(cone)->value, glm::vec3(3.0f, 1.0f, -2.0f));
        }
        ASSERT_NE(app.world().get<conehat::Bareheaded>(app.car), nullptr);
        EXPECT_EQ(app.world().get<conehat::Bareheaded>(app.car)->seconds_left, 2.0f);
    }
}

TEST(ConeHat, TheBareHeadLastsTwoSecondsOfGameTime) {
    Roadworks app;
    app.update();
    app.catch_it(app.loose_cone({}));
    app.update();
    app.world().write_message(vehicles::VehicleImpact{app.car, {}, {}, 7.0f});
    app.update();
    ASSERT_NE(app.world().get<conehat::Bareheaded>(app.car), nullptr);
    app.frames(120);  // 1.92 s
    const conehat::Bareheaded* bare = app.world().get<conehat::Bareheaded>(app.car);
    ASSERT_NE(bare, nullptr) << "still bareheaded short of two seconds";
    EXPECT_NEAR(bare->seconds_left, 0.08f, 1e-3f);
    const auto catches = [&] {
        conehat::CatchHit hit{app.car, app.car, false, 7.0f, true, 0, app.world().has<conehat::Bareheaded>(app.car)};
        return conehat::catch_rule(hit);
    };
    EXPECT_FALSE(catches());
    app.frames(6);  // 2.016 s
    EXPECT_FALSE(app.world().has<conehat::Bareheaded>(app.car));
    EXPECT_TRUE(catches()) << "a cone may land again";
}

TEST(ConeHat, SlowCarsHearCompliments) {
    Roadworks app;
    worldgen::IslandLayout layout;
    worldgen::Town dutch;
    dutch.centre = {200.0f, 0.0f};
    dutch.radius = 60.0f;
    dutch.culture = 3;
    layout.towns.push_back(dutch);
    app.insert_resource(std::move(layout));
    const Entity near = app.world().spawn(npc::Pedestrian{}, eng::Transform::from_xyz(0.0f, 1.0f, 5.0f));
    app.world().spawn(npc::Pedestrian{}, eng::Transform::from_xyz(0.0f, 1.0f, 7.0f));
    app.update();
    app.frames(2);
    EXPECT_TRUE(app.collected<npc::Say>().empty()) << "no cones, nothing to say";
    app.catch_it(app.loose_cone({}));
    app.world().get_mut<eng::LinearVelocity>(app.car)->value = {14.5f, 0.0f, 0.0f};
    app.frames(2);
    EXPECT_TRUE(app.collected<npc::Say>().empty()) << "too fast to admire";
    app.world().get_mut<eng::LinearVelocity>(app.car)->value = {14.0f, 0.0f, 0.0f};
    app.frames(2);
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].speaker, near);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, conehat::compliment(1, 0, 1));
    EXPECT_EQ(app.collected<npc::Say>()[0].height, 2.2f);
    app.frames(430);  // 6.9 s
    EXPECT_EQ(app.collected<npc::Say>().size(), 1u) << "7 s between remarks";
    app.frames(10);
    EXPECT_EQ(app.collected<npc::Say>().size(), 2u);

    struct Case {
        std::size_t cones;
        std::uint8_t culture;
        std::uint64_t line;
        const char* said;
    };
    for (const Case& c : {Case{1, 0, 1, "Is that... a cone?"}, Case{2, 0, 6, "Nice hat!"}, Case{1, 3, 1, "Is dat een pion?"},
                          Case{2, 4, 2, "Dushi sombré!"}, Case{3, 4, 0, "How many cones IS that?"},
                          Case{8, 3, 2, "Somebody stop them. Or don't."}})
        EXPECT_EQ(conehat::compliment(c.cones, c.culture, c.line), c.said) << c.cones << " " << int(c.culture);

    // Driven into the town's fringe (radius + 40 m), the people speak its language.
    app.world().get_mut<eng::Transform>(app.car)->translation = {101.0f, 1.0f, 0.0f};
    app.world().get_mut<eng::Transform>(near)->translation = {101.0f, 1.0f, 4.0f};
    app.frames(440);
    ASSERT_EQ(app.collected<npc::Say>().size(), 3u);
    EXPECT_EQ(app.collected<npc::Say>()[2].text, conehat::compliment(1, 3, 3));
}

TEST(ConeHat, HitsOfThePlayersCarCatchConesUpToAStackOfEight) {
    Roadworks app;
    app.update();
    std::vector<Entity> cones;
    for (int i = 0; i < 60; ++i) {
        const Entity cone = app.loose_cone({3.0f, 0.0f, 0.0f});
        app.world().insert(cone, props::StreetProp{2}, props::StreetBody{eng::Collider::cone(0.22f, 0.7f)});
        cones.push_back(cone);
        // A second cone in the same frame is never caught with the first.
        for (const Entity e : {cone, cone})
            app.world().resource_mut<eng::Messages<common::Hit>>()->write(
                common::Hit{e, app.car, {3.0f, 0.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, 9.0f});
        app.update();
        std::size_t worn = 0;
        for (const conehat::ConeHat& hat : app.world().query<const conehat::ConeHat&>()) worn += hat.car == app.car;
        ASSERT_LE(worn, static_cast<std::size_t>(i + 1));
    }
    std::size_t worn = 0;
    for (const Entity cone : cones) {
        if (!app.world().has<conehat::ConeHat>(cone)) continue;
        ++worn;
        EXPECT_EQ(app.world().get<eng::ChildOf>(cone)->parent, app.car);
        EXPECT_FALSE(app.world().has<props::StreetBody>(cone)) << "no body comes back for a worn cone";
    }
    EXPECT_EQ(worn, conehat::kStackHeight) << "sixty hits fill the roof and no more";
    EXPECT_EQ(app.stats().conehats, conehat::kStackHeight);
}
