#include "engine/input.h"

#include <gtest/gtest.h>

namespace {

using eng::ButtonState;
using eng::InputState;
using eng::KeyCode;

eng::InputEvent key(KeyCode k, ButtonState s, bool repeat = false) {
    eng::KeyboardInput in;
    in.key_code = k;
    in.state = s;
    in.repeat = repeat;
    in.logical_key = {eng::NamedKey::None, "x"};
    return eng::input_event::Key{in};
}

TEST(Input, ButtonEdgesLastOneFrame) {
    // Each step: what happens during the frame, then what the frame shows.
    enum Op { None, Press, Release };
    struct Step {
        Op op;
        bool pressed, just_pressed, just_released;
    };
    const Step steps[] = {
        {Press, true, true, false},     // pressed this frame
        {None, true, false, false},     // still held
        {Press, true, false, false},    // a repeat press of a held key is no new edge
        {Release, false, false, true},  // let go
        {None, false, false, false},
        {Release, false, false, false},  // releasing an idle key changes nothing
    };
    eng::ButtonInput<KeyCode> keys;
    int frame = 0;
    for (const Step& s : steps) {
        keys.clear();
        if (s.op == Press) keys.press(KeyCode::Space);
        if (s.op == Release) keys.release(KeyCode::Space);
        EXPECT_EQ(keys.pressed(KeyCode::Space), s.pressed) << "frame " << frame;
        EXPECT_EQ(keys.just_pressed(KeyCode::Space), s.just_pressed) << "frame " << frame;
        EXPECT_EQ(keys.just_released(KeyCode::Space), s.just_released) << "frame " << frame;
        ++frame;
    }
}

TEST(Input, CodePressesLookLikeKeyboardPressesAndCanBeConsumed) {
    InputState in;
    in.begin_frame();
    in.keys.press(KeyCode::KeyW);  // written by game code, not the keyboard
    EXPECT_TRUE(in.keys.just_pressed(KeyCode::KeyW));
    in.apply(key(KeyCode::KeyW, ButtonState::Pressed));  // the real key in the same frame
    EXPECT_TRUE(in.keys.just_pressed(KeyCode::KeyW));
    EXPECT_TRUE(in.keys.clear_just_pressed(KeyCode::KeyW));
    EXPECT_FALSE(in.keys.just_pressed(KeyCode::KeyW)) << "consumed for the rest of the frame";
    EXPECT_TRUE(in.keys.pressed(KeyCode::KeyW));
    in.keys.reset(KeyCode::KeyW);
    EXPECT_FALSE(in.keys.pressed(KeyCode::KeyW));
    in.begin_frame();
    EXPECT_FALSE(in.keys.just_released(KeyCode::KeyW)) << "a reset key leaves no release edge";
}

TEST(Input, AKeyConsumedForTheFrameComesBackHeldWithoutANewPress) {
    InputState in;
    in.begin_frame();
    in.apply(key(KeyCode::Enter, ButtonState::Pressed));
    in.keys.consume(KeyCode::Enter);
    EXPECT_FALSE(in.keys.pressed(KeyCode::Enter)) << "hidden for the rest of the frame";
    EXPECT_FALSE(in.keys.just_pressed(KeyCode::Enter));

    // Still held, the keyboard repeats it: that must not press it again.
    in.begin_frame();
    in.apply(key(KeyCode::Enter, ButtonState::Pressed, true));
    EXPECT_TRUE(in.keys.pressed(KeyCode::Enter));
    EXPECT_FALSE(in.keys.just_pressed(KeyCode::Enter));

    in.begin_frame();
    in.apply(key(KeyCode::Enter, ButtonState::Released));
    EXPECT_TRUE(in.keys.just_released(KeyCode::Enter));
    in.begin_frame();
    EXPECT_FALSE(in.keys.pressed(KeyCode::Enter));

    // Let go by code in the frame it was hidden: it does not come back stuck.
    in.apply(key(KeyCode::Enter, ButtonState::Pressed));
    in.keys.consume(KeyCode::Enter);
    in.keys.release(KeyCode::Enter);
    in.begin_frame();
    EXPECT_FALSE(in.keys.pressed(KeyCode::Enter));
    EXPECT_FALSE(in.keys.just_released(KeyCode::Enter));
}

TEST(Input, KeyboardMessagesCarryTextAndRepeats) {
    InputState in;
    in.begin_frame();
    in.apply(key(KeyCode::KeyA, ButtonState::Pressed));
    in.apply(eng::input_event::Text{"a"});
    in.apply(key(KeyCode::KeyA, ButtonState::Pressed, true));
    in.apply(eng::input_event::Text{"a"});
    in.apply(key(KeyCode::KeyA, ButtonState::Released));
    ASSERT_EQ(in.keyboard_messages.size(), 3u);
    EXPECT_EQ(in.keyboard_messages[0].text, "a");
    EXPECT_FALSE(in.keyboard_messages[0].repeat);
    EXPECT_EQ(in.keyboard_messages[1].text, "a");
    EXPECT_TRUE(in.keyboard_messages[1].repeat) << "repeats arrive as presses";
    EXPECT_TRUE(in.keyboard_messages[2].text.empty());
    EXPECT_TRUE(in.keys.just_pressed(KeyCode::KeyA));
    EXPECT_TRUE(in.keys.just_released(KeyCode::KeyA));
    in.begin_frame();
    EXPECT_TRUE(in.keyboard_messages.empty());
}

TEST(Input, MouseMotionAndWheelAccumulatePerFrame) {
    InputState in;
    in.begin_frame();
    in.apply(eng::input_event::Motion{{3, -1}});
    in.apply(eng::input_event::Motion{{2, 4}});
    in.apply(eng::input_event::Wheel{{eng::ScrollUnit::Line, 0, 1}});
    in.apply(eng::input_event::Wheel{{eng::ScrollUnit::Line, 0, 2}});
    EXPECT_EQ(in.mouse_motion, glm::vec2(5, 3));
    EXPECT_EQ(in.motion_messages.size(), 2u);
    EXPECT_EQ(in.scroll.y, 3);
    EXPECT_EQ(in.scroll.unit, eng::ScrollUnit::Line);
    in.apply(eng::input_event::Wheel{{eng::ScrollUnit::Pixel, 0, 40}});
    EXPECT_EQ(in.scroll.unit, eng::ScrollUnit::Pixel) << "a change of unit starts the sum afresh";
    EXPECT_EQ(in.scroll.y, 40);
    in.begin_frame();
    EXPECT_EQ(in.mouse_motion, glm::vec2(0));
    EXPECT_EQ(in.scroll.y, 0);
    EXPECT_TRUE(in.wheel_messages.empty());
}

TEST(Input, GamepadsConnectReportAndDisconnect) {
    InputState in;
    in.begin_frame();
    in.apply(eng::input_event::PadConnected{7, "pad"});
    in.apply(eng::input_event::PadConnected{9, "other"});
    ASSERT_EQ(in.gamepads.size(), 2u);
    EXPECT_EQ(in.first_gamepad()->id, 7u) << "first connected comes first";
    in.apply(eng::input_event::PadButton{7, eng::GamepadButton::South, ButtonState::Pressed});
    in.apply(eng::input_event::PadAxis{7, eng::GamepadAxis::LeftStickY, 0.8f});
    in.apply(eng::input_event::PadAxis{7, eng::GamepadAxis::RightTrigger, 0.9f});
    const eng::Gamepad& g = *in.first_gamepad();
    EXPECT_TRUE(g.just_pressed(eng::GamepadButton::South));
    EXPECT_FLOAT_EQ(g.left_stick().y, 0.8f);
    EXPECT_TRUE(g.pressed(eng::GamepadButton::RightTrigger)) << "a pulled trigger also reads as a button";
    in.apply(eng::input_event::PadAxis{7, eng::GamepadAxis::RightTrigger, 0.5f});
    EXPECT_TRUE(in.first_gamepad()->pressed(eng::GamepadButton::RightTrigger)) << "held inside the gap";
    in.apply(eng::input_event::PadAxis{7, eng::GamepadAxis::RightTrigger, 0.1f});
    EXPECT_FALSE(in.first_gamepad()->pressed(eng::GamepadButton::RightTrigger));
    EXPECT_EQ(in.gamepad_connections.size(), 2u);
    in.begin_frame();
    in.apply(eng::input_event::PadDisconnected{7});
    ASSERT_EQ(in.gamepads.size(), 1u);
    EXPECT_EQ(in.first_gamepad()->id, 9u);
    ASSERT_EQ(in.gamepad_connections.size(), 1u);
    EXPECT_FALSE(in.gamepad_connections[0].connected);
    in.apply(eng::input_event::PadButton{7, eng::GamepadButton::South, ButtonState::Pressed});  // stale: ignored
    EXPECT_EQ(in.gamepads.size(), 1u);
}

TEST(Input, LosingFocusReleasesHeldButtons) {
    InputState in;
    in.begin_frame();
    in.apply(key(KeyCode::ShiftLeft, ButtonState::Pressed));
    in.apply(eng::input_event::Button{eng::MouseButton::Left, ButtonState::Pressed});
    in.begin_frame();
    in.apply(eng::input_event::FocusLost{});
    EXPECT_FALSE(in.keys.pressed(KeyCode::ShiftLeft));
    EXPECT_TRUE(in.keys.just_released(KeyCode::ShiftLeft));
    EXPECT_FALSE(in.mouse_buttons.pressed(eng::MouseButton::Left));
}

}  // namespace
