#include "delivery/systems.h"

namespace delivery {

void DeliveryPlugin::build(eng::App& app) const {
    app.add_message<OrderVehicle>()
        .init_resource<Inbound>()
        .add_systems(eng::Startup, eng::systems<build_beam_assets>())
        .add_systems(eng::Update, eng::systems<place_ordered_vehicles, drive_deliveries, animate_highlights,
                                               add_inbound_chips, update_inbound>()
                                      .chain()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace delivery
