#include "hud/hud.h"

namespace hud {

void HudPlugin::build(eng::App& app) const {
    app.init_resource<HudState>();
    app.add_systems(eng::Update, eng::systems<read_notices>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace hud
