#include "props/props.h"

#include "common/common.h"
#include "landmark_sites/landmark_sites.h"
#include "props/items.h"
#include "props/planting.h"
#include "props/play.h"

namespace props {

void PropsPlugin::build(eng::App& app) const {
    const auto playing = eng::in_state(common::AppState::Playing);
    app.init_resource<TreeEdits>();
    app.init_resource<OreDeposits>();
    app.init_resource<TrunkWake>();
    app.init_resource<PlacedItems>();
    app.init_resource<stunts::StuntSites>();
    app.add_systems(eng::Startup, eng::systems<build_prop_assets>());
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<plant_trees, place_boulders, place_street_props, spawn_cows, place_stunt_ramps>()
                        .after(landmarks::LandmarkSet)
                        .in_set(PlantSet));
    app.add_systems(eng::FixedUpdate,
                    eng::systems<smash_props, bounce_pads>().after(kVehicleImpacts).run_if(playing));
    app.add_systems(eng::Update, eng::systems<settle_props, declutter_props, apply_tree_removals>().run_if(playing));
    app.add_systems(eng::Update, eng::systems<punch_props, burn_tnt_fuses, drive_cows, land_launched, wobble_trees,
                                              run_fountains, light_street_lamps, sleep_far_bodies>()
                                     .run_if(playing));
    app.add_systems(eng::Update, eng::systems<place_items, pick_up_placed, dig_ground>().run_if(playing));
    app.add_systems(eng::Update, eng::systems<wake_near_trunks, wake_near_street_props>().run_if(playing));
}

}  // namespace props
