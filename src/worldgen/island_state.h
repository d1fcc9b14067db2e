#pragma once
// What the island layout generator keeps between its phases. Internal to the
// generator: each phase reads what the earlier ones wrote.
#include "worldgen/generator.h"

#include <vector>

namespace worldgen {

struct Airport {
    glm::vec2 centre{0.0f};
    float angle = 0.0f;  // direction of the runway
    float level = 4.0f;
};

struct IslandBuild {
    std::uint64_t seed = 0;
    std::uint32_t gen = 0;
    LayoutStream stream{0};
    HeightShape shape;
    std::vector<float> heights;
    // Town plateaus and the runway, blended into the heights after the airport.
    std::vector<float> level_weight;
    std::vector<float> level_target;
    std::vector<Town> towns;
    Airport airport;
    std::vector<Islet> islets;
    std::vector<Road> roads;
    std::vector<Place> places;
    // Left by the road imprint: how strongly each cell follows its road (the
    // lot foundations fade out against it) and the carriageway mask.
    std::vector<float> road_weight;
    std::vector<std::uint8_t> road_mask;
    glm::vec2 quarry{0.0f};
    std::vector<GroundKind> ground_kinds;
};

void place_towns(IslandBuild& b);
void place_airport(IslandBuild& b);
void blend_levelling(IslandBuild& b);
void raise_islets(IslandBuild& b);
void build_road_network(IslandBuild& b);
void imprint_roads(IslandBuild& b);
void place_landmarks(IslandBuild& b);
void paint_ground(IslandBuild& b);
void name_islets(IslandBuild& b);
// After assembly: the lots and their foundations, written into the layout.
void lay_out_lots(IslandBuild& b, IslandLayout& layout);

}  // namespace worldgen
