#include "common/common.h"
#include "dunk/systems.h"

namespace dunk {

void DunkPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.insert_resource(Dunk{}).add_systems(
        eng::Update,
        eng::systems<place_tank, start_game, throw_ball, fly_ball, animate_mayor, build_added_ui, update_chip>()
            .in_set(common::UseThings)
            .after(player::PlayerSet)
            .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_line>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace dunk
