#include "hud/hud.h"

#include "hud/board.h"
#include "hud/compass.h"
#include "hud/gauges.h"
#include "hud/hotbar.h"
#include "hud/map.h"
#include "hud/panels.h"

namespace hud {

void HudPlugin::build(eng::App& app) const {
    app.init_resource<HudState>();
    // The tree shows the pictures, so their resources must be in before it is spawned.
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<build_region_maps, spawn_hud>().chain());
    app.add_systems(eng::Update, eng::systems<read_notices, update_top_left, rise_popups, show_notices, update_combo,
                                              update_compass, update_hotbar, drop_swim_hint, leave_popups_behind>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<track_map_region, update_map_tip, place_map_legend, show_legend_rows>().run_if(
                                     eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<toggle_hud_keys, update_minimap, update_map_controls, lift_open_map>().run_if(
                                     eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<update_dock, pin_task_guide, update_task_list, place_markers,
                                              update_vehicle_panel>().run_if(
                                     eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::PostUpdate, eng::systems<hide_hud_pieces>()
                                         .before(eng::TransformPropagate)
                                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace hud
