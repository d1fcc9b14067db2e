#include "player/player.h"

#include "camera.h"
#include "common.h"
#include "player/driving.h"
#include "player/input.h"
#include "player/spawn.h"

namespace player {

void PlayerPlugin::build(eng::App& app) const {
    const auto playing = eng::in_state(common::AppState::Playing);
    app.insert_resource(PlayerState{})
        .add_message<items::PlaceItem>()
        .add_systems(eng::Update, eng::systems<read_input>().in_set(PlayerSet).run_if(playing))
        .add_systems(eng::Update, eng::systems<use_vehicle_key>().in_set(PlayerSet).run_if(playing))
        .add_systems(eng::Update, eng::systems<drive_vehicle>().in_set(PlayerSet).run_if(playing))
        .add_systems(eng::Update, eng::systems<eject_from_wreck>().in_set(PlayerSet).run_if(playing))
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_player>())
        .add_systems(eng::PostUpdate, eng::systems<check_driver>().before<camera::follow_camera>().run_if(playing));
}

}  // namespace player
