#include "common/common.h"
#include "kites/systems.h"

namespace kites {

void KitesPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.insert_resource(Kite{}).add_systems(eng::Update,
                                            eng::systems<place_stall, buy_kite, fly_kite, build_added_ui, update_chip>()
                                                .in_set(common::UseThings)
                                                .after(player::PlayerSet)
                                                .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_kite_stall>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace kites
