#pragma once
// Fist fights: the component a fighting person carries and the one way to start
// a fight. The fight itself (approach, swings, knock-downs) is not in the game
// yet; until it is, a person made a brawler keeps the component and walks on.
#include <cstdint>
#include <string>
#include <utility>

#include "engine/ecs.h"

namespace brawl {

struct Brawler {
    std::string line;         // said the first time the brawler stands up from `down`;
                              // may be empty
    float time_left = 45.0f;  // a draw at 0
    float windup = 0.0f;
    float swing_cooldown = 1.2f;
    float taunt_cooldown = 4.0f;
    float away_time = 0.0f;
    float hit_cooldown = 0.0f;
    bool down = false;
    std::uint8_t hits_left = 3;
    std::uint8_t knockdowns = 0;
    std::uint8_t landed = 0;
};

// Turns `person` into a brawler with fresh values, deferred.
inline void start_brawl(eng::Commands& commands, eng::Entity person, std::string line, bool down) {
    Brawler b;
    b.line = std::move(line);
    b.down = down;
    commands.entity(person).insert(std::move(b));
}

}  // namespace brawl
