#pragma once
// The gadgets of three vehicles: the light bars and siren of any vehicle whose siren is on, the
// fire truck's water cannon on the right mouse button, and the ice-cream van's trade (its horn
// calls the people about, and a van standing still sells to whoever reaches it).
#include <glm/glm.hpp>

#include "engine/app.h"

namespace vehicle_toys {

// The fire truck's jet, set only in a frame in which it sprays; fires along it go out.
struct WaterJet {
    glm::vec3 origin{0.0f};     // the nozzle, world
    glm::vec3 direction{0.0f};  // unit
    bool active = false;
};

// Where the jet's water is once it has flown `metres` from the nozzle: the drops leave at the
// spray's speed and fall as they go.
glm::vec3 jet_point(const WaterJet& jet, float metres);

// Whether a lamp of a light bar shows `elapsed` seconds into the game: red and blue take turns
// every 0.2 s, red first.
bool lamp_lit(double elapsed, bool blue);

struct VehicleToysPlugin {
    void build(eng::App& app) const;
};

}  // namespace vehicle_toys
