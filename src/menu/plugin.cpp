#include "menu/menu.h"

#include "delivery/delivery.h"
#include "events_state/events_state.h"
#include "job_request/job_request.h"
#include "menu/auto_repair.h"
#include "menu/catalogue_pages.h"
#include "menu/handler.h"
#include "menu/rebuild.h"

namespace menu {

void MenuPlugin::build(eng::App& app) const {
    const auto playing = [] { return eng::in_state(common::AppState::Playing); };
    app.init_resource<MenuState>().add_message<SaveRequest>().add_message<BuildHouseRequest>();
    // The backquote is read from what the keys type.
    app.add_message<eng::KeyboardInput>();
    // What the buttons send, registered here too, so the pages' presses go out in an app
    // without the careers, the deliveries, the pet cow or the world events that answer them.
    app.add_message<careers::JobRequest>()
        .add_message<delivery::OrderVehicle>()
        .add_message<pets::WhistleForPet>()
        .add_message<events::TriggerEvent>()
        .add_message<vehicles::RepairVehicle>()
        .add_message<economy::Earn>()
        .add_message<toys::SpawnToy>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<open_title>());

    app.add_systems(eng::Update, eng::systems<handle_hotkeys, rebuild_menu, scroll_menu, pulse_pressed_button,
                                              handle_menu_actions, handle_catalogue_presses, show_save_outcome, auto_repair, ask_showroom,
                                              orbit_title_camera>()
                                     .in_set(MenuSet)
                                     .run_if(playing()));

    app.init_resource<MenuCursor>()
        .configure_sets(eng::Update, eng::SetConfig(MenuCursorSet).before(MenuSet))
        // The pause key reads the telescope before the telescope reads the same Escape.
        .configure_sets(eng::Update, eng::SetConfig(MenuSet).before(stargazing::TelescopeSet))
        .add_systems(eng::Update, eng::systems<move_cursor>().in_set(MenuCursorSet).before(MenuSet).run_if(playing()));
}

}  // namespace menu
