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
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<lay_out_park>());
    app.add_systems(eng::Update, eng::systems<run_fountain, flock_pigeons, run_park_people, play_brass_band,
                                              sit_on_benches>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace park
