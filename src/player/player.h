#pragma once
// The player controller: input, on foot and swimming, hands and placing, getting in and out of
// vehicles and driving them, knock-downs and the world's edge. The state every module reads is
// in player_state.h.
#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/ecs.h"
#include "player/boarding.h"
#include "player/hands.h"
#include "player_state/player_state.h"

namespace player {

// Deferred: puts a body at `to` at rest (its physics position, its transform, no speed left), as
// every feature that moves the player somewhere else does.
void move_body(eng::Commands& commands, eng::Entity body, glm::vec3 to);

struct PlayerPlugin {
    void build(eng::App& app) const;
};

}  // namespace player
