#include "tanks/tanks.h"

namespace tanks {

void TanksPlugin::build(eng::App& app) const {
    app.init_resource<Army>()
        .add_message<feed::Post>()
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<build_tank_assets, place_surplus_tank>())
        .add_systems(eng::Update, eng::systems<fire_tank_guns>().in_set(TankFire).run_if(
                                      eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<fit_turrets, aim_turrets, fly_shells, dispatch_army>().run_if(
                                      eng::in_state(common::AppState::Playing)));
}

}  // namespace tanks
