#pragma once
// The sky's colour rule in its parts, for painters that work one part out once for many
// directions.
#include <glm/glm.hpp>

#include <cmath>

#include "noise/noise.h"
#include "sky/sky.h"

namespace sky {

// How far up the gradient a unit direction at height `y` >= 0 looks: 0 all horizon, 1 all zenith.
inline float zenith_weight(float y) { return std::pow(smoothstep((y + 0.02f) / 0.57f), 0.7f); }

// The glow round the sun, `c` being the cosine of the angle to it clamped at 0.
inline float sun_glow(float c) {
    const float c2 = c * c;
    const float c4 = c2 * c2;
    const float c8 = c4 * c4;
    const float c64 = c8 * c8 * c8 * c8 * c8 * c8 * c8 * c8;
    return 0.55f * c4 * c2 + 1.2f * c64;
}

// The sky above the horizon at zenith weight `b` and sun cosine `c`.
inline glm::vec3 sky_above(float b, float c, const SkyPalette& palette) {
    return palette.zenith * b + palette.horizon * (1.0f - b) + sun_glow(c) * palette.glow;
}

}  // namespace sky
