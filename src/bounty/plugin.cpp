#include "bounty/systems.h"

namespace bounty {

void BountyPlugin::build(eng::App& app) const {
    app.insert_resource(Bounty{})
        .add_message<npc::Say>()
        .add_message<economy::Earn>()
        .add_message<feedback::Stamp>()
        .add_systems(eng::Update, eng::systems<run_bounty, collect_bounty, animate_marker, build_bounty_hud,
                                               update_bounty_chip, move_bounty_dot>()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace bounty
