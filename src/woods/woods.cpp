#include "woods/woods.h"

#include "common/common.h"
#include "landmarks/landmarks.h"
#include "woods/systems.h"

namespace woods {

void WoodsPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    // After the landmarks, as the north's population goes; the wolves come with the woods.
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<populate_woods, spawn_wolves>().after<landmarks::spawn_landmarks>());
    app.add_systems(
        eng::Update,
        eng::systems<mark_woods_shops, run_cuckoo_clock, burst_leaf_piles, serve_woods_vendors, track_woods_firsts,
                     drift_falling_leaves, ring_cowbells, spawn_fireflies, steer_wolves, send_caravan_convoy>()
            .in_set(common::UseThings)
            .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_woods_vendor>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace woods
