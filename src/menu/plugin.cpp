#include "menu/menu.h"

#include "job_request/job_request.h"
#include "menu/handler.h"
#include "menu/rebuild.h"

namespace menu {

void MenuPlugin::build(eng::App& app) const {
    const auto playing = [] { return eng::in_state(common::AppState::Playing); };
    app.init_resource<MenuState>().add_message<SaveRequest>();
    // The careers answer job requests once they exist; the menu asks already.
    app.add_message<careers::JobRequest>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<open_title>());

    // The garage's auto-repair joins with the garage, between the actions and the title camera.
    app.add_systems(eng::Update, eng::systems<handle_hotkeys, rebuild_menu, scroll_menu, pulse_pressed_button,
                                              handle_menu_actions, show_save_outcome, orbit_title_camera>()
                                     .in_set(MenuSet)
                                     .run_if(playing()));

    app.init_resource<MenuCursor>()
        .configure_sets(eng::Update, eng::SetConfig(MenuCursorSet).before(MenuSet))
        .add_systems(eng::Update, eng::systems<move_cursor>().in_set(MenuCursorSet).before(MenuSet).run_if(playing()));
}

}  // namespace menu
