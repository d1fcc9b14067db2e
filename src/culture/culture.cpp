#include "culture/culture.h"

#include "common/common.h"
#include "landmarks/landmarks.h"

#include "engine/log.h"

namespace culture {

void decorate_towns(eng::Commands commands, eng::Res<worldgen::IslandLayout> world,
                    eng::Res<worldgen::IslandOnly> island, eng::Res<props::PropAssets> assets,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    const Decorated d = decorate_world(*world, *island, *assets, *meshes, *materials, commands);
    if (d.ran)
        eng::log_info("Decorated the towns with a culture: {} things (and {} extras)", d.things, d.extras);
}

void CulturePlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<decorate_towns>().after<landmarks::plan_landmark_sites>())
        .add_systems(
            eng::Update,
            eng::systems<serve_snacks>().in_set(common::UseThings).run_if(eng::in_state(common::AppState::Playing)))
        .add_systems(eng::Update, eng::systems<offer_snack_stand>()
                                      .in_set(common::UseOffer)
                                      .run_if(eng::in_state(common::AppState::Playing))
                                      .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace culture
