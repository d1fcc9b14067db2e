#include "fun/fun.h"

#include "common/common.h"
#include "fun/systems.h"

namespace fun {

void FunPlugin::build(eng::App& app) const {
    // Not ordered against the player: each reads what the last frame left.
    app.add_systems(eng::Update, eng::systems<dizzy_stars, startle_bystanders, gasp_bystanders, exhaust_backfire,
                                              splash_rings, running_dust>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace fun
