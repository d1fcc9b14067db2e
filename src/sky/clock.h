#pragma once
// The clock's per-frame step.
#include <optional>

#include "engine/app.h"
#include "sky/sky.h"

namespace sky {

// Advances the time of day and counts the days, then eases the rain, the fog and the special
// tint toward their targets. `last_seen` is the time it left behind a frame ago, to tell a
// clock set back by someone else from one that ran on.
void advance_clock(eng::Res<eng::Time> frame, eng::ResMut<TimeOfDay> clock, eng::ResMut<Weather> weather,
                   eng::ResMut<SkyTint> tint, eng::Local<std::optional<float>> last_seen);

}  // namespace sky
