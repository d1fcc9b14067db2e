#include "pad/pad.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pad {

namespace {

using B = eng::GamepadButton;
using K = eng::KeyCode;

constexpr float kLookDeadZone = 0.15f;
constexpr float kMenuStick = 0.6f;
constexpr float kMoveStick = 0.35f;
constexpr float kTrigger = 0.3f;
// Nearly full deflection sprints without a stick press.
constexpr float kSprintStick = 0.97f;

constexpr std::pair<B, K> kMenuButtons[] = {
    {B::LeftBumper, K::KeyQ},   {B::RightBumper, K::KeyE},     {B::East, K::Escape},          {B::South, K::Enter},
    {B::DPadUp, K::ArrowUp},    {B::DPadDown, K::ArrowDown},   {B::DPadLeft, K::ArrowLeft},   {B::DPadRight, K::ArrowRight},
};
constexpr std::pair<B, K> kPlayDPad[] = {
    {B::DPadUp, K::KeyO}, {B::DPadLeft, K::KeyL}, {B::DPadRight, K::KeyY}, {B::DPadDown, K::KeyG}};
constexpr std::pair<B, K> kVehicleButtons[] = {
    {B::South, K::ShiftLeft}, {B::RightBumper, K::Space}, {B::North, K::KeyF},     {B::East, K::KeyR},
    {B::LeftThumb, K::KeyH},  {B::LeftBumper, K::KeyQ},   {B::RightThumb, K::KeyE}, {B::West, K::KeyI},
};
constexpr std::pair<B, K> kFootButtons[] = {
    {B::South, K::Space},     {B::North, K::KeyF},       {B::West, K::KeyE},        {B::East, K::KeyR},
    {B::LeftBumper, K::KeyZ}, {B::RightBumper, K::KeyX}, {B::RightThumb, K::KeyI},
};

template <typename T>
void want(std::vector<T>& list, T v) {
    if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

template <typename T>
bool contains(const std::vector<T>& list, T v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

float dead_zone(float v) { return std::abs(v) > kLookDeadZone ? v : 0.0f; }

template <std::size_t N>
void map_buttons(const eng::Gamepad& pad, const std::pair<B, K> (&table)[N], std::vector<K>& keys) {
    for (const auto& [button, key] : table)
        if (pad.pressed(button)) want(keys, key);
}

}  // namespace

PadWants map_gamepad(const eng::Gamepad* pad, bool ui_open, bool in_vehicle) {
    PadWants out;
    if (!pad) return out;
    const glm::vec2 left = pad->left_stick();
    const glm::vec2 right = pad->right_stick();
    out.look = PadLook{dead_zone(right.x), dead_zone(right.y)};
    const bool rt = pad->get(eng::GamepadAxis::RightTrigger) > kTrigger || pad->pressed(B::RightTrigger);
    const bool lt = pad->get(eng::GamepadAxis::LeftTrigger) > kTrigger || pad->pressed(B::LeftTrigger);

    if (pad->pressed(B::Start)) want(out.keys, K::Escape);
    if (pad->pressed(B::Select)) want(out.keys, K::KeyM);

    if (ui_open) {
        map_buttons(*pad, kMenuButtons, out.keys);
        if (left.y > kMenuStick) want(out.keys, K::ArrowUp);
        if (left.y < -kMenuStick) want(out.keys, K::ArrowDown);
        if (left.x < -kMenuStick) want(out.keys, K::ArrowLeft);
        if (left.x > kMenuStick) want(out.keys, K::ArrowRight);
        return out;
    }

    map_buttons(*pad, kPlayDPad, out.keys);
    if (left.y > kMoveStick) want(out.keys, K::KeyW);
    if (left.y < -kMoveStick) want(out.keys, K::KeyS);
    if (left.x > kMoveStick) want(out.keys, K::KeyD);
    if (left.x < -kMoveStick) want(out.keys, K::KeyA);
    if (in_vehicle) {
        if (rt) want(out.keys, K::KeyW);
        if (lt) want(out.keys, K::KeyS);
        map_buttons(*pad, kVehicleButtons, out.keys);
    } else {
        map_buttons(*pad, kFootButtons, out.keys);
        if (pad->pressed(B::LeftThumb) || glm::length(left) > kSprintStick) want(out.keys, K::ShiftLeft);
        if (rt) want(out.buttons, eng::MouseButton::Left);
        if (lt) want(out.buttons, eng::MouseButton::Right);
    }
    return out;
}

namespace {

template <typename T>
void apply(eng::ButtonInput<T>& input, const std::vector<T>& wanted, std::vector<T>& held) {
    for (T v : wanted)
        if (!contains(held, v)) input.press(v);
    for (T v : held)
        if (!contains(wanted, v)) input.release(v);
    held = wanted;
}

}  // namespace

void pad_bridge(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys,
                eng::ResMut<eng::ButtonInput<eng::MouseButton>> buttons, eng::ResMut<PadLook> look,
                std::optional<eng::Res<common::UiFocus>> focus,
                std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::Gamepad&> gamepads,
                eng::Local<Held> held) {
    const eng::Gamepad* first = nullptr;
    for (const eng::Gamepad& g : gamepads) {
        first = &g;
        break;
    }
    const bool ui_open = focus && (*focus)->ui_open;
    const bool in_vehicle = player && (*player)->vehicle.has_value();
    const PadWants wants = map_gamepad(first, ui_open, in_vehicle);
    *look = wants.look;
    apply(*keys, wants.keys, held->keys);
    apply(*buttons, wants.buttons, held->buttons);
}

void PadPlugin::build(eng::App& app) const {
    app.init_resource<PadLook>();
    app.add_systems(eng::PreUpdate, eng::systems<pad_bridge>().after(eng::InputSystems));
}

}  // namespace pad
