#include "sky/sky.h"

#include "common/common.h"
#include "engine/transform.h"
#include "sky/clock.h"
#include "sky/spawn.h"
#include "sky/update.h"

namespace sky {

void SkyPlugin::build(eng::App& app) const {
    // There from the start, so that nothing reading them finds them missing while loading.
    app.init_resource<TimeOfDay>().init_resource<Weather>().init_resource<SkyTint>();
    app.insert_resource(eng::DirectionalLightShadowMap{4096});
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_sky>());
    app.add_systems(eng::Update, eng::systems<advance_clock, update_sky, drift_clouds, refresh_reflection>().run_if(
                                     eng::in_state(common::AppState::Playing)));
    // Before visibility is propagated, so a lamp that goes dark is skipped the same frame.
    app.add_systems(eng::PostUpdate, eng::systems<hide_dark_lights>().before(eng::TransformPropagate));
}

}  // namespace sky
