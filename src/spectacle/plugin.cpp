#include "spectacle/spectacle.h"

namespace spectacle {

void SpectaclePlugin::build(eng::App& app) const {
    app.insert_resource(Storm{})
        .insert_resource(BouncyDay{})
        .add_systems(eng::Startup, eng::systems<build_assets>())
        .add_systems(eng::Update, eng::systems<giant_cow_walk, duck_bob, storm_tick, rainbow_fade, storm_flash,
                                               bouncy_day_tick, crossing_walk>()
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace spectacle
