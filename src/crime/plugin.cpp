#include "crime/systems.h"

namespace crime {

void CrimePlugin::build(eng::App& app) const {
    app.insert_resource(CrimeDirector{})
        .add_message<feed::Post>()
        .add_message<npc::Say>()
        .add_message<economy::Earn>()
        .add_systems(eng::Update,
                     eng::systems<stage_crime, run_thieves>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace crime
