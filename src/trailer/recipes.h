#pragma once
// Each shot's camera work, one function a shot, called every frame of the shot with its time t
// in seconds (negative while it warms up).
#include <cstdint>

#include "trailer/trailer.h"

namespace trailer::recipes {

// The spectacles: places and shows rather than drives.
void dawn_shot(eng::World& world, Director& director, float t);
void cow_shot(eng::World& world, Director& director, float t);
void launch_shot(eng::World& world, Director& director, float t);
void giant_shot(eng::World& world, Director& director, float t);
void cannon_shot(eng::World& world, Director& director, float t);
void rain_shot(eng::World& world, Director& director, float t);
void ufo_shot(eng::World& world, Director& director, float t);
void fireworks_shot(eng::World& world, Director& director, float t);
void aurora_shot(eng::World& world, Director& director, float t);
void sunset_shot(eng::World& world, Director& director, float t);
void stinger_shot(eng::World& world, Director& director, float t);
void karnaval_shot(eng::World& world, Director& director, float t);

}  // namespace trailer::recipes
