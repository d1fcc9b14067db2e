#include "common/common.h"
#include "golf/systems.h"

namespace golf {

void GolfPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    const auto playing = eng::in_state(common::AppState::Playing);
    app.insert_resource(Golf{})
        .add_systems(eng::Update,
                     eng::systems<play_round>().in_set(common::UseThings).after(player::PlayerSet).run_if(playing))
        .add_systems(eng::Update, eng::systems<offer_sign>()
                                      .in_set(common::UseOffer)
                                      .after(player::PlayerSet)
                                      .run_if(playing)
                                      .run_if(eng::condition<common::use_key_down>()))
        .add_systems(eng::Update, eng::systems<spawn_course, build_added_ui, update_aim_line, update_golf_panel,
                                               post_map_marker>()
                                      .run_if(playing));
}

}  // namespace golf
