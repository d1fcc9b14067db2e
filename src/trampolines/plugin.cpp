#include "trampolines/systems.h"

namespace trampolines {

void TrampolinesPlugin::build(eng::App& app) const {
    const auto playing = [] { return eng::in_state(common::AppState::Playing); };
    app.insert_resource(Trampolines{})
        .add_systems(eng::Update, eng::systems<spawn_trampolines, post_map_marker>().run_if(playing()))
        .add_systems(eng::Update,
                     eng::systems<note_jump, flip, mat_springs>().before(player::PlayerSet).run_if(playing()))
        .add_systems(eng::FixedPreUpdate, eng::systems<bounce>().run_if(playing()));
}

}  // namespace trampolines
