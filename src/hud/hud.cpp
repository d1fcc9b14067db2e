#include "hud/hud.h"

#include "hud/panels.h"

namespace hud {

void HudPlugin::build(eng::App& app) const {
    app.init_resource<HudState>();
    app.add_systems(eng::Update, eng::systems<read_notices, update_top_left, rise_popups, show_notices, update_combo>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace hud
