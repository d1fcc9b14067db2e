#pragma once
// The keys of this frame, turned into the player state's movement keys, hotbar slot and timers.
#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "player_state/player_state.h"

namespace player {

// The hotbar slot after this frame's keys: a digit picks its slot (again: empties the hands),
// 0 empties them, Z and X step back and on round the nine slots.
std::optional<std::size_t> choose_hotbar(std::optional<std::size_t> slot, const eng::ButtonInput<eng::KeyCode>& keys);

// Every frame; the cooldowns run down even while a screen has the input.
void read_input(eng::Res<eng::Time> time, eng::Res<common::UiFocus> focus,
                eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::ResMut<PlayerState> state);

}  // namespace player
