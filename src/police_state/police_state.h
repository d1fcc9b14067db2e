#pragma once
// What the police leave on people and cars, and their desk: read by the chase, the traffic
// and the offence rules, written by the police's systems in module `police`.
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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

// The police helicopter, hovering beside a wanted player while its crew keeps them in sight.
struct PoliceHeli {
    std::vector<std::pair<eng::Entity, float>> hits;  // who rammed it lately, and how long ago
    glm::vec3 velocity{0.0f};
    float leave_timer = 0.0f;  // s until it is gone; 0 while it is not leaving
    float hit_points = 3.0f;
    float blind_pause = 0.0f;  // s the crew looks away
    float watch_timer = 0.0f;  // s until the next look away
    float since_seen = 0.0f;
    float phase = 0.0f;  // offsets the search orbit and the speed wobble
};

// A helicopter that came down; nothing flies it any more.
struct HeliWreck {
    float age = 0.0f;  // s since it went down
};

// A helicopter's main rotor (police, news or wreck alike) and the police one's searchlight.
struct HeliRotor {};
struct HeliLight {};

// The television helicopter that films long chases.
struct NewsHeli {
    float leave_timer = 0.0f;  // s until it is gone; 0 or below while it films
    float phase = 0.0f;        // start angle of its orbit
    glm::vec3 velocity{0.0f};
};

// A police car standing across the road ahead of the player: seconds before it gives chase.
struct Roadblock {
    float time_left = 45.0f;
};

// Plain values for the whole run; not saved.
struct PoliceDesk {
    std::uint64_t counter = 0;  // each roadblock and each crew out adds one and seeds its draws
    float roadblock_cooldown = 0.0f;
    bool foot_tip_shown = false;
    bool door_tip_shown = false;
    bool heli_tip_shown = false;
};

}  // namespace police
