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

// The road and vehicle shots, and the meteor.
void road_shot(eng::World& world, Director& director, float t);
void town_shot(eng::World& world, Director& director, float t);
void ramp_shot(eng::World& world, Director& director, float t);
void chase_shot(eng::World& world, Director& director, float t);
void tank_shot(eng::World& world, Director& director, float t);
void kraken_shot(eng::World& world, Director& director, float t);
void jet_shot(eng::World& world, Director& director, float t);
void meteor_shot(eng::World& world, Director& director, float t);
// The meteor shot's camera stand for a hit at `impact` of a rock coming along the flat `fall`.
glm::vec3 meteor_stand(eng::World& world, glm::vec3 impact, glm::vec2 fall);

}  // namespace trailer::recipes
