#pragma once
// What the carriageway builder hands to the marking painters of one road. Only the
// road files include this.
#include "terrain/roads.h"
#include "terrain/surface_pieces.h"

namespace terrain {

struct RoadBuild {
    RoadBuild(const worldgen::Road& r, std::size_t i, const worldgen::IslandLayout& l, const RoadSegmentIndex& s)
        : road(r), index(i), layout(l), segments(s) {}

    const worldgen::Road& road;
    std::size_t index;
    const worldgen::IslandLayout& layout;
    const RoadSegmentIndex& segments;
    float half_width = 0.0f;
    float lift = 0.0f;
    float length = 0.0f;  // the stored length, for point look-ups
    bool town_street = false;
    bool loop = false;
    RoadPaintContext paint;
    glm::vec4 white{1.0f};
    glm::vec4 yellow{1.0f};
    glm::vec4 blue_grey{1.0f};
};

void add_town_street_markings(meshgen::MeshBuilder& builder, const RoadBuild& road);
void add_edge_lines(meshgen::MeshBuilder& builder, const RoadBuild& road);
void add_wide_centre_markings(meshgen::MeshBuilder& builder, const RoadBuild& road);
void add_country_centre_line(meshgen::MeshBuilder& builder, const RoadBuild& road);
void add_wheel_tracks(meshgen::MeshBuilder& builder, const RoadBuild& road);
void add_road_wear(meshgen::MeshBuilder& builder, const RoadBuild& road);

}  // namespace terrain
