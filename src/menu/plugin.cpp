#include "menu/menu.h"

namespace menu {

void MenuPlugin::build(eng::App& app) const {
    const auto playing = [] { return eng::in_state(common::AppState::Playing); };
    // The save plugin registers the request as well; the second registration keeps the first.
    app.init_resource<MenuState>().add_message<SaveRequest>();
    // open_title joins eng::OnEnter(common::AppState::Playing) with the title page; until then
    // play starts at once.

    // In this order: handle_hotkeys, rebuild_menu, scroll_menu, pulse_pressed_button,
    // handle_menu_actions, auto_repair, orbit_title_camera. The ones not here yet join at
    // their places.
    app.add_systems(eng::Update, eng::systems<handle_hotkeys, scroll_menu, orbit_title_camera>()
                                     .in_set(MenuSet)
                                     .run_if(playing()));

    app.init_resource<MenuCursor>()
        .configure_sets(eng::Update, eng::SetConfig(MenuCursorSet).before(MenuSet))
        .add_systems(eng::Update, eng::systems<move_cursor>().in_set(MenuCursorSet).before(MenuSet).run_if(playing()));
}

}  // namespace menu
