// Which camera work each shot gets.
#include "trailer/recipes.h"

namespace trailer {

void direct_shot(eng::World& world, Director& director, std::uint8_t shot, float t) {
    switch (shot) {
        case 1: recipes::road(world, director, t); break;
        case 2: recipes::town(world, director, t); break;
        case 5: recipes::ramp(world, director, t); break;
        case 6: recipes::chase(world, director, t); break;
        case 7: recipes::tank(world, director, t); break;
        case 8: recipes::meteor(world, director, t); break;
        case 9: recipes::kraken(world, director, t); break;
        case 10: recipes::jet(world, director, t); break;
        default: break;
    }
}

}  // namespace trailer
