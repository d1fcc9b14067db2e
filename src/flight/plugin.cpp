// The flight module's table of contents.
#include "flight/flight.h"

namespace flight {

void FlightPlugin::build(eng::App& app) const {
    app.init_resource<Flight>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_runway_furniture, spawn_pfd>());
    app.add_systems(eng::Update, eng::systems<track_flight, update_pfd, update_papi_lamps>().chain().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace flight
