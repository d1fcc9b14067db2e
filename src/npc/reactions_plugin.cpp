// What the reactions add to the NPC plugin.
#include "npc/reactions.h"

namespace npc {

void add_reactions(eng::App& app) {
    app.add_systems(eng::Update, eng::systems<answer_horn, eject_jacked_drivers, knock_down_struck,
                                              report_traffic_jams, note_witnesses>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace npc
