// The player's keys: movement, the hotbar and the cooldowns, with and without a screen open.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "player/input.h"
#include "support/app.h"

namespace {

using eng::KeyCode;

struct InputWorld : test::HeadlessApp {
    InputWorld() {
        with_key_and_mouse_state();
        init_resource<common::UiFocus>();
        insert_resource(player::PlayerState{});
        add_systems(eng::Update, eng::systems<player::read_input>());
    }
    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    common::UiFocus& focus() { return *world().resource_mut<common::UiFocus>(); }
    // One frame in which these keys went down (and came up again at its end).
    void tap(const std::vector<KeyCode>& pressed) {
        for (KeyCode k : pressed) keys().press(k);
        update();
        for (KeyCode k : pressed) keys().release(k);
        keys().clear();
    }
};

}  // namespace

TEST(PlayerInput, HotbarKeysPickPutAwayAndStepRound) {
    struct Case {
        const char* what;
        std::vector<std::vector<KeyCode>> frames;
        std::optional<std::size_t> slot;
    };
    const Case cases[] = {
        {"3 twice puts away", {{KeyCode::Digit3}, {KeyCode::Digit3}}, std::nullopt},
        {"3 then 4", {{KeyCode::Digit3}, {KeyCode::Digit4}}, 3},
        {"9 is the last slot", {{KeyCode::Digit9}}, 8},
        {"X with empty hands", {{KeyCode::KeyX}}, 0},
        {"Z with empty hands", {{KeyCode::KeyZ}}, 8},
        {"Z on slot 0 wraps", {{KeyCode::Digit1}, {KeyCode::KeyZ}}, 8},
        {"X on slot 8 wraps", {{KeyCode::Digit9}, {KeyCode::KeyX}}, 0},
        {"Z then X comes back", {{KeyCode::Digit5}, {KeyCode::KeyZ}, {KeyCode::KeyX}}, 4},
        {"0 empties", {{KeyCode::Digit5}, {KeyCode::Digit0}}, std::nullopt},
        {"0 on empty hands", {{KeyCode::Digit0}}, std::nullopt},
        // Within one frame the later rule wins, and every rule reads the slot the frame began with.
        {"digit and X together", {{KeyCode::Digit5, KeyCode::KeyX}}, 0},
        {"X and Z together", {{KeyCode::Digit5}, {KeyCode::KeyX, KeyCode::KeyZ}}, 5},
        {"digit and 0 together", {{KeyCode::Digit2, KeyCode::Digit0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        InputWorld app;
        for (const auto& frame : c.frames) app.tap(frame);
        EXPECT_EQ(app.state().hotbar, c.slot) << c.what;
    }
}

TEST(PlayerInput, MovementKeysAndTheirOpposites) {
    InputWorld app;
    app.keys().press(KeyCode::KeyW);
    app.keys().press(KeyCode::KeyA);
    app.keys().press(KeyCode::ShiftLeft);
    app.keys().press(KeyCode::ControlLeft);
    app.update();
    EXPECT_EQ(app.state().move_input, glm::vec2(-1.0f, 1.0f));
    EXPECT_TRUE(app.state().sprint);
    EXPECT_TRUE(app.state().dive);
    // Opposite keys cancel.
    app.keys().press(KeyCode::KeyS);
    app.keys().press(KeyCode::KeyD);
    app.update();
    EXPECT_EQ(app.state().move_input, glm::vec2(0.0f));
    app.keys().release_all();
    app.keys().clear();
    app.update();
    EXPECT_FALSE(app.state().sprint);
    EXPECT_FALSE(app.state().dive);
}

TEST(PlayerInput, AScreenStopsThePlayerButKeepsAJumpAlreadyTaken) {
    InputWorld app;
    app.keys().press(KeyCode::KeyW);
    app.keys().press(KeyCode::ShiftLeft);
    app.keys().press(KeyCode::Space);
    app.update();
    app.keys().clear();
    ASSERT_TRUE(app.state().jump_pressed);
    ASSERT_TRUE(app.state().jump_held);

    app.focus().ui_open = true;
    app.keys().press(KeyCode::Digit4);
    app.update();
    EXPECT_EQ(app.state().move_input, glm::vec2(0.0f));
    EXPECT_FALSE(app.state().sprint);
    EXPECT_TRUE(app.state().jump_pressed) << "left for the movement step to consume";
    EXPECT_EQ(app.state().hotbar, std::nullopt) << "the screen has the keys";

    // Only the movement step clears it, never the input.
    app.focus().ui_open = false;
    app.keys().release_all();
    app.keys().clear();
    app.update();
    EXPECT_TRUE(app.state().jump_pressed);
    EXPECT_FALSE(app.state().jump_held);
}

TEST(PlayerInput, CooldownsRunDownToZeroAndNoFurther) {
    for (bool screen : {false, true}) {
        InputWorld app;
        app.focus().ui_open = screen;
        app.state().punch_cooldown = 0.02f;
        app.state().horn_cooldown = 0.4f;
        app.state().vehicle_key_cooldown = 0.4f;
        app.update();
        const float frame = 0.016f;
        EXPECT_NEAR(app.state().horn_cooldown, 0.4f - frame, 1e-5f) << screen;
        app.frames(30);
        EXPECT_EQ(app.state().punch_cooldown, 0.0f) << screen;
        EXPECT_EQ(app.state().horn_cooldown, 0.0f) << screen;
        EXPECT_EQ(app.state().vehicle_key_cooldown, 0.0f) << screen;
    }
}
