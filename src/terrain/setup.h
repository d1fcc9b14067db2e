#pragma once
// The terrain's one-off build when play begins.
#include "engine/app.h"

namespace terrain {

// Paints the ground, spawns the chunks with their colliders, the sea and its floor, the
// roads, pavements and kerbs with theirs, and the walls at the world's edge; leaves the
// ground colours, texture and materials behind as resources. Does nothing without a layout.
void setup_terrain(eng::World& world);

}  // namespace terrain
