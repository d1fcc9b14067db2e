#include "engine/input.h"

#include <algorithm>

namespace eng {
namespace {

// Analog triggers also read as buttons; the gap keeps a resting finger from chattering.
constexpr float kTriggerPress = 0.55f;
constexpr float kTriggerRelease = 0.45f;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void InputState::begin_frame() {
    keys.clear();
    mouse_buttons.clear();
    for (Gamepad& g : gamepads) g.buttons.clear();
    mouse_motion = glm::vec2(0);
    scroll = MouseWheel{scroll.unit, 0, 0};
    keyboard_messages.clear();
    wheel_messages.clear();
    motion_messages.clear();
    gamepad_connections.clear();
}

Gamepad* InputState::gamepad(std::uint32_t id) {
    for (Gamepad& g : gamepads)
        if (g.id == id) return &g;
    return nullptr;
}

void InputState::apply(const InputEvent& event) {
    std::visit(
        Overloaded{
            [&](const input_event::Key& e) {
                keyboard_messages.push_back(e.input);
                if (e.input.key_code == KeyCode::Unidentified) return;
                if (e.input.state == ButtonState::Pressed)
                    keys.press(e.input.key_code);
                else
                    keys.release(e.input.key_code);
            },
            [&](const input_event::Text& e) {
                // The window library reports typed text apart from the key; it belongs to
                // the press just before it.
                for (auto it = keyboard_messages.rbegin(); it != keyboard_messages.rend(); ++it) {
                    if (it->state == ButtonState::Pressed) {
                        if (it->text.empty()) {
                            it->text = e.text;
                            return;
                        }
                        break;
                    }
                }
                KeyboardInput k;
                k.logical_key = LogicalKey{NamedKey::None, e.text};
                k.text = e.text;
                keyboard_messages.push_back(std::move(k));
            },
            [&](const input_event::Button& e) {
                if (e.state == ButtonState::Pressed)
                    mouse_buttons.press(e.button);
                else
                    mouse_buttons.release(e.button);
            },
            [&](const input_event::Motion& e) {
                mouse_motion += e.delta;
                motion_messages.push_back(MouseMotion{e.delta});
            },
            [&](const input_event::CursorMoved& e) { cursor_position = e.position; },
            [&](const input_event::CursorLeft&) { cursor_position.reset(); },
            [&](const input_event::Wheel& e) {
                if (e.wheel.unit != scroll.unit) scroll = MouseWheel{e.wheel.unit, 0, 0};
                scroll.x += e.wheel.x;
                scroll.y += e.wheel.y;
                wheel_messages.push_back(e.wheel);
            },
            [&](const input_event::PadConnected& e) {
                if (gamepad(e.id)) return;
                Gamepad g;
                g.id = e.id;
                g.name = e.name;
                gamepads.push_back(std::move(g));
                gamepad_connections.push_back({e.id, true, e.name});
            },
            [&](const input_event::PadDisconnected& e) {
                auto it = std::find_if(gamepads.begin(), gamepads.end(), [&](const Gamepad& g) { return g.id == e.id; });
                if (it == gamepads.end()) return;
                gamepad_connections.push_back({e.id, false, it->name});
                gamepads.erase(it);
            },
            [&](const input_event::PadButton& e) {
                Gamepad* g = gamepad(e.id);
                if (!g) return;
                if (e.state == ButtonState::Pressed)
                    g->buttons.press(e.button);
                else
                    g->buttons.release(e.button);
            },
            [&](const input_event::PadAxis& e) {
                Gamepad* g = gamepad(e.id);
                if (!g) return;
                float v = std::clamp(e.value, -1.0f, 1.0f);
                g->axes[static_cast<std::size_t>(e.axis)] = v;
                GamepadButton as_button;
                if (e.axis == GamepadAxis::LeftTrigger)
                    as_button = GamepadButton::LeftTrigger;
                else if (e.axis == GamepadAxis::RightTrigger)
                    as_button = GamepadButton::RightTrigger;
                else
                    return;
                if (v >= kTriggerPress)
                    g->buttons.press(as_button);
                else if (v <= kTriggerRelease)
                    g->buttons.release(as_button);
            },
            [&](const input_event::FocusLost&) {
                // Releases would never arrive while another window has the keyboard.
                keys.release_all();
                mouse_buttons.release_all();
            },
        },
        event);
}

}  // namespace eng
