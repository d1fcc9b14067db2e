#include "chase/chase.h"
#include "chase/display.h"

namespace chase {

void ChasePlugin::build(eng::App& app) const {
    // The chase's systems run one after another, in this order, every frame of play: the
    // offences raise the level before the director looks at it, and the displays show what
    // the director left.
    app.init_resource<Wanted>().add_systems(
        eng::Update,
        eng::systems<build_wanted_hud, detect_offences, direct_pursuit, update_wanted_hud, update_map_search_zone,
                     dispatch_radio>()
            .chain()
            .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace chase
