#pragma once
// Keyboard, mouse and gamepad state, fed from platform events once a frame.
// Game code may also press, release and consume buttons itself: a key pressed
// by code looks exactly like one pressed on the keyboard in the same frame.
#include "engine/app.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace eng {

// Physical keys, named by their place on a US layout.
enum class KeyCode : std::uint16_t {
    Unidentified,
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Space, Enter, Escape, Backspace, Tab, Backquote, Minus, Equal, BracketLeft, BracketRight,
    Backslash, Semicolon, Quote, Comma, Period, Slash, CapsLock,
    ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Insert, Delete, Home, End, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadEnter, NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal,
    PrintScreen, Pause,
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// Buttons in gamepad positions (South is the bottom face button).
enum class GamepadButton : std::uint8_t {
    South, East, North, West,
    LeftBumper, RightBumper, LeftTrigger, RightTrigger,
    Select, Start, Mode, LeftThumb, RightThumb,
    DPadUp, DPadDown, DPadLeft, DPadRight,
};
inline constexpr std::size_t kGamepadButtonCount = 17;

// Sticks in -1..1 with +Y up; triggers in 0..1.
enum class GamepadAxis : std::uint8_t { LeftStickX, LeftStickY, RightStickX, RightStickY, LeftTrigger, RightTrigger };
inline constexpr std::size_t kGamepadAxisCount = 6;

// Pressed / just pressed / just released for one kind of button.
template <typename T>
class ButtonInput {
public:
    void press(T b) {
        consumed_.erase(b);
        if (pressed_.insert(b).second) just_pressed_.insert(b);
    }
    void release(T b) {
        // A key hidden for this frame goes up unseen.
        if (consumed_.erase(b) > 0) return;
        if (pressed_.erase(b) > 0) just_released_.insert(b);
    }
    void release_all() {
        for (T b : pressed_) just_released_.insert(b);
        pressed_.clear();
        consumed_.clear();
    }
    bool pressed(T b) const { return pressed_.count(b) > 0; }
    bool just_pressed(T b) const { return just_pressed_.count(b) > 0; }
    bool just_released(T b) const { return just_released_.count(b) > 0; }
    bool any_pressed(std::initializer_list<T> bs) const {
        for (T b : bs)
            if (pressed(b)) return true;
        return false;
    }
    bool any_just_pressed(std::initializer_list<T> bs) const {
        for (T b : bs)
            if (just_pressed(b)) return true;
        return false;
    }
    // Takes the just-pressed mark away so later readers this frame do not see it.
    bool clear_just_pressed(T b) { return just_pressed_.erase(b) > 0; }
    bool clear_just_released(T b) { return just_released_.erase(b) > 0; }
    // Forgets the button entirely for the rest of the frame (held and edges).
    void reset(T b) {
        pressed_.erase(b);
        just_pressed_.erase(b);
        just_released_.erase(b);
        consumed_.erase(b);
    }
    void reset_all() {
        pressed_.clear();
        just_pressed_.clear();
        just_released_.clear();
        consumed_.clear();
    }
    // Hides the button from every later reader of this frame, held state and edges alike.
    // Still held at the next frame, it reads as held again but brings no new press, so key
    // repeats of a held key do not press it anew.
    void consume(T b) {
        if (pressed_.erase(b) > 0) consumed_.insert(b);
        just_pressed_.erase(b);
        just_released_.erase(b);
    }
    // Start of a frame: edges are per frame, held state carries over.
    void clear() {
        for (T b : consumed_) pressed_.insert(b);
        consumed_.clear();
        just_pressed_.clear();
        just_released_.clear();
    }
    const std::unordered_set<T>& get_pressed() const { return pressed_; }
    const std::unordered_set<T>& get_just_pressed() const { return just_pressed_; }
    const std::unordered_set<T>& get_just_released() const { return just_released_; }

private:
    std::unordered_set<T> pressed_, just_pressed_, just_released_;
    std::unordered_set<T> consumed_;  // held, hidden until the frame ends
};

enum class NamedKey : std::uint8_t {
    None,  // the key types a character instead
    Enter, Escape, Backspace, Tab, Space, Delete, Insert, Home, End, PageUp, PageDown,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Shift, Control, Alt, Super, CapsLock,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, Unidentified,
};

// The key as the layout means it: a named key, or the character it types.
struct LogicalKey {
    NamedKey named = NamedKey::Unidentified;
    std::string character;  // UTF-8, set when named is None
    bool operator==(const LogicalKey&) const = default;
};

enum class ButtonState : std::uint8_t { Pressed, Released };

// One keyboard message: key repeats arrive as further presses with `repeat` set.
struct KeyboardInput {
    KeyCode key_code = KeyCode::Unidentified;
    LogicalKey logical_key;
    ButtonState state = ButtonState::Pressed;
    bool repeat = false;
    std::string text;  // what the press types (UTF-8), empty for none
};

enum class ScrollUnit : std::uint8_t { Line, Pixel };

struct MouseWheel {
    ScrollUnit unit = ScrollUnit::Line;
    float x = 0, y = 0;
};
struct MouseMotion {
    glm::vec2 delta{0};
};

enum class CursorGrabMode : std::uint8_t { None, Confined, Locked };

struct CursorOptions {
    bool visible = true;
    CursorGrabMode grab_mode = CursorGrabMode::None;
    bool operator==(const CursorOptions&) const = default;
};

struct Gamepad {
    std::uint32_t id = 0;  // stable for the connection
    std::string name;
    ButtonInput<GamepadButton> buttons;
    std::array<float, kGamepadAxisCount> axes{};

    float get(GamepadAxis a) const { return axes[static_cast<std::size_t>(a)]; }
    bool pressed(GamepadButton b) const { return buttons.pressed(b); }
    bool just_pressed(GamepadButton b) const { return buttons.just_pressed(b); }
    glm::vec2 left_stick() const { return {get(GamepadAxis::LeftStickX), get(GamepadAxis::LeftStickY)}; }
    glm::vec2 right_stick() const { return {get(GamepadAxis::RightStickX), get(GamepadAxis::RightStickY)}; }
};

// Platform events in a form that does not depend on the window library.
namespace input_event {
struct Key {
    KeyboardInput input;
};
struct Text {  // text typed by the preceding key press
    std::string text;
};
struct Button {
    MouseButton button;
    ButtonState state;
};
struct Motion {
    glm::vec2 delta;
};
struct CursorMoved {
    glm::vec2 position;  // logical pixels from the top left
};
struct CursorLeft {};
struct Wheel {
    MouseWheel wheel;
};
struct PadConnected {
    std::uint32_t id;
    std::string name;
};
struct PadDisconnected {
    std::uint32_t id;
};
struct PadButton {
    std::uint32_t id;
    GamepadButton button;
    ButtonState state;
};
struct PadAxis {
    std::uint32_t id;
    GamepadAxis axis;
    float value;
};
struct FocusLost {};
}  // namespace input_event

using InputEvent = std::variant<input_event::Key, input_event::Text, input_event::Button, input_event::Motion,
                                input_event::CursorMoved, input_event::CursorLeft, input_event::Wheel, input_event::PadConnected,
                                input_event::PadDisconnected, input_event::PadButton, input_event::PadAxis,
                                input_event::FocusLost>;

// A gamepad joined or left; listed in the frame it happened.
struct GamepadConnection {
    std::uint32_t id;
    bool connected;
    std::string name;
};

// Everything the input facility knows, rebuilt from events each frame.
struct InputState {
    ButtonInput<KeyCode> keys;
    ButtonInput<MouseButton> mouse_buttons;
    glm::vec2 mouse_motion{0};                   // accumulated this frame
    MouseWheel scroll;                           // accumulated this frame (unit of the last event)
    std::optional<glm::vec2> cursor_position;   // none while the cursor is outside
    std::vector<KeyboardInput> keyboard_messages;  // this frame's, in order
    std::vector<MouseWheel> wheel_messages;
    std::vector<MouseMotion> motion_messages;
    std::vector<GamepadConnection> gamepad_connections;
    std::vector<Gamepad> gamepads;  // connected ones, in connection order

    // Clears per-frame edges and accumulations; held buttons stay held.
    void begin_frame();
    void apply(const InputEvent& e);

    Gamepad* gamepad(std::uint32_t id);
    const Gamepad* first_gamepad() const { return gamepads.empty() ? nullptr : &gamepads.front(); }
};

// ---- input in the app ------------------------------------------------------------------
// Resources ButtonInput<KeyCode> and ButtonInput<MouseButton>; messages KeyboardInput,
// MouseWheel, MouseMotion and GamepadConnection; one entity with a Gamepad per
// connected gamepad, in connection order.

struct AccumulatedMouseMotion {
    glm::vec2 delta{0};
};
struct AccumulatedMouseScroll {
    ScrollUnit unit = ScrollUnit::Line;
    glm::vec2 delta{0};
};
struct CursorPosition {
    std::optional<glm::vec2> position;  // logical pixels from the top left of the window
};

// This frame's input events from the platform: the window writes them, the input plugin reads them.
struct PlatformInput {
    std::vector<InputEvent> events;
    // Events that a driver of the app (a test, a benchmark, a demo) hands in: they join the
    // next frame's events after the window's own.
    std::vector<InputEvent> injected;
};

// The input systems run in PreUpdate; read the states after this set.
inline constexpr SystemSet InputSystems{"InputSystems"};

struct InputPlugin {
    void build(App& app) const;
};

}  // namespace eng
