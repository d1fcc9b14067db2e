#pragma once
// The player at the wheel: keys into the driven vehicle's input, the reset, the horn and the siren.
#include <optional>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"

namespace player {

// Per-frame system: does nothing on foot or when the driven vehicle is gone.
void drive_vehicle(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                   eng::Res<economy::Stats> stats, eng::ResMut<PlayerState> state,
                   eng::Query<eng::Mut<vehicles::Vehicle>, vehicles::VehicleInput&, const eng::GlobalTransform&>
                       vehicles,
                   eng::MessageWriter<vehicles::ResetVehicle> resets, eng::MessageWriter<common::PlaySfx> sounds,
                   eng::MessageWriter<common::GameEvent> events);

}  // namespace player
