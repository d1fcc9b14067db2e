#include "police/police.h"

#include "chase/chase.h"

namespace police {

void PolicePlugin::build(eng::App& app) const {
    // Ahead of the pursuit director, which reads the arrest meter they fill.
    app.init_resource<PoliceDesk>().add_systems(
        eng::Update,
        eng::systems<run_officers_on_foot>()
            .chain()
            .before<chase::direct_pursuit>()
            .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace police
