#pragma once
// Lettered discs on the map for the places worth going to, in the letters and colours of
// the map's legend. They are built once, as soon as the places are known; only the places
// of the modules in the game are marked.
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "landmarks/landmarks.h"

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
};

// The places to mark, in the order their markers are made: the first sight of each kind, then
// every human cannon, then every zipline.
std::vector<Place> places_to_mark(const landmarks::LandmarkSites& sites);

// One marker, centred on its place on the map layer `layer` (the map's picture), for the map
// region shown now.
eng::Entity spawn_marker(eng::Commands& commands, eng::Entity layer, const Place& place,
                         std::optional<std::size_t> stunt = std::nullopt);

struct PoiPlugin {
    void build(eng::App& app) const;
};

}  // namespace poi
