#include "rivals/systems.h"

namespace rivals {

void RivalsPlugin::build(eng::App& app) const {
    // Nothing else may have put the task list in yet; the race's card needs it.
    if (!app.world().has_resource<tasks::Tasks>()) app.init_resource<tasks::Tasks>();
    app.init_resource<RivalDirector>()
        .add_message<npc::Say>()
        .add_message<economy::Earn>()
        .add_message<feedback::Stamp>()
        .add_systems(eng::Update,
                     eng::systems<spawn_rival, run_race>().chain().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace rivals
