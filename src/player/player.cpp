#include "player/player.h"

#include "common.h"
#include "player/edge.h"
#include "player/knockdown.h"
#include "player/on_foot.h"

namespace player {

void PlayerPlugin::build(eng::App& app) const {
    app.insert_resource(PlayerState{}).add_message<items::PlaceItem>();
    app.add_systems(eng::Update, eng::systems<keep_in_world, roll_out>().in_set(PlayerSet).run_if(
                                     eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::FixedUpdate, eng::systems<move_on_foot>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace player
