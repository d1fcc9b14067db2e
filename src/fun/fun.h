#pragma once
// Small touches of game feel with no rules of their own: stars round the knocked-over player's
// head, rings on the sea where a car splashes in, bystanders who speak up at a spectacle, dust
// behind the sprinting player and the exhaust's pop when the player lifts off at high revs.
#include <cstdint>

#include "engine/app.h"
#include "engine/ecs.h"

namespace fun {

// The root of the star ring over a fallen player's head: seconds since it appeared.
struct DizzyStars {
    float time = 0.0f;
};

// A ring spreading on the sea: its age in seconds, below 0 while it waits its turn.
struct Ring {
    float age = 0.0f;
};

inline constexpr std::uint32_t kSpeakerSalt = 0x5eedc4a7u;
// The chatter kind a bystander speaks in, 0 to 11, fixed for the person: 45 in a hundred
// speak in kind 0.
std::uint8_t speaker_group(eng::Entity person);

struct FunPlugin {
    void build(eng::App& app) const;
};

}  // namespace fun
