#include "gadgets/gadgets.h"

namespace gadgets {

void GadgetsPlugin::build(eng::App& app) const {
    // Nobody takes crates yet but the phone; the world events will own this request.
    app.init_resource<GadgetState>()
        .add_message<events::DropCrate>()
        .add_systems(eng::Update,
                     eng::systems<place_street_gadgets, ring_phones, answer_phone, quick_change, tick_dare,
                                  use_vending_machines, tend_soda_cans, retire_knocked_gadgets, add_phone_chip,
                                  update_dare_chip, add_dare_chip, update_phone_chip>()
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace gadgets
