#pragma once
// The lands east of the strait once play begins: the interstate's bridges, gantries,
// billboards and the closed portal at the edge of the world, the desert's cacti, scrub and
// tumbleweeds, the oil town's pumpjacks and the desert towns' water towers; and, every frame,
// the region title cards with the sky's regional weights, the wind rolling the tumbleweeds and
// the pumpjacks nodding. The sign gantry is shared with the north and the woods.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "solids/solids.h"
#include "worldgen/layout.h"

namespace mainland {

// ---- the sign gantry ---------------------------------------------------------------------

// An overhead sign across the road at `at` (on the centre line, y the surface), readable by
// drivers travelling along `direction` (x and z; none reads as -Z): two posts `half_width` +
// 1.8 m out, a beam, a bordered board and the lettering. Pushes exactly the two posts' solids,
// in post order (left of travel first). Colours are linear.
void add_sign_gantry(meshgen::MeshBuilder& builder, std::vector<solids::SolidPiece>& solids,
                     const worldgen::IslandLayout& layout, glm::vec3 at, glm::vec3 direction, float half_width,
                     const std::vector<std::string>& lines, glm::vec4 board_colour, glm::vec4 text_colour);
// The board's width for a road of that half width.
float gantry_board_width(float half_width);

// ---- the scenery -------------------------------------------------------------------------

// The pumpjack's nodding beam, a child of its base.
struct Pumpjack {
    float phase = 0.0f;  // radians
};

// The scenery's one stream, counting what it hands out.
struct SceneryStream {
    SplitMix64 rng;
    std::uint64_t taken = 0;
    float u() {
        ++taken;
        return rng.next_unit();
    }
    std::uint64_t m() {
        ++taken;
        return rng.next_u64();
    }
};
SceneryStream scenery_stream(std::uint64_t world_seed);

struct CactusSpot {
    std::uint64_t variant = 0;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    float scale = 1.0f;
};

struct PumpjackSpot {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    float phase = 0.0f;
};

struct WaterTowerSpot {
    std::size_t town = 0;
    glm::vec3 at{0.0f};
    meshgen::MeshBuilder mesh;  // in the tower's own frame
};

inline constexpr std::size_t kScrubChunks = 64;
inline constexpr std::uint32_t kMaxTumbleweeds = 70;

// Everything the pass makes, before anything is spawned.
struct SceneryPlan {
    std::vector<std::pair<std::size_t, std::string>> bridges;  // road, the name it is signed with
    meshgen::MeshBuilder signs;                                // gantries, billboards, the portal
    std::vector<solids::SolidPiece> sign_solids;
    std::vector<glm::vec3> gantry_sites;  // the road point under each gantry, in order
    std::uint32_t gantries = 0;
    std::uint32_t billboards = 0;
    std::uint32_t portals = 0;
    std::vector<CactusSpot> cacti;
    std::vector<glm::vec3> tumbleweeds;
    std::vector<meshgen::MeshBuilder> scrub;  // kScrubChunks, 8 x 8 over the desert band
    std::vector<PumpjackSpot> pumpjacks;
    std::vector<WaterTowerSpot> towers;
};

// The region roads the pass dresses: from the first region road on, those without pavement.
std::vector<std::size_t> region_roads(const worldgen::IslandLayout& layout);
// The road ends' names: a town's, or "THE MOUNTAINS" for anything that is not one.
std::string road_end_name(const worldgen::IslandLayout& layout, std::int64_t town);
// "0.3 KM": a distance in metres as kilometres with one decimal, rounded to 100 m.
std::string kilometres(float metres);
// Whether lettering on a board of this linear colour is dark (else light).
bool dark_text_on(glm::vec4 board);

// The whole pass in its order.
SceneryPlan plan_mainland_scenery(const worldgen::IslandLayout& layout);

// The pumpjack's base and beam, each in its own frame.
meshgen::MeshBuilder build_pumpjack_base();
meshgen::MeshBuilder build_pumpjack_beam();

// ---- every frame -------------------------------------------------------------------------

enum class Region : std::uint8_t { Island = 0, Mainland = 1, North = 2, Woods = 3 };

// What the sky's four regional weights ease toward at a point.
struct RegionWeights {
    float mainland = 0.0f;
    float north = 0.0f;
    float woods = 0.0f;
    float forest = 0.0f;
};
RegionWeights region_targets(const worldgen::IslandLayout& layout, glm::vec3 at);
inline constexpr float kRegionRate = 0.3f;
inline constexpr float kForestRate = 0.5f;

// The region at x, with 120 m of hysteresis once one is known.
Region region_at(std::optional<Region> known, float x);
// The title card (and welcome) of going from one region into another.
std::vector<common::Notify> region_cards(Region from, Region to);

// The wind's speed at a moment, along its fixed way.
inline constexpr glm::vec2 kWindWay{0.85303366f, 0.5218559f};
inline constexpr float kTumbleweedReach = 260.0f;
float tumbleweed_wind(float sandstorm, float t);
// One tumbleweed's push for a frame: velocity and spin, from its id and the moment.
void push_tumbleweed(glm::vec3& velocity, glm::vec3& spin, std::uint64_t id, float wind, float t, float dt);
// The beam's nod at a moment, radians about x.
float pumpjack_angle(float phase, float t);

struct MainlandPlugin {
    void build(eng::App& app) const;
};

}  // namespace mainland
