// The npc plugin: for now the speech message, the bubble layer and the speech systems.
#include "npc/speech.h"

namespace npc {

void NpcPlugin::build(eng::App& app) const {
    app.add_message<Say>()
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_bubble_layer>())
        .add_systems(eng::Update,
                     eng::systems<speak, layout_bubbles>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace npc
