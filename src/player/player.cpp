#include "player/player.h"

#include "common.h"

namespace player {

void PlayerPlugin::build(eng::App& app) const {
    app.insert_resource(PlayerState{}).add_message<items::PlaceItem>();
    app.add_systems(eng::Update,
                    eng::systems<use_hands>().in_set(PlayerSet).run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::FixedUpdate, eng::systems<carry_held>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace player
