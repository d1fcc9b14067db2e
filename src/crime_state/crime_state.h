#pragma once
// The marks street crime and hit and run put on people and cars. They stand apart from both
// modules so that the traffic driver, the walkers and the chase's offence rules can read them.
#include <glm/vec3.hpp>

#include <cstdint>

#include "engine/ecs.h"

namespace crime {

// A bag snatcher on the run. Hitting a crook is no offence.
struct Thief {
    eng::Entity victim;      // who gets the bag back
    float time_left = 45.0f;  // gets away at 0
    float caught_for = 0.0f;  // the player within reach on foot, without a break
    glm::vec3 flee_dir{0.0f};
    float taunt_in = 2.5f;
};

}  // namespace crime

namespace hitrun {

// What a culprit is running from.
inline constexpr std::uint8_t kHitAndRun = 0;
inline constexpr std::uint8_t kStolenCar = 1;
inline constexpr std::uint8_t kGetawayCar = 2;

// A traffic car whose driver flees the player. The driver keeps driving it, fast and everywhere.
struct HitAndRun {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    float left = 50.0f;   // s before it gets away
    float close = 0.0f;   // s the player has spent close behind it
    float shout = 3.0f;   // s to the next shout
    float stuck = 0.0f;   // s nearly standing
    float age = 0.0f;     // s since it ran
    std::uint8_t kind = kHitAndRun;
    bool clear = false;   // the player has once been far enough off
};

// A traffic police car sent after a culprit; the driver leaves it to the pursuit meanwhile.
struct PursueNpc {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    eng::Entity target;
    float left = 60.0f;
    float progress = 0.0f;  // arrest above 5
    float stuck = 0.0f;
    float reverse = 0.0f;   // s of backing out left
};

// A traffic driver busy with a phone: it does not brake for what is ahead of it.
struct Distracted {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    float timer = 7.0f;
    std::uint8_t flag = 0;
};

}  // namespace hitrun
