#pragma once
// The bounty running on one pedestrian. It stands apart from module `bounty` so that the HUD's
// compass, which the bounty builds on, can point at the target.
#include <cstdint>
#include <optional>

#include "engine/ecs.h"

namespace bounty {

struct Bounty {
    std::optional<eng::Entity> target;  // none: no bounty running
    std::uint64_t title = 0;            // into the twelve titles
    std::uint64_t reward = 0;           // dollars
    std::optional<eng::Entity> marker;  // the "!" over the target's head
    float timer = 240.0f;               // s until the next bounty is tried
    std::uint32_t count = 0;            // bounties issued this run
    float elapsed = 0.0f;               // s since the current one was issued
};

}  // namespace bounty
