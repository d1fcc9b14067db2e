#include "fires/systems.h"

namespace fires {

void FiresPlugin::build(eng::App& app) const {
    app.init_resource<Fires>();
    app.add_systems(eng::Update, eng::systems<ignite_trees, burn_trees, douse_with_water_jet, light_fires,
                                              dispatch_fire_department, run_fire_crews>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace fires
