#include "glider/systems.h"
#include "common/common.h"
#include "player/on_foot.h"

namespace glider {

void GliderPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    const auto playing = eng::in_state(common::AppState::Playing);
    app.insert_resource(Glider{})
        .add_message<economy::Earn>()
        .add_message<feedback::Stamp>()
        .add_systems(eng::Update,
                     eng::systems<place_stand, buy_glider, open_and_end, build_glide_chip, update_glide_chip>()
                         .in_set(common::UseThings)
                         .after(player::PlayerSet)
                         .run_if(playing))
        .add_systems(eng::Update, eng::systems<offer_stand>()
                                      .in_set(common::UseOffer)
                                      .after(player::PlayerSet)
                                      .run_if(playing)
                                      .run_if(eng::condition<common::use_key_down>()))
        .add_systems(eng::FixedUpdate, eng::systems<fly>().after<player::move_on_foot>().run_if(playing));
}

}  // namespace glider
