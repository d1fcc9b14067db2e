#pragma once
// The gadgets of three vehicles: the light bars and siren of any vehicle whose siren is on, the
// fire truck's water cannon on the right mouse button, and the ice-cream van's trade (its horn
// calls the people about, and a van standing still sells to whoever reaches it).
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <span>

#include "engine/app.h"

namespace vehicle_toys {

// The jet is traced along its drops' fall in this many straight pieces.
inline constexpr int kJetPieces = 6;

// The fire truck's jet, set only in a frame in which it sprays; fires along it go out.
struct WaterJet {
    glm::vec3 origin{0.0f};     // the nozzle, world
    glm::vec3 direction{0.0f};  // unit, as the water leaves the nozzle
    bool active = false;
    // The way the water goes, the way it is traced for what it hits: from the nozzle along
    // its fall, piece by piece, to the first thing it hits or the end of its reach. What it
    // knocks over lies at its end; what is along it gets wet.
    std::array<glm::vec3, kJetPieces + 1> path{};
    std::uint8_t path_points = 0;  // of `path`; none while it does not spray

    std::span<const glm::vec3> points() const { return {path.data(), path_points}; }
};

// Where the jet's water is once it has flown `metres` from the nozzle: the drops leave at the
// spray's speed and fall as they go.
glm::vec3 jet_point(const WaterJet& jet, float metres);

// How far `p` is from the jet's path; infinite while it does not spray.
float distance_to_jet(const WaterJet& jet, glm::vec3 p);

// Whether a lamp of a light bar shows `elapsed` seconds into the game: red and blue take turns
// every 0.2 s, red first.
bool lamp_lit(double elapsed, bool blue);

struct VehicleToysPlugin {
    void build(eng::App& app) const;
};

}  // namespace vehicle_toys
