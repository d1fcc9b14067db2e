#include "wardrobe/systems.h"

namespace wardrobe {

void WardrobePlugin::build(eng::App& app) const {
    const auto playing = eng::in_state(common::AppState::Playing);
    app.add_message<WardrobeRequest>().init_resource<LookDirty>();
    // A hat queued onto a head that the rebuild despawned first would be left at the origin.
    app.add_systems(eng::Update, eng::systems<apply_paint, launch_flying_hats, apply_underglow, handle_requests,
                                              spin_propeller>()
                                     .run_if(playing));
    app.add_systems(eng::Update, eng::systems<respawn_player_body>().after<handle_requests>().run_if(playing));
    app.add_systems(eng::PreUpdate, eng::systems<sync_look_at_start>().run_if(playing));
}

}  // namespace wardrobe
