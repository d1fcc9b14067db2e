#pragma once
// Each shot's camera work, one function a shot, called every frame of the shot with its time t
// in seconds (negative while it warms up).
#include <cstdint>

#include "trailer/trailer.h"

namespace trailer::recipes {

void road(eng::World& world, Director& director, float t);
void town(eng::World& world, Director& director, float t);
void ramp(eng::World& world, Director& director, float t);
void chase(eng::World& world, Director& director, float t);
void tank(eng::World& world, Director& director, float t);
void kraken(eng::World& world, Director& director, float t);
void jet(eng::World& world, Director& director, float t);
void meteor(eng::World& world, Director& director, float t);
// The meteor shot's camera stand for a hit at `impact` of a rock coming along the flat `fall`.
glm::vec3 meteor_stand(eng::World& world, glm::vec3 impact, glm::vec2 fall);

}  // namespace trailer::recipes
