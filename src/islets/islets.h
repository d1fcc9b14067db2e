#pragma once
// The islets beside the coast, each joined to the island by a bridged road and dressed with
// its sight: Mildly Chilly Isle's frozen pond, snowman and snowy pines, the Dunes' stepped
// pyramid among cacti, and the Speedway's kerbs, start gantry, grandstand, tyre walls and
// flags, with three racers lapping it while the player is near. The bridges serve every
// road that stands over water or well above the ground: a concrete structure round its
// carriageway (deck shell, girder, railings, piers, abutments with wing walls, lamps) and the
// colliders of its solid parts; the carriageway and its collider are the terrain's.
#include "engine/app.h"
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
#include <string_view>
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

// The bridges' lamp heads: a warm glow, made once per spawn pass.
eng::Handle<eng::StandardMaterial> lamp_material(eng::Assets<eng::StandardMaterial>& materials);

// Spawns the bridges of one road: "Bridge to <name>" (the deck), "Bridge lamps" and the
// static "Bridge railings" body. A road without bridge segments spawns nothing.
void build_bridges(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                   const eng::Handle<eng::StandardMaterial>& deck_material,
                   const eng::Handle<eng::StandardMaterial>& lamp_material, const worldgen::IslandLayout& layout,
                   const worldgen::Road& road, const std::string& name);

// ---- the sights ---------------------------------------------------------------------------

// "Dorvel Speedway", "Suspiciously Dorvel Dunes", "Mildly Chilly Isle"; "" for any other code.
std::string_view islet_name(worldgen::IsletKind kind);

// One sight's mesh and solid parts, both in world space.
struct Sight {
    meshgen::MeshBuilder mesh;
    std::vector<eng::ColliderPart> parts;
};

struct ChillyIsle {
    Sight sight;
    glm::vec3 pond{0.0f};     // the ice disc's centre on the ground
    glm::vec3 snowman{0.0f};  // its foot
    std::vector<glm::vec2> spots;  // every spot the pines' scatter recorded, in order
    std::vector<glm::vec3> pines;  // the feet of the pines that stand
    std::vector<float> pine_scales;
};
ChillyIsle build_chilly_isle(const worldgen::IslandLayout& layout, const worldgen::Islet& islet);
// The pond's own mesh: an ice disc of 33 m radius about its centre.
meshgen::MeshBuilder build_pond_mesh();

struct Dunes {
    Sight sight;
    float base = 0.0f;  // the pyramid's foot
    std::vector<glm::vec2> cacti;
};
Dunes build_dunes(const worldgen::IslandLayout& layout, const worldgen::Islet& islet);

// Nothing without a track road, with one past the road list or of fewer than two points.
std::optional<Sight> build_speedway(const worldgen::IslandLayout& layout, const worldgen::Islet& islet);

// ---- the racers and the plugin -----------------------------------------------------------

// A car lapping the speedway.
struct SpeedwayRacer {};

// The first speedway of the list, when it has a track road the layout knows.
const worldgen::Islet* speedway_of(const worldgen::IslandLayout& layout);

// What the once-a-second top-up does for the player at `player` with `racers` already out.
struct RacerCall {
    bool clear = false;             // take every racer away
    std::vector<std::uint32_t> slots;  // slots to make, in order
};
RacerCall racer_call(const worldgen::IslandLayout& layout, const worldgen::Islet& speedway, glm::vec3 player,
                     std::size_t racers);
// Where slot i starts: the track's point, the car's place beside it and its yaw.
struct RacerStart {
    float along = 0.0f;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
};
RacerStart racer_start(const worldgen::Road& track, std::uint32_t slot);

struct IsletsPlugin {
    void build(eng::App& app) const;
};

}  // namespace islets
