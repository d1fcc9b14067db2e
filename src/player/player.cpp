#include "player/player.h"

#include "camera/camera.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player/driving.h"
#include "player/edge.h"
#include "player/input.h"
#include "player/knockdown.h"
#include "player/on_foot.h"
#include "player/spawn.h"

namespace player {

void move_body(eng::Commands& commands, eng::Entity body, glm::vec3 to) {
    commands.queue("move_body", [body, to](eng::World& w) {
        if (auto* position = w.get_mut<eng::Position>(body)) position->value = to;
        if (auto* transform = w.get_mut<eng::Transform>(body)) transform->translation = to;
        if (auto* velocity = w.get_mut<eng::LinearVelocity>(body)) velocity->value = glm::vec3(0.0f);
    });
}

void PlayerPlugin::build(eng::App& app) const {
    const auto playing = eng::in_state(common::AppState::Playing);
    app.insert_resource(PlayerState{})
        .add_message<items::PlaceItem>()
        .add_systems(eng::Update, eng::systems<read_input, use_vehicle_key, drive_vehicle, use_hands, keep_in_world,
                                               eject_from_wreck, roll_out>()
                                      .chain()
                                      .in_set(PlayerSet)
                                      .run_if(playing))
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_player>())
        .add_systems(eng::PostUpdate, eng::systems<check_driver>().before<camera::follow_camera>().run_if(playing))
        .add_systems(eng::FixedUpdate, eng::systems<move_on_foot, carry_held>().run_if(playing));
}

}  // namespace player
