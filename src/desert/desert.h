#pragma once
// The desert east of the island (1024 m < x <= 3072 m): sandstone and saguaros, thousands of
// small plants in chunk meshes, the Dorvel Arch over a straight country road, the roadrunner
// that races a car by day and the mirage on the road on clear afternoons. Also the placement
// pieces the regions' spawns share: the rock, saguaro and cactus variants, the empty-builder
// skip and the nearest-road scans.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "solids/solids.h"
#include "stunts/stunts.h"
#include "worldgen/layout.h"

namespace desert {

// The desert band along x; a point belongs when 1024 < x <= 3072.
inline constexpr float kWest = 1024.0f;
inline constexpr float kEast = 3072.0f;
constexpr bool in_band(float x) { return x > kWest && x <= kEast; }

// ---- rock and plant recipes ------------------------------------------------------------

// A seeded shape at unit size and its vertex positions, which its convex-hull collider is made of.
struct ShapeMesh {
    meshgen::MeshBuilder builder;
    std::vector<glm::vec3> hull_points;
};

// Two or three stacked sandstone slabs; every vertex alpha 0 so that the rock never sways.
ShapeMesh build_ledge_mesh(std::uint32_t seed);
// One lumpy sandstone boulder; alphas 0.
ShapeMesh build_boulder_mesh(std::uint32_t seed);
// A saguaro standing on its origin, 4.5 to 7 m tall with one to four arms; alphas 0.
meshgen::MeshBuilder build_saguaro_mesh(std::uint32_t seed);
// One small plant at a ground point, its values drawn from the caller's stream: an agave takes
// 2 + 3n draws (n leaves, each blade double-sided), a dry bush 2 + 6n (n sticks).
void add_agave(meshgen::MeshBuilder& builder, glm::vec3 ground, SplitMix64& stream);
void add_dry_bush(meshgen::MeshBuilder& builder, glm::vec3 ground, SplitMix64& stream);

// The roadrunner's two meshes, built the first time a bird is needed and kept for the run.
struct RoadrunnerMeshes {
    std::optional<eng::Handle<eng::Mesh>> body;
    std::optional<eng::Handle<eng::Mesh>> leg;
};
meshgen::MeshBuilder build_roadrunner_body();
// Origin at the hip; the foot's underside at -0.35.
meshgen::MeshBuilder build_roadrunner_leg();
std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::Mesh>> build_roadrunner_meshes(RoadrunnerMeshes& cache,
                                                                                  eng::Assets<eng::Mesh>& meshes);

// ---- placement pieces ------------------------------------------------------------------

struct ShapeVariant {
    eng::Handle<eng::Mesh> mesh;
    std::vector<glm::vec3> points;
};

// Variants first..last-1 in order, appended to `out`: boulders seeded 900 + i, ledges 920 + i,
// saguaros 940 + i, the mainland's cacti (i + 3381) xor the world seed.
void shape_variants_a(eng::Assets<eng::Mesh>& meshes, std::uint32_t first, std::uint32_t last,
                      std::vector<ShapeVariant>& out);
void shape_variants_b(eng::Assets<eng::Mesh>& meshes, std::uint32_t first, std::uint32_t last,
                      std::vector<ShapeVariant>& out);
void saguaro_variants(eng::Assets<eng::Mesh>& meshes, std::uint32_t first, std::uint32_t last,
                      std::vector<eng::Handle<eng::Mesh>>& out);

// One step over a list of builders it consumes from `next` on: the next builder with a
// position, moved out; the empty ones are passed over. None at the end.
std::optional<meshgen::MeshBuilder> skip_empty_builders(std::vector<meshgen::MeshBuilder>& builders,
                                                        std::size_t& next);

// A road near a point: its index, the distance along it and the horizontal distance to it.
struct RoadHit {
    std::size_t road = 0;
    float along = 0.0f;
    float distance = 0.0f;
};

// Each road's ground-plane bounds, so that the scans below pass over far roads without measuring
// them; the answers are the same with or without.
struct RoadBox {
    glm::vec2 lo{0.0f};
    glm::vec2 hi{0.0f};
};
using RoadBoxes = std::vector<RoadBox>;
RoadBoxes road_boxes(std::span<const worldgen::Road> roads);

// The nearest ordinary road (no pavement) of the regions to a point in the desert band, within
// its half width + 2 m: the first such road from `first_region_road` on, then the nearest of the
// rest (a later road only when strictly nearer, so the earliest wins ties).
std::optional<RoadHit> first_mainland_road(std::span<const worldgen::Road> roads, std::size_t first_region_road,
                                           glm::vec3 point, const RoadBoxes* boxes = nullptr);
std::optional<RoadHit> nearest_mainland_road_rest(std::span<const worldgen::Road> roads, RoadHit best,
                                                  glm::vec3 point, const RoadBoxes* boxes = nullptr);
// Of the listed roads (an index past the list is passed over), the strictly nearest within its
// half width + 1 m, starting from `best`.
std::optional<RoadHit> nearest_listed_road(std::span<const std::uint64_t> indices,
                                           std::span<const worldgen::Road> roads, glm::vec3 point,
                                           std::optional<RoadHit> best, const RoadBoxes* boxes = nullptr);

// The desert road under a point, for the roadrunner.
std::optional<RoadHit> road_under(const worldgen::IslandLayout& layout, glm::vec3 point,
                                  const RoadBoxes* boxes = nullptr);

// ---- the plants ------------------------------------------------------------------------

struct RockPlacement {
    bool ledge = false;
    std::uint32_t variant = 0;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    glm::vec3 scale{1.0f};
};

struct SaguaroPlacement {
    std::uint32_t variant = 0;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
    float scale = 1.0f;
};

// 8 x 8 squares of 256 m over the band; column and row saturate at 0 and stop at 7.
inline constexpr std::size_t kChunks = 64;
std::size_t chunk_of(float x, float z);

struct PlantPlan {
    std::vector<RockPlacement> rocks;
    std::vector<SaguaroPlacement> saguaros;
    std::vector<meshgen::MeshBuilder> chunks;  // kChunks builders, the small plants
    std::uint32_t plants = 0;
};

// Whether a variant's hull can be built; a rock whose hull cannot is not placed.
struct HullsOk {
    std::vector<bool> boulders;
    std::vector<bool> ledges;
};

// The whole scatter of a world from its seed, before anything is spawned.
PlantPlan plan_desert_plants(const worldgen::IslandLayout& layout, const HullsOk& hulls);

// ---- the Dorvel Arch -------------------------------------------------------------------

struct ArchSite {
    glm::vec3 centre{0.0f};  // the road point under the middle of the arch
    glm::vec3 across{0.0f};  // level unit vector from one leg to the other
    float half_span = 0.0f;  // centre to each leg's centre line: half width + 7 m
};

struct ArchCandidate {
    std::size_t road = 0;
    float s = 0.0f;
};

// Every 25 m of straight, flat desert country road where the arch could stand.
std::vector<ArchCandidate> arch_candidates(const worldgen::IslandLayout& layout,
                                           std::span<const stunts::StuntSite> stunt_sites);

struct ArchBuild {
    ArchCandidate at;
    ArchSite site;
    eng::Transform frame;                    // the arch's own frame: +X across, +Z against the road
    meshgen::MeshBuilder arch;               // in that frame
    std::vector<eng::ColliderPart> parts;    // the blocks' hulls, in that frame
    meshgen::MeshBuilder signs;              // in world space
    std::vector<solids::SolidPiece> sign_solids;
};

// The seed's pick of the candidates and everything the arch and its signs are made of.
std::optional<ArchBuild> build_arch(const worldgen::IslandLayout& layout,
                                    std::span<const stunts::StuntSite> stunt_sites);

// Under the arch: within 3 m of its plane, below 12 m over the road and 2 m clear of the legs.
bool under_arch(const ArchSite& site, glm::vec3 position);

// ---- the plugin ------------------------------------------------------------------------

// Bits of `Stats::desert`.
inline constexpr std::uint32_t kMirageExplained = 1;
inline constexpr std::uint32_t kMirageSplashed = 2;
inline constexpr std::uint32_t kArchSeen = 4;
inline constexpr std::uint32_t kRoadrunnerOutrun = 8;

// The bird's root and its legs.
struct Roadrunner {};
struct RoadrunnerLeg {
    float side = 0.0f;
};
// The mirage's sheet.
struct Mirage {};

// The world's plants, then its arch, when play begins; the arch's sightseeing, the roadrunner
// and the mirage every frame of play.
inline constexpr eng::SystemSet DesertSpawnSet{"DesertSpawn"};

struct DesertPlugin {
    void build(eng::App& app) const;
};

}  // namespace desert

namespace mainland {

// The mainland's cacti, variants first..last-1 seeded (i + 3381) xor the world seed.
void cactus_variants(eng::Assets<eng::Mesh>& meshes, std::uint64_t world_seed, std::uint64_t first,
                     std::uint64_t last, std::vector<eng::Handle<eng::Mesh>>& out);

}  // namespace mainland
