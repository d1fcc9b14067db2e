#pragma once
// The islets' bridges: wherever a road stands over water or well above the ground, a
// concrete structure round its carriageway (deck shell, girder, railings, piers,
// abutments with wing walls, lamps) and the colliders of its solid parts. The
// carriageway and its collider are the terrain's.
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "solids/solids.h"
#include "terrain/road_index.h"
#include "worldgen/layout.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace islets {

// Everything the bridges of one road are made of, before anything is spawned.
struct BridgeParts {
    meshgen::MeshBuilder deck;   // all but the lamp heads
    meshgen::MeshBuilder lamps;  // the lamp heads, drawn glowing
    std::vector<solids::SolidPiece> solids;
    std::int32_t segments = 0;  // bridge segments of the road; piers and lamps go by it
};

// A line the islets' bridge builder measures along: an origin and a direction.
struct BridgeLine {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f};
};

// Piers stand under every fourth bridge segment from the first.
bool pier_on_segment(std::int32_t segment);
// The side of the lamp on bridge segment `segment` (+1 right of travel, -1 left), when it
// has one: every sixth from the fourth, changing sides each time.
std::optional<float> lamp_side(std::int32_t segment);

// The corners C + S (x -/+ b) + (0, a or c, 0) across the road at sample k, going round.
std::array<glm::vec3, 4> section_rect(const std::vector<terrain::RoadStripSample>& samples, std::size_t k, float x,
                                      float b, float a, float c);
// An upright quad of width 2w at distance t along line i, from h0 to h1 above it.
std::array<glm::vec3, 4> quad_on_line(const std::vector<BridgeLine>& lines, std::size_t i, float t, float w,
                                      float h0, float h1);
// A closed tube through sections of equal point counts, capped when they have three or more.
void loft_sections(meshgen::MeshBuilder& mesh, const std::vector<std::vector<glm::vec3>>& sections,
                   glm::vec4 colour);

BridgeParts bridge_parts(const worldgen::IslandLayout& layout, const worldgen::Road& road);

// Spawns the bridges of one road: "Bridge to <name>" (the deck), "Bridge lamps" and the
// static "Bridge railings" body. A road without bridge segments spawns nothing.
void build_bridges(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                   const eng::Handle<eng::StandardMaterial>& deck_material,
                   const eng::Handle<eng::StandardMaterial>& lamp_material, const worldgen::IslandLayout& layout,
                   const worldgen::Road& road, const std::string& name);

}  // namespace islets
