#include "chase/chase.h"

namespace chase {

void ChasePlugin::build(eng::App& app) const {
    // The chase's systems run one after another, in this order, every frame of play: the
    // offences raise the level before the director looks at it.
    app.init_resource<Wanted>().add_systems(
        eng::Update,
        eng::systems<detect_offences, direct_pursuit>().chain().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace chase
