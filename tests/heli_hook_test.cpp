// The helicopter's hook: what is in reach, how long the rope is, what is too heavy, and when G
// does nothing.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "heli/heli.h"
#include "meshgen/arc.h"
#include "support/app.h"

namespace {

using vehicles::VehicleKind;

struct HookWorld : test::HeadlessApp {
    eng::Entity heli;

    HookWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<economy::Stats>();
        init_resource<common::UiFocus>();
        init_resource<eng::Assets<eng::Mesh>>();
        add_systems(eng::Update, eng::systems<heli::work_hook>());
        collect<common::Notify>();
        heli = vehicle(VehicleKind::Helicopter, {0.0f, 20.0f, 0.0f}, 1500.0f);
        player::PlayerState state;
        state.vehicle = heli;
        insert_resource(state);
    }
    static eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }
    eng::Entity vehicle(VehicleKind kind, glm::vec3 p, float mass) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.handling.mass = mass;
        return world().spawn(v, at(p));
    }
    // A car `below` m under the hook, which hangs 1.3 m under the helicopter.
    eng::Entity car_below(float below, float mass = 1200.0f) {
        return vehicle(VehicleKind::Hatchback, {0.0f, 20.0f - 1.3f - below, 0.0f}, mass);
    }
    void press_g() {
        keys().press(eng::KeyCode::KeyG);
        frames(1);
        keys().release(eng::KeyCode::KeyG);
        keys().clear();
    }
    std::string last_notice() { return collected<common::Notify>().empty() ? "" : collected<common::Notify>().back().text; }
    const eng::DistanceJoint* rope() {
        const eng::DistanceJoint* found = nullptr;
        for (const eng::DistanceJoint& j : world().query<const eng::DistanceJoint&>()) found = &j;
        return found;
    }
    float payload() { return world().get<vehicles::Vehicle>(heli)->payload_mass; }
};

TEST(HeliHook, TheRopeTakesTheDistanceWithin3To9Metres) {
    struct Case { float below; const char* notice; float rope; };
    for (const Case& c : {Case{10.7f, "NOTHING UNDER THE HOOK", 0.0f}, Case{4.7f, "HOOKED (1.2 T)", 4.7f},
                          Case{2.0f, "HOOKED (1.2 T)", 3.0f}, Case{9.5f, "HOOKED (1.2 T)", 9.0f}}) {
        HookWorld app;
        const eng::Entity car = app.car_below(c.below);
        app.press_g();
        EXPECT_EQ(app.last_notice(), c.notice) << c.below;
        const eng::DistanceJoint* rope = app.rope();
        if (c.rope == 0.0f) {
            EXPECT_EQ(rope, nullptr);
            continue;
        }
        ASSERT_NE(rope, nullptr) << c.below;
        EXPECT_EQ(rope->second, car);
        EXPECT_NEAR(rope->max_length.value(), c.rope, 1e-4f) << c.below;
        EXPECT_EQ(rope->min_length.value(), 0.0f);
        EXPECT_EQ(rope->compliance, 0.0f);
        EXPECT_FLOAT_EQ(app.payload(), 1200.0f);
        EXPECT_EQ(app.world().resource<economy::Stats>()->sling_lifts, 1u);
    }
}

TEST(HeliHook, TonnesReadShortWhenRefusedAndWithOneDecimalWhenHooked) {
    struct Case { float kg; const char* text; };
    for (const Case& c : {Case{7000.0f, "TOO HEAVY (7 TONNES)"}, Case{6500.0f, "TOO HEAVY (6.5 TONNES)"}})
        EXPECT_EQ(heli::too_heavy_text(c.kg), c.text);
    for (const Case& c : {Case{1200.0f, "HOOKED (1.2 T)"}, Case{5000.0f, "HOOKED (5.0 T)"}})
        EXPECT_EQ(heli::hooked_text(c.kg), c.text);
    for (float inverse : {0.0f, std::numeric_limits<float>::infinity(), NAN})
        EXPECT_EQ(heli::mass_from_inverse(inverse), 0.0f) << inverse;
    EXPECT_FLOAT_EQ(heli::mass_from_inverse(0.002f), 500.0f);
}

TEST(HeliHook, OverSixTonnesIsRefusedAndNothingChanges) {
    HookWorld app;
    app.car_below(5.0f, 6500.0f);
    app.press_g();
    EXPECT_EQ(app.last_notice(), "TOO HEAVY (6.5 TONNES)");
    EXPECT_EQ(app.rope(), nullptr);
    EXPECT_EQ(app.payload(), 0.0f);
}

TEST(HeliHook, ACowCountsTwiceAndGLetsItGo) {
    HookWorld app;
    app.world().spawn(props::Cow{}, eng::RigidBody::Dynamic, HookWorld::at({0.0f, 15.0f, 0.0f}));
    app.press_g();
    EXPECT_EQ(app.last_notice(), "COW ON A ROPE");
    const economy::Stats& stats = *app.world().resource<economy::Stats>();
    EXPECT_EQ(stats.sling_lifts, 1u);
    EXPECT_EQ(stats.sling_cows, 1u);
    EXPECT_FLOAT_EQ(app.payload(), 100.0f) << "no computed mass: 100 kg";
    app.frames(1);
    app.press_g();
    EXPECT_EQ(app.last_notice(), "LET GO");
    EXPECT_EQ(app.rope(), nullptr);
    EXPECT_EQ(app.payload(), 0.0f);
}

TEST(HeliHook, LeavingTheHelicopterDropsTheLoad) {
    HookWorld app;
    app.car_below(5.0f);
    app.press_g();
    ASSERT_NE(app.rope(), nullptr);
    app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    app.frames(1);
    EXPECT_EQ(app.rope(), nullptr);
    EXPECT_EQ(app.payload(), 0.0f);
    EXPECT_EQ(app.world().query<const heli::HookRope&>().count(), 0u) << "a rope is left";
}

TEST(HeliHook, GDoesNothingOnFootInACarOrInAMenu) {
    enum class Where { OnFoot, InACar, InAMenu };
    for (Where where : {Where::OnFoot, Where::InACar, Where::InAMenu}) {
        HookWorld app;
        app.car_below(5.0f);
        player::PlayerState& p = *app.world().resource_mut<player::PlayerState>();
        if (where == Where::OnFoot) {
            p.vehicle.reset();
            p.body = app.world().spawn(HookWorld::at({0.0f, 20.0f, 0.0f}));
        } else if (where == Where::InACar) {
            app.world().get_mut<vehicles::Vehicle>(app.heli)->kind = VehicleKind::Hatchback;
        } else {
            app.world().resource_mut<common::UiFocus>()->ui_open = true;
        }
        app.press_g();
        EXPECT_TRUE(app.collected<common::Notify>().empty()) << int(where);
        EXPECT_EQ(app.rope(), nullptr) << int(where);
    }
}

TEST(HeliHook, TheRopeTurnsUpOntoItsDirection) {
    struct Case { glm::vec3 d; };
    for (const Case& c : {Case{{0, 1, 0}}, Case{{0, -1, 0}}, Case{glm::normalize(glm::vec3(1, -2, 0.5f))},
                          Case{{1, 0, 0}}}) {
        const glm::vec3 turned = meshgen::up_onto(c.d) * glm::vec3(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(glm::distance(turned, c.d), 0.0f, 1e-5f) << c.d.x << " " << c.d.y << " " << c.d.z;
    }
}

}  // namespace
