#include "north/north.h"

#include "common/common.h"
#include "landmarks/landmarks.h"
#include "north/systems.h"

namespace north {

void NorthPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    // After the landmarks, as the mainland's and the woods' populations go.
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<populate_north>().after<landmarks::spawn_landmarks>());
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_tunnel_lights>());
    app.add_systems(eng::Update, eng::systems<tunnel_gloom, place_tunnel_lights, chimney_smoke, mark_treat_places,
                                              sauna_and_fika, snowman_hits, note_north_firsts, snowball_hits>()
                                     .in_set(common::UseThings)
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_treat>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
    // After the hands, which drop what they hold on the same E.
    app.add_systems(eng::Update, eng::systems<make_snowball>()
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace north
