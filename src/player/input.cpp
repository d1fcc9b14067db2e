#include "player/input.h"

#include <algorithm>
#include <array>

namespace player {
namespace {

constexpr std::size_t kSlots = 9;

constexpr std::array<eng::KeyCode, kSlots> kSlotKeys{
    eng::KeyCode::Digit1, eng::KeyCode::Digit2, eng::KeyCode::Digit3, eng::KeyCode::Digit4, eng::KeyCode::Digit5,
    eng::KeyCode::Digit6, eng::KeyCode::Digit7, eng::KeyCode::Digit8, eng::KeyCode::Digit9,
};

float held(const eng::ButtonInput<eng::KeyCode>& keys, eng::KeyCode key) { return keys.pressed(key) ? 1.0f : 0.0f; }

}  // namespace

std::optional<std::size_t> choose_hotbar(std::optional<std::size_t> slot, const eng::ButtonInput<eng::KeyCode>& keys) {
    // Each later key overrides an earlier one, so the order of these tests is the rule.
    std::optional<std::size_t> chosen = slot;
    for (std::size_t n = 0; n < kSlots; ++n)
        if (keys.just_pressed(kSlotKeys[n])) chosen = slot == n ? std::nullopt : std::optional(n);
    if (keys.just_pressed(eng::KeyCode::Digit0)) chosen = std::nullopt;
    if (keys.just_pressed(eng::KeyCode::KeyZ)) chosen = slot ? (*slot + kSlots - 1) % kSlots : kSlots - 1;
    if (keys.just_pressed(eng::KeyCode::KeyX)) chosen = slot ? (*slot + 1) % kSlots : 0;
    return chosen;
}

void read_input(eng::Res<eng::Time> time, eng::Res<common::UiFocus> focus,
                eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::ResMut<PlayerState> state) {
    PlayerState& s = *state;
    const float dt = time->delta_secs();
    for (float* cooldown : {&s.punch_cooldown, &s.horn_cooldown, &s.vehicle_key_cooldown})
        *cooldown = std::max(*cooldown - dt, 0.0f);

    if (focus->ui_open) {
        // A press taken before the screen opened stays for the movement step to consume.
        s.move_input = glm::vec2(0.0f);
        s.sprint = false;
        return;
    }
    const eng::ButtonInput<eng::KeyCode>& k = *keys;
    s.move_input = {held(k, eng::KeyCode::KeyD) - held(k, eng::KeyCode::KeyA),
                    held(k, eng::KeyCode::KeyW) - held(k, eng::KeyCode::KeyS)};
    s.sprint = k.pressed(eng::KeyCode::ShiftLeft);
    s.dive = k.pressed(eng::KeyCode::ControlLeft);
    s.jump_held = k.pressed(eng::KeyCode::Space);
    if (k.just_pressed(eng::KeyCode::Space)) s.jump_pressed = true;
    s.hotbar = choose_hotbar(s.hotbar, k);
}

}  // namespace player
