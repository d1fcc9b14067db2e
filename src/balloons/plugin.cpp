#include "balloons/systems.h"

namespace balloons {

void BalloonsPlugin::build(eng::App& app) const {
    app.add_message<items::PlaceItem>()
        .add_message<npc::Say>()
        .add_message<feedback::Stamp>()
        .add_systems(eng::Update, eng::systems<tie_balloons, float_balloons, lift_anchors, pop_on_click, remark_on_cows>()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace balloons
