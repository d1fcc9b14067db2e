// The npc plugin: the speech message, the bubble layer and the speech systems, and traffic.
#include "npc/pedestrians.h"
#include "npc/speech.h"
#include "npc/traffic.h"

namespace npc {

void NpcPlugin::build(eng::App& app) const {
    app.add_message<Say>()
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_bubble_layer>())
        .add_systems(eng::Update,
                     eng::systems<speak, layout_bubbles>().run_if(eng::in_state(common::AppState::Playing)));
    add_traffic(app);
    add_pedestrians(app);
}

}  // namespace npc
