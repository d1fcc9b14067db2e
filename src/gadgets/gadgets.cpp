#include "common/common.h"
#include "gadgets/gadgets.h"

namespace gadgets {

void GadgetsPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    // The phone's crate call sends this request; the world events drop the crate.
    app.init_resource<GadgetState>().add_message<events::DropCrate>().add_systems(
        eng::Update, eng::systems<place_street_gadgets, ring_phones, tick_dare, tend_soda_cans, retire_knocked_gadgets,
                                  add_phone_chip, update_dare_chip, add_dare_chip, update_phone_chip>()
                         .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(
        eng::Update,
        eng::systems<answer_phone>().in_set(common::UseAsked).run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(
        eng::Update,
        eng::systems<quick_change>().in_set(common::UseThings).run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<use_vending_machines>()
                                     .in_set(common::UseThings)
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_vending_machine>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace gadgets
