#pragma once
// What the police leave on people and cars, and their desk: read by the chase, the traffic
// and the offence rules, written by the police's systems in module `police`.
#include <cstdint>
#include <optional>

#include "engine/ecs.h"

namespace police {

// A police officer on foot.
struct Officer {
    eng::Entity car;                       // the officer's own police car
    std::optional<eng::Entity> target_car;  // a civilian car it walks to, to take it
    float reach_time = 0.0f;               // within reach: the tackle's wind-up, or at the door
    float shout_timer = 0.0f;              // a shout is due at or below 0
    float away_time = 0.0f;                // farther than 110 m from the player
    float tackle_cooldown = 0.0f;
    float hold_time = 0.0f;  // holding the downed player
    bool returning = false;  // gave up, going back to its car
};

// A police car whose officers are on foot.
struct Parked {};

// On the busted player's car: seconds until the tow takes it away.
struct Impounded {
    float time_left = 3.5f;
};

// The police helicopter. Only its presence is read yet.
struct PoliceHeli {};

// Plain values for the whole run; not saved.
struct PoliceDesk {
    std::uint64_t counter = 0;  // each roadblock and each crew out adds one and seeds its draws
    float roadblock_cooldown = 0.0f;
    bool foot_tip_shown = false;
    bool door_tip_shown = false;
    bool heli_tip_shown = false;
};

}  // namespace police
