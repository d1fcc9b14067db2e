#include "spray/spray.h"

#include "spray/systems.h"

namespace spray {

void SprayPlugin::build(eng::App& app) const {
    // The repaint comes after the pursuit director, so that its reset of the wanted record
    // holds until the next frame's chase; chained, so the three keep the order written here.
    app.init_resource<Escape>().init_resource<Stations>().add_systems(
        eng::Update, eng::systems<repaint_at_station, spawn_paint_shops, attendant_calls>()
                         .chain()
                         .after<chase::direct_pursuit>()
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace spray
