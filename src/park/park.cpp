// The park's plugin: the layout once on entering play, and one unordered group every frame.
#include "park/park.h"

#include "common/common.h"
#include "park/systems.h"

namespace park {

void lay_out_park(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (!layout) return;
    lay_out(commands, **layout, *assets, *meshes, *materials);
}

void ParkPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.add_message<feed::Post>().add_message<feedback::Stamp>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<lay_out_park, place_flower_tubs>());
    app.add_systems(eng::Update, eng::systems<run_fountain, flock_pigeons, feed_pigeons, run_park_people,
                                              play_brass_band, walk_dogs, tip_busker, sit_on_benches, sell_ice_cream>()
                                     .in_set(common::UseThings)
                                     .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_busker_hat, offer_bench, offer_ice_cream>()
                                     .in_set(common::UseOffer)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace park
