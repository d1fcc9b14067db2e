#include "glitches/systems.h"
#include "glitches/trips.h"
#include "menu/menu.h"

namespace glitches {

void GlitchesPlugin::build(eng::App& app) const {
    const auto playing = eng::in_state(common::AppState::Playing);
    app.insert_resource(Glitches{})
        .add_message<FeatureSeen>()
        .add_message<StartHotfix>()
        .add_message<EnterDevRoom>()
        // The console sends this; registering it here too lets the layer run without the events module.
        .add_message<events::TriggerEvent>()
        .add_message<eng::KeyboardInput>()
        // The console exists: Enter and the backquote open it in play.
        .insert_resource(menu::ConsoleKey{})
        .add_message<npc::Say>()
        .add_message<common::Shake>()
        .init_resource<characters::CharacterMods>()
        .add_systems(eng::Startup, eng::systems<build_glitch_assets>())
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_glitch_ui>())
        .add_systems(eng::Update, eng::systems<run_hotfixes, apply_character_mods, spot_glitched_characters,
                                               record_found_issues, show_issue_cards>()
                                      .chain()
                                      .run_if(playing))
        .add_systems(eng::Update,
                     eng::systems<tactical_flop, measure_flop>().chain().after(player::PlayerSet).run_if(playing))
        // Walls give way, then trips out of the game: after the flop, in the order the way
        // out and back needs.
        .add_systems(eng::Update, eng::systems<run_noclip_trial, dig_through_world, enter_dev_room, run_dev_room, move_dev_dummy>()
                                      .chain()
                                      .after<measure_flop>()
                                      .after(player::PlayerSet)
                                      .run_if(playing))
        // A helicopter knocked down pays before the T-pose system takes its flight away.
        .add_systems(eng::Update, eng::systems<fly_helicopters, tpose_pedestrians>().chain().run_if(playing))
        // After the menu's keys, so the frame that opens the console already draws it.
        .add_systems(eng::Update,
                     eng::systems<console_input, draw_console>().chain().after(menu::MenuSet).run_if(playing))
        .add_systems(eng::Update, eng::systems<schedule_kraken, run_kraken_grip>().chain().run_if(playing))
        .add_systems(eng::Update,
                     eng::systems<make_noodles, duplicate_cows, release_wheels, run_free_range_wheels>().run_if(playing));
}

}  // namespace glitches
