#include "sky/sky.h"

#include "common.h"
#include "sky/clock.h"

namespace sky {

void SkyPlugin::build(eng::App& app) const {
    // There from the start, so that nothing reading them finds them missing while loading.
    app.init_resource<TimeOfDay>().init_resource<Weather>().init_resource<SkyTint>();
    app.add_systems(eng::Update, eng::systems<advance_clock>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace sky
