#pragma once
// The gamepad played as keyboard and mouse: buttons become virtual key and mouse-button
// presses, the right stick the look vector.
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "player_state/player_state.h"

namespace pad {

// The right stick after the dead zone; (0, 0) without a gamepad.
struct PadLook {
    float x = 0.0f;
    float y = 0.0f;
};

struct PadWants {
    std::vector<eng::KeyCode> keys;
    std::vector<eng::MouseButton> buttons;
    PadLook look;
};

// What the gamepad stands for this frame; no gamepad wants nothing.
PadWants map_gamepad(const eng::Gamepad* pad, bool ui_open, bool in_vehicle);

// What the bridge held last frame.
struct Held {
    std::vector<eng::KeyCode> keys;
    std::vector<eng::MouseButton> buttons;
};

// Runs before the per-frame update, after the input systems.
void pad_bridge(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys,
                eng::ResMut<eng::ButtonInput<eng::MouseButton>> buttons, eng::ResMut<PadLook> look,
                std::optional<eng::Res<common::UiFocus>> focus,
                std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::Gamepad&> gamepads,
                eng::Local<Held> held);

struct PadPlugin {
    void build(eng::App& app) const;
};

}  // namespace pad
