#include "props/props.h"

#include "common/common.h"
#include "landmark_sites/landmark_sites.h"
#include "props/planting.h"

namespace props {

void PropsPlugin::build(eng::App& app) const {
    // Settling, decluttering, the hits and the placed items join as they are built; until
    // then `Declutter` stays unread and a punch fells no tree.
    app.init_resource<TreeEdits>();
    app.init_resource<OreDeposits>();
    app.init_resource<TrunkWake>();
    app.add_systems(eng::Startup, eng::systems<build_prop_assets>());
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<plant_trees, place_boulders>().after(landmarks::LandmarkSet).in_set(PlantSet));
    app.add_systems(eng::Update, eng::systems<wake_near_trunks>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace props
