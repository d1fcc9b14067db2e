#include "sky/sky.h"

#include <cmath>
#include <numbers>

#include "common/common.h"
#include "engine/transform.h"
#include "sky/clock.h"
#include "sky/spawn.h"
#include "sky/update.h"

namespace sky {

float sun_height(float f) {
    constexpr float pi = std::numbers::pi_v<float>;
    float angle = 0.0f;
    if (f >= 0.2f && f < 0.8f)
        angle = (f - 0.2f) / 0.6f * pi;
    else if (f >= 0.8f)
        angle = (f - 0.8f) / 0.4f * pi + pi;
    else
        angle = (f + 0.2f) / 0.4f * pi + pi;
    const float c = 0.9f * std::cos(angle), s = std::sin(angle);
    return s / std::sqrt(c * c + s * s + 0.1764f);
}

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
