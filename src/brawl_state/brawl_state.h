#pragma once
// The component a person in a fist fight carries. It stands apart from the fights themselves
// so that whoever only asks "is this one fighting?" (the walkers, the hats, the umbrellas, the
// offence rules) needs nothing of the brawl module's systems.
#include <cstdint>
#include <string>

#include "engine/ecs.h"

namespace brawl {

struct Brawler {
    std::string line;         // said the first time the brawler stands up from `down`;
                              // may be empty
    float time_left = 45.0f;  // a draw at 0
    float windup = 0.0f;      // between the hop and the swing; runs down only while positive
    float swing_cooldown = 1.2f;
    float taunt_cooldown = 4.0f;
    float away_time = 0.0f;  // the player kept away; above 6 s the fight is off
    float hit_cooldown = 0.0f;
    bool down = false;  // on the ground, or not yet stood up for the first time
    std::uint8_t hits_left = 3;
    std::uint8_t knockdowns = 0;
    std::uint8_t landed = 0;  // punches landed on the player
};

}  // namespace brawl
