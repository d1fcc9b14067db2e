// The npc plugin: the speech message, the bubble layer and the speech systems, traffic,
// pedestrians, and how people and traffic react.
#include "npc/pedestrians.h"
#include "npc/reactions.h"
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
    add_reactions(app);
}

}  // namespace npc
