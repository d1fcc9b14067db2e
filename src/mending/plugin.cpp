#include "common/common.h"
#include "mending/systems.h"

namespace mending {

void MendingPlugin::build(eng::App& app) const {
    app.init_resource<Mending>();
    app.add_systems(eng::Update, eng::systems<restore_crater_work, mark_new_road_craters, apply_fill_requests,
                                              run_road_crews, heal_open_ground, send_foresters, grow_saplings,
                                              dispatch_tow_trucks, tow_wrecks, drive_off, tend_crater_sights,
                                              blink_beacons, tend_street_props, put_it_back>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
    // Before any system runs, so that a request on the first frame of play is kept.
    app.add_message<FillCrater>();
    // The crews' posts go to the feed; an app without it still takes them.
    app.add_message<feed::Post>();
}

}  // namespace mending
