// Which camera work each shot gets.
#include "trailer/recipes.h"

namespace trailer {

void direct_shot(eng::World& world, Director& director, std::uint8_t shot, float t) {
    (void)world;
    (void)director;
    (void)t;
    switch (shot) {
        default: break;
    }
}

}  // namespace trailer
