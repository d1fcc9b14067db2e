#pragma once
// The Auto-Repair perk: the vehicle the player drives heals itself once it has gone a few
// seconds without new damage, and after a long quiet spell the workshop restores it whole.
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"

namespace menu {

inline constexpr float kRepairQuiet = 6.0f;     // s without damage before healing starts
inline constexpr float kRepairRate = 1.5f;      // condition points a second
inline constexpr float kFullRepairAfter = 45.0f;  // s of healing between two full repairs
inline constexpr float kFullRepairAbove = 95.0f;  // the first condition value it needs

struct RepairTimers {
    float quiet = 0.0f;      // since the last damage
    float last_seen = 0.0f;  // the first condition value at the last look
    float healing = 0.0f;    // towards the next full repair
};

// A vehicle's two condition values, 100 each when whole.
struct Condition {
    float health = 100.0f;
    float engine_health = 100.0f;
};

// One frame of `dt` game seconds on the vehicle driven; true when it is due a full repair.
bool auto_repair_step(RepairTimers& timers, Condition& vehicle, float dt);

// Runs the step while the perk is owned and on and the player drives a vehicle that is not
// burning; on game time, so an open page stops it.
void auto_repair(eng::Res<economy::Stats> stats, eng::Res<player::PlayerState> player, eng::Res<eng::Time> time,
                 eng::Query<eng::Mut<vehicles::Vehicle>> cars, eng::MessageWriter<vehicles::RepairVehicle> repairs,
                 eng::Local<RepairTimers> timers);

}  // namespace menu
