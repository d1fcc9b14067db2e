#include "police/police.h"

#include "chase/chase.h"

namespace police {

void PolicePlugin::build(eng::App& app) const {
    // The whole group runs ahead of the pursuit director, which reads what it leaves in the
    // wanted record this frame: the arrest meter, the helicopter's sighting, the on-air flag.
    // Chained, so their order is the one written here and not whatever the scheduler picks.
    app.init_resource<PoliceDesk>().add_systems(
        eng::Update,
        eng::systems<deploy_officers, run_officers_on_foot, place_roadblocks, puncture_tyres, fly_police_helicopter,
                     hit_police_helicopter, drop_helicopter_wreck, fly_news_helicopter, impound_car>()
            .chain()
            .before<chase::direct_pursuit>()
            .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace police
