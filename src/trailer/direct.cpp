// Which camera work each shot gets.
#include "trailer/recipes.h"

namespace trailer {

void direct_shot(eng::World& world, Director& director, std::uint8_t shot, float t) {
    switch (shot) {
        case 0: recipes::dawn_shot(world, director, t); break;
        case 1: recipes::road_shot(world, director, t); break;
        case 2: recipes::town_shot(world, director, t); break;
        case 3: recipes::cow_shot(world, director, t); break;
        case 4: recipes::launch_shot(world, director, t); break;
        case 5: recipes::ramp_shot(world, director, t); break;
        case 6: recipes::chase_shot(world, director, t); break;
        case 7: recipes::tank_shot(world, director, t); break;
        case 8: recipes::meteor_shot(world, director, t); break;
        case 9: recipes::kraken_shot(world, director, t); break;
        case 10: recipes::jet_shot(world, director, t); break;
        case 11: recipes::giant_shot(world, director, t); break;
        case 12: recipes::cannon_shot(world, director, t); break;
        case 13: recipes::rain_shot(world, director, t); break;
        case 14: recipes::ufo_shot(world, director, t); break;
        case 15: recipes::fireworks_shot(world, director, t); break;
        case 16: recipes::aurora_shot(world, director, t); break;
        case 17: recipes::sunset_shot(world, director, t); break;
        case 18: recipes::stinger_shot(world, director, t); break;
        case 19: recipes::karnaval_shot(world, director, t); break;
        default: break;
    }
}

}  // namespace trailer
