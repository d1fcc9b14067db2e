#include "brawl/brawl.h"

namespace brawl {

void BrawlPlugin::build(eng::App& app) const {
    // Who starts fighting first, then what this frame's punches do to the fighters, how they
    // fight, and the player's guard against them.
    app.init_resource<BrawlDirector>().add_systems(
        eng::Update, eng::systems<retaliate, challenge_player, punch_brawlers, fight_player, raise_guard>()
                         .chain()
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace brawl
