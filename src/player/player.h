#pragma once
// The player controller: input, on foot and swimming, hands and placing, getting in and out of
// vehicles and driving them, knock-downs and the world's edge. The state every module reads is
// in player_state.h.
#include "engine/app.h"
#include "player/boarding.h"
#include "player/hands.h"
#include "player_state/player_state.h"

namespace player {

struct PlayerPlugin {
    void build(eng::App& app) const;
};

}  // namespace player
