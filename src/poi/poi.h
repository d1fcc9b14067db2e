#pragma once
// Lettered discs on the map for the places worth going to, in the letters and colours of
// the map's legend. They are built once, as soon as the places are known: a sport's record
// holds them back until its place is; an app without that sport (a test's) gives it no disc
// and holds nothing back. A stunt jump's disc goes once that jump is done.
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "landmarks/landmarks.h"

namespace bowling {
struct Bowling;
}
namespace parking {
struct Academy;
}
namespace races {
struct Races;
}
namespace soccer {
struct Soccer;
}
namespace stunts {
struct StuntSites;
}
namespace worldgen {
struct IslandLayout;
}

namespace poi {

// On each marker: what the map's tooltip names it, and for a stunt jump, which.
struct Poi {
    std::string label;
    std::optional<std::size_t> stunt;
};

struct Place {
    glm::vec3 at{0.0f};
    glm::vec4 colour{1.0f};  // sRGB
    std::string glyph;
    std::string label;
    std::size_t legend_row = 0;  // the legend's row for its kind
    std::optional<std::size_t> stunt;
};

// Where the places come from; a null record is a sport the app was built without.
struct Sources {
    const soccer::Soccer* soccer = nullptr;
    const bowling::Bowling* bowling = nullptr;
    const races::Races* races = nullptr;
    const stunts::StuntSites* stunts = nullptr;
    const landmarks::LandmarkSites* sites = nullptr;
    const parking::Academy* academy = nullptr;
    const worldgen::IslandLayout* layout = nullptr;
};

// Whether every place the game has is known: the landmarks are listed, the arena placed,
// and the time trials and stunt jumps there.
bool places_known(const Sources& from);

// The places to mark, in the order their markers are made: the arena, the alley, the time
// trials, the stunt jumps, the first sight of each kind, every human cannon, the academy,
// every zipline and every Gas & Paint station.
std::vector<Place> places_to_mark(const Sources& from);
// The landmarks' share of them alone.
std::vector<Place> places_to_mark(const landmarks::LandmarkSites& sites);

// One marker, centred on its place on the map layer `layer` (the map's picture), for the map
// region shown now.
eng::Entity spawn_marker(eng::Commands& commands, eng::Entity layer, const Place& place);

struct PoiPlugin {
    void build(eng::App& app) const;
};

}  // namespace poi
