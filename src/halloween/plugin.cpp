// The season's table of contents: the decor on entering play, then two groups of systems.
#include "common/common.h"
#include "halloween/systems.h"

namespace halloween {

void HalloweenPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.insert_resource(Calendar{date})
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_decor>())
        .add_systems(eng::Update,
                     eng::systems<decor_visibility, pumpkin_glow, smash_pumpkins, replace_pumpkins, haunted_house>()
                         .in_set(HalloweenDecorSet)
                         .in_set(HalloweenSet)
                         .run_if(eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<dress_pedestrians, ghost_cows, fly_eggs>()
                                      .in_set(HalloweenGuestSet)
                                      .in_set(HalloweenSet)
                                      .run_if(eng::in_state(common::AppState::Playing)))
        // A treater who has asked takes G before any stand or talker.
        .add_systems(eng::Update, eng::systems<trick_or_treat>()
                                      .in_set(common::UseAsked)
                                      .in_set(HalloweenGuestSet)
                                      .in_set(HalloweenSet)
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace halloween
