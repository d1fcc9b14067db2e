#include "storms/storms.h"

namespace storms {

void StormsPlugin::build(eng::App& app) const {
    app.init_resource<Storm>();
    app.add_systems(eng::Update, eng::systems<direct_storms, roll_thunder, strike_lightning, flicker_flashes,
                                              show_rainbow, find_pot_of_gold>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace storms
