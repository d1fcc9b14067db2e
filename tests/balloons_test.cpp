// Balloons: what a placed balloon ties to, where it floats, what it lifts, when it pops, and
// what people say of a cow going by overhead.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <optional>
#include <string>
#include <vector>

#include "balloons/systems.h"
#include "support/app.h"

namespace {

using balloons::Balloon;

struct BalloonWorld : test::HeadlessApp {
    eng::Entity body;

    explicit BalloonWorld(bool physics = false) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<common::UiFocus>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        if (physics) add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        add_plugins(balloons::BalloonsPlugin{});
        collect<common::Notify>();
        collect<feedback::Stamp>();
        collect<npc::Say>();
        body = world().spawn(eng::Transform::from_xyz(0, 0, 0), at({0, 0, 0}), eng::RigidBody::Dynamic,
                             eng::LinearVelocity{});
        player::PlayerState state;
        state.body = body;
        insert_resource(state);
    }
    static eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }
    void place(glm::vec3 p, int n = 1) {
        for (int i = 0; i < n; ++i) world().write_message(items::PlaceItem{p, 0.0f, balloons::kBalloonItem});
        frames(1);
    }
    std::vector<const Balloon*> all() {
        std::vector<const Balloon*> out;
        for (const Balloon& b : world().query<const Balloon&>()) out.push_back(&b);
        return out;
    }
    std::size_t count() { return world().query<const Balloon&>().count(); }
    std::size_t notices() { return collected<common::Notify>().size(); }
};

TEST(BalloonRules, YellowFirstThenRoundThePalette) {
    struct Case { std::uint32_t tied; std::size_t colour; };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{5, 5}, Case{6, 0}, Case{7, 1}})
        EXPECT_EQ(balloons::colour_of(c.tied), c.colour) << c.tied;
}

TEST(BalloonRules, TheFirstSitsStraightUpTheNextStandAsideAndHigher) {
    struct Case { std::uint32_t n; float aside, up; };
    for (const Case& c : {Case{0, 0.0f, 3.0f}, Case{1, 0.55f, 3.35f}, Case{2, 0.55f, 3.7f}, Case{3, 0.55f, 3.0f}}) {
        const glm::vec3 o = balloons::balloon_offset(c.n);
        EXPECT_NEAR(glm::length(glm::vec2(o.x, o.z)), c.aside, 1e-5f) << c.n;
        EXPECT_FLOAT_EQ(o.y, c.up) << c.n;
    }
    EXPECT_NEAR(balloons::balloon_offset(1).x, 0.55f * std::cos(2.4f), 1e-6f);
}

TEST(BalloonRules, InflatesWithAnOvershootAndIsFullAtAThirdOfASecond) {
    EXPECT_NEAR(balloons::inflate_scale(0.0f), 0.0f, 1e-5f);
    EXPECT_GT(balloons::inflate_scale(0.25f), 1.0f);
    for (float age : {1.0f / 3.0f, 0.5f, 30.0f}) EXPECT_FLOAT_EQ(balloons::inflate_scale(age), 1.0f) << age;
}

TEST(BalloonRules, ThreeBeatGravityOneDoesNotAndTheClimbStopsAt3_5) {
    const float g = 9.81f, dt = 0.1f;
    EXPECT_LT(balloons::lift_step(1, 1.0f, 0.0f, dt), g * dt) << "one only slows a fall";
    EXPECT_GT(balloons::lift_step(3, 1.0f, 0.0f, dt), g * dt);
    EXPECT_EQ(balloons::lift_step(6, 1.0f, 3.5f, dt), 0.0f);
    EXPECT_GT(balloons::lift_step(6, 1.0f, 3.49f, dt), 0.0f);
    EXPECT_FLOAT_EQ(balloons::lift_step(3, 0.5f, 0.0f, dt), 0.5f * balloons::lift_step(3, 1.0f, 0.0f, dt));
}

TEST(BalloonTie, ADynamicBodyIsTiedSilentlyAtTheClickedPoint) {
    BalloonWorld app(true);
    const eng::Entity car = app.world().spawn(eng::Collider::cuboid(2, 1, 4), eng::RigidBody::Dynamic,
                                              eng::Transform::from_xyz(10, 5, 0), eng::GravityScale{0.0f});
    app.frames(2);
    app.place({10.5f, 5.2f, 0.0f});
    ASSERT_EQ(app.count(), 1u);
    EXPECT_EQ(app.all()[0]->anchor, car);
    EXPECT_NEAR(glm::distance(app.all()[0]->attach, glm::vec3(0.5f, 0.2f, 0.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(app.notices(), 0u);
}

TEST(BalloonTie, OnBareGroundItGoesOnThePlayerOnFootAndNowhereWhileDriving) {
    BalloonWorld app;
    app.place({50, 0, 0});
    ASSERT_EQ(app.count(), 1u);
    EXPECT_EQ(app.all()[0]->anchor, app.body);
    EXPECT_EQ(app.all()[0]->attach, glm::vec3(0.35f, 0.3f, 0.0f));
    ASSERT_EQ(app.notices(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text, "YOU TIED A BALLOON TO YOURSELF. BOLD. (CLICK TO POP ONE.)");
    app.place({50, 0, 0});
    EXPECT_EQ(app.notices(), 2u) << "every time";

    BalloonWorld driving;
    driving.world().resource_mut<player::PlayerState>()->vehicle = driving.world().spawn(BalloonWorld::at({0, 0, 0}));
    driving.place({50, 0, 0});
    EXPECT_EQ(driving.count(), 0u);
    EXPECT_EQ(driving.notices(), 0u);
}

TEST(BalloonTie, TheThirdOnOneThingStampsAndThe31stReplacesTheOldest) {
    BalloonWorld app;
    for (int i = 0; i < 4; ++i) app.place({0, 0, 0});
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "UP, UP AND AWAY!");

    app.place({0, 0, 0}, 26);
    ASSERT_EQ(app.count(), 30u);
    std::optional<eng::Entity> oldest;
    float age = -1.0f;
    for (auto [e, b] : app.world().query<eng::Entity, const Balloon&>())
        if (b.age > age) {
            oldest = e;
            age = b.age;
        }
    const eng::Entity string = app.world().get<Balloon>(*oldest)->string;
    app.place({0, 0, 0});
    EXPECT_EQ(app.count(), 30u);
    EXPECT_FALSE(app.world().alive(*oldest));
    EXPECT_FALSE(app.world().alive(string));
}

TEST(BalloonLife, PopsAt40SecondsAbove140MetresOrWhenItsAnchorGoes) {
    struct Case { const char* what; float age; glm::vec3 at; bool anchor_gone; bool popped; };
    for (const Case& c : {Case{"young", 10.0f, {0, 100, 0}, false, false}, Case{"old", 39.99f, {0, 3, 0}, false, true},
                          Case{"high", 1.0f, {0, 141, 0}, false, true}, Case{"anchor gone", 1.0f, {0, 3, 0}, true, true}}) {
        BalloonWorld app;
        const eng::Entity anchor = app.world().spawn(BalloonWorld::at({0, 0, 0}));
        const eng::Entity string = app.world().spawn(eng::Transform{});
        app.world().spawn(Balloon{anchor, string, glm::vec3(0.0f), glm::vec3(0, 3, 0), c.age, glm::vec3(0.0f)},
                          eng::Transform::from_translation(c.at));
        if (c.anchor_gone) app.world().despawn(anchor);
        app.frames(1);
        EXPECT_EQ(app.count() == 0, c.popped) << c.what;
        EXPECT_EQ(!app.world().alive(string), c.popped) << c.what << ": the string goes with it";
    }
}

TEST(BalloonLife, ASpringCarriesItToItsPlaceAndTheStringReachesTheKnot) {
    BalloonWorld app;
    const eng::Entity anchor = app.world().spawn(BalloonWorld::at({5, 2, 0}));
    const eng::Entity string = app.world().spawn(eng::Transform{});
    app.world().spawn(Balloon{anchor, string, glm::vec3(0.0f), glm::vec3(0, 3, 0), 0.0f, glm::vec3(0.0f)},
                      eng::Transform::from_xyz(5, 3, 0));
    app.frames(90);
    const auto [b, at] = *app.world().query<const Balloon&, const eng::Transform&>().begin();
    EXPECT_NEAR(at.translation.y, 5.0f, 0.2f);
    EXPECT_NEAR(at.scale.y, 1.0f, 1e-5f);
    const eng::Transform& cord = *app.world().get<eng::Transform>(string);
    EXPECT_EQ(cord.translation, glm::vec3(5, 2, 0));
    const glm::vec3 end = cord.translation + cord.rotation * glm::vec3(0.0f, cord.scale.y, 0.0f);
    const glm::vec3 knot = at.translation - glm::normalize(at.translation - cord.translation) * 0.55f;
    EXPECT_NEAR(glm::distance(end, knot), 0.0f, 1e-3f);
}

TEST(BalloonLife, AClickPopsThePlayersNewestNeverWhileDrivingOrInAMenu) {
    enum class When { OnFoot, Driving, InAMenu };
    for (When when : {When::OnFoot, When::Driving, When::InAMenu}) {
        BalloonWorld app;
        app.place({0, 0, 0});
        app.frames(10);
        app.place({0, 0, 0});
        if (when == When::Driving)
            app.world().resource_mut<player::PlayerState>()->vehicle = app.world().spawn(BalloonWorld::at({0, 0, 0}));
        if (when == When::InAMenu) app.world().resource_mut<common::UiFocus>()->ui_open = true;
        app.mouse().press(eng::MouseButton::Left);
        app.frames(1);
        app.mouse().clear();
        if (when != When::OnFoot) {
            EXPECT_EQ(app.count(), 2u) << int(when);
            continue;
        }
        ASSERT_EQ(app.count(), 1u);
        EXPECT_GT(app.all()[0]->age, 0.1f) << "the older one stays";
    }
}

TEST(BalloonLife, PeopleRemarkOnAHighCowAtMostEverySixSecondsStartingWithLineOne) {
    BalloonWorld app;
    const eng::Entity cow = app.world().spawn(props::Cow{}, BalloonWorld::at({0, 9, 0}));
    app.world().spawn(npc::Pedestrian{}, BalloonWorld::at({30, 0, 0}));
    const eng::Entity car = app.world().spawn(BalloonWorld::at({0, 20, 0}));
    for (const eng::Entity anchor : {car, cow})
        app.world().spawn(Balloon{anchor, app.world().spawn(eng::Transform{}), glm::vec3(0.0f), glm::vec3(0, 3, 0), 0.0f,
                                  glm::vec3(0.0f)},
                          eng::Transform::from_xyz(0, 12, 0));
    app.frames(64 * 6);
    const auto& said = app.collected<npc::Say>();
    ASSERT_EQ(said.size(), 2u) << "one at once, one six seconds on";
    EXPECT_EQ(said[0].text, "Nature is healing.");
    EXPECT_EQ(said[1].text, "I've seen weirder. Not today, though.");
}

}  // namespace
