#include "player/player.h"

#include "common.h"
#include "player/driving.h"

namespace player {

void PlayerPlugin::build(eng::App& app) const {
    app.insert_resource(PlayerState{}).add_message<items::PlaceItem>();
    app.add_systems(eng::Update, eng::systems<drive_vehicle>().in_set(PlayerSet).run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace player
