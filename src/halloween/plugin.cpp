// The season's table of contents: the decor on entering play, then two groups of systems.
#include "culture/culture.h"
#include "halloween/systems.h"

namespace halloween {

void HalloweenPlugin::build(eng::App& app) const {
    app.insert_resource(Calendar{date})
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_decor>())
        .add_systems(eng::Update, eng::systems<decor_visibility, pumpkin_glow, smash_pumpkins, replace_pumpkins,
                                               haunted_house>()
                                      .in_set(HalloweenDecorSet)
                                      .in_set(HalloweenSet)
                                      .run_if(eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<dress_pedestrians, ghost_cows, fly_eggs>()
                                      .in_set(HalloweenGuestSet)
                                      .in_set(HalloweenSet)
                                      .run_if(eng::in_state(common::AppState::Playing)))
        // G is spent on a treat before any stand reads it.
        .add_systems(eng::Update, eng::systems<trick_or_treat>()
                                      .before<culture::serve_snacks>()
                                      .in_set(HalloweenGuestSet)
                                      .in_set(HalloweenSet)
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace halloween
