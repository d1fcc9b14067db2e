#pragma once
// Wet ground in the rain: a wetness level that soaks in quickly and dries slowly, and
// the road and ground materials repainted from it, the road darker and glossier.
#include <optional>

#include "engine/app.h"
#include "engine/render.h"

namespace wet {

// 0 dry, 1 soaked; follows the current rain with a lag. Not saved.
struct Wetness {
    float level = 0.0f;
};

// The level that rain of strength `rain` soaks the ground to: dry below 0.15, soaked from 0.7.
float wetness_target(float rain);
// The level after `dt` seconds of rain `rain`: dry to soaked in 10 s, back in 90 s.
float soak(float level, float rain, float dt);
// Whether the materials need repainting for `level`, given the level painted last (none yet).
bool needs_repaint(std::optional<float> painted, float level);

// The road surface and the ground at a wetness level; everything else of them stays.
void paint_road(eng::StandardMaterial& road, float level);
void paint_ground(eng::StandardMaterial& ground, float level);

struct WetPlugin {
    void build(eng::App& app) const;
};

}  // namespace wet
