#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "camera/camera.h"
#include "engine/input.h"
#include "pad/pad.h"
#include "support/app.h"

namespace {

using B = eng::GamepadButton;
using K = eng::KeyCode;
using Ax = eng::GamepadAxis;

eng::Gamepad pad_with(std::initializer_list<B> buttons, glm::vec2 left = {}, glm::vec2 right = {},
                      float lt = 0.0f, float rt = 0.0f) {
    eng::Gamepad g;
    for (B b : buttons) g.buttons.press(b);
    g.axes[std::size_t(Ax::LeftStickX)] = left.x;
    g.axes[std::size_t(Ax::LeftStickY)] = left.y;
    g.axes[std::size_t(Ax::RightStickX)] = right.x;
    g.axes[std::size_t(Ax::RightStickY)] = right.y;
    g.axes[std::size_t(Ax::LeftTrigger)] = lt;
    g.axes[std::size_t(Ax::RightTrigger)] = rt;
    return g;
}

std::vector<K> sorted(std::vector<K> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(PadMapping, ButtonsMapByFocusAndVehicle) {
    struct Case {
        eng::Gamepad pad;
        bool ui_open, in_vehicle;
        std::vector<K> keys;
        std::vector<eng::MouseButton> buttons;
        const char* what;
    };
    const Case cases[] = {
        {pad_with({B::Start, B::Select}), false, false, {K::Escape, K::KeyM}, {}, "always"},
        {pad_with({B::South, B::East, B::LeftBumper, B::DPadUp}), true, false,
         {K::Enter, K::Escape, K::KeyQ, K::ArrowUp}, {}, "menu"},
        {pad_with({}, {0.7f, 0.0f}), true, false, {K::ArrowRight}, {}, "menu stick"},
        {pad_with({B::DPadUp}, {0.0f, 0.7f}), true, false, {K::ArrowUp}, {}, "menu stick and d-pad together"},
        {pad_with({}, {0.7f, 0.0f}), false, false, {K::KeyD}, {}, "play stick"},
        {pad_with({}, {0.5f, 0.0f}), true, false, {}, {}, "menu stick below its threshold"},
        {pad_with({B::DPadUp, B::DPadLeft, B::DPadRight, B::DPadDown}), false, true,
         {K::KeyO, K::KeyL, K::KeyY, K::KeyG}, {}, "play d-pad"},
        {pad_with({B::South, B::North, B::West, B::East, B::LeftBumper, B::RightBumper, B::RightThumb}), false, false,
         {K::Space, K::KeyF, K::KeyE, K::KeyR, K::KeyZ, K::KeyX, K::KeyI}, {}, "on foot"},
        {pad_with({}, {0.0f, 0.0f}, {}, 0.5f, 0.5f), false, false, {},
         {eng::MouseButton::Left, eng::MouseButton::Right}, "on foot triggers"},
        {pad_with({B::RightTrigger}), false, false, {}, {eng::MouseButton::Left}, "trigger as a button"},
        {pad_with({}, {0.0f, 1.0f}), false, false, {K::KeyW, K::ShiftLeft}, {}, "full stick sprints"},
        {pad_with({B::LeftThumb}), false, false, {K::ShiftLeft}, {}, "stick press sprints"},
        {pad_with({B::South, B::RightBumper, B::North, B::East, B::LeftThumb, B::LeftBumper, B::RightThumb, B::West}),
         false, true, {K::ShiftLeft, K::Space, K::KeyF, K::KeyR, K::KeyH, K::KeyQ, K::KeyE, K::KeyI}, {}, "vehicle"},
        {pad_with({}, {0.0f, 0.5f}, {}, 0.5f, 0.5f), false, true, {K::KeyW, K::KeyS}, {}, "vehicle triggers"},
    };
    for (const Case& c : cases) {
        const pad::PadWants w = pad::map_gamepad(&c.pad, c.ui_open, c.in_vehicle);
        EXPECT_EQ(sorted(w.keys), sorted(c.keys)) << c.what;
        EXPECT_EQ(w.buttons, c.buttons) << c.what;
    }
}

TEST(PadMapping, LookDeadZoneIsPerAxis) {
    const eng::Gamepad a = pad_with({}, {}, {0.1f, 0.9f});
    const pad::PadLook la = pad::map_gamepad(&a, false, false).look;
    EXPECT_EQ(la.x, 0.0f);
    EXPECT_FLOAT_EQ(la.y, 0.9f);
    const eng::Gamepad b = pad_with({}, {}, {0.15f, 0.15f});
    const pad::PadLook lb = pad::map_gamepad(&b, false, false).look;
    EXPECT_EQ(lb.x, 0.0f);
    EXPECT_EQ(lb.y, 0.0f);
    EXPECT_TRUE(pad::map_gamepad(nullptr, false, false).keys.empty());
}

struct PadApp : test::HeadlessApp {
    PadApp() {
        with_key_and_mouse_state();
        insert_resource(common::UiFocus{});
        add_plugins(pad::PadPlugin{});
    }
    // The input systems clear the edges at the start of each frame.
    void frame() {
        keys().clear();
        update();
    }
};

TEST(PadBridge, HeldButtonPressesAndReleasesOnce) {
    PadApp app;
    const eng::Entity g = app.world().spawn(pad_with({B::South}, {}, {0.0f, 0.5f}));
    app.frame();
    EXPECT_TRUE(app.keys().just_pressed(K::Space));
    EXPECT_FLOAT_EQ(app.world().resource<pad::PadLook>()->y, 0.5f);
    for (int i = 0; i < 2; ++i) {
        app.frame();
        EXPECT_TRUE(app.keys().pressed(K::Space));
        EXPECT_FALSE(app.keys().just_pressed(K::Space));
    }
    app.world().get_mut<eng::Gamepad>(g)->buttons.release(B::South);
    app.frame();
    EXPECT_TRUE(app.keys().just_released(K::Space));
    EXPECT_FALSE(app.keys().pressed(K::Space));

    // Unplugged with keys held: all let go, and the look vector rests.
    app.world().get_mut<eng::Gamepad>(g)->buttons.press(B::North);
    app.frame();
    EXPECT_TRUE(app.keys().pressed(K::KeyF));
    app.world().despawn(g);
    app.frame();
    EXPECT_TRUE(app.keys().just_released(K::KeyF));
    EXPECT_EQ(app.world().resource<pad::PadLook>()->y, 0.0f);
}

TEST(PadBridge, OpeningAMenuSwapsTheMappingInOneFrame) {
    PadApp app;
    app.world().spawn(pad_with({B::South}));
    app.frame();
    EXPECT_TRUE(app.keys().pressed(K::Space));
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.frame();
    EXPECT_TRUE(app.keys().just_released(K::Space));
    EXPECT_TRUE(app.keys().just_pressed(K::Enter));
}

}  // namespace
