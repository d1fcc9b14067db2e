#pragma once
// What the stages of the dressing pass share while it runs: the commands and stores, the
// two materials, the dedupe lists, the counters, and the checks a roadside spot must pass.
#include "roadside/roadside.h"

#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "worldgen/bridges.h"
#include "worldgen/queries.h"

#include <cmath>

namespace roadside {

inline glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

inline const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

inline constexpr std::uint32_t kStructureLayer = 0x1;
inline constexpr std::uint32_t kStreetPropLayer = 0x10;

// Regions by x of a road point.
inline constexpr float kIslandEnd = 3072.0f;
inline constexpr float kNorthEnd = 5120.0f;
inline bool in_woods(float x) { return x > kNorthEnd; }
inline bool in_north(float x) { return x > kIslandEnd && x <= kNorthEnd; }

// The cultures that sign the American way: plain towns, the big city and the desert town.
// The widest margin any stage asks near_road about.
inline constexpr float kRoadGridMargin = 1.2f;

inline bool american_culture(std::uint8_t culture) { return culture == 0 || culture == 5 || culture == 6; }

inline bool closed_loop(const worldgen::Road& road) {
    return road.points.size() >= 3 && road.points.front() == road.points.back();
}

// The direction's ground part at unit length, or `fallback` when it has none.
inline glm::vec2 ground_unit(glm::vec3 direction, glm::vec2 fallback) {
    const float len = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    const float inv = 1.0f / len;
    if (!(inv > 0.0f) || !std::isfinite(inv)) return fallback;
    return {direction.x * inv, direction.z * inv};
}

// Right of a vehicle travelling along d.
inline glm::vec2 right_of(glm::vec2 d) { return {-d.y, d.x}; }

// A collider that is the one child of a compound, `up` above the piece's foot.
inline eng::Collider raised(eng::Collider shape, float up) {
    return eng::Collider::compound({eng::ColliderPart{{0.0f, up, 0.0f}, kNoTurn, std::move(shape)}});
}

// Past this a lettered sign is drawn with its far mesh.
inline constexpr float kSignFarFrom = 60.0f;
inline constexpr float kSignFarMargin = 6.0f;

struct DressRun {
    eng::Commands& commands;
    const worldgen::IslandLayout& layout;
    const landmarks::LandmarkSites& sites;
    const landmarks::RoadGrid& roads;  // near_road's answers without scanning every road
    eng::Assets<eng::Mesh>& meshes;
    eng::Handle<eng::StandardMaterial> sign_material;
    eng::Handle<eng::StandardMaterial> paint_material;
    std::array<eng::Handle<eng::Mesh>, 4> speed_signs;  // round 50, round 80, panel 30, panel 50
    std::array<eng::Handle<eng::Mesh>, 4> far_speed_signs;
    std::vector<glm::vec3> edge_spots;
    std::vector<glm::vec3> zebra_centres;
    meshgen::MeshBuilder zebras;
    std::vector<glm::vec3> guardrail_run;
    std::vector<glm::vec3> sign_spots;
    Furniture placed;

    // The pieces are only drawn, never read back: the GPU's copy is all they need.
    eng::Handle<eng::Mesh> add(const meshgen::MeshBuilder& b) {
        eng::Mesh mesh = meshgen::finish_mesh(b);
        mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;
        return meshes.add(std::move(mesh));
    }
    // The sign draws `far` past kSignFarFrom.
    void add_far(eng::Entity sign, const eng::Handle<eng::Mesh>& far) {
        commands.entity(sign).insert(eng::FarMesh{far, kSignFarFrom, kSignFarMargin});
    }
    float ground(glm::vec2 p) const { return worldgen::height_at(layout, p.x, p.y); }
};

// The shared roadside checks.
bool clear_of_towns(const worldgen::IslandLayout& layout, glm::vec3 p, float margin);
bool in_tunnel(const worldgen::IslandLayout& layout, glm::vec3 p);
bool inside_site(const landmarks::LandmarkSites& sites, glm::vec2 p);
bool within(const std::vector<glm::vec3>& spots, glm::vec3 p, float distance);

// The stages, in the order of the pass.
void dress_town_end(DressRun& run, std::size_t road, bool start_end);
void run_guardrails(DressRun& run, std::size_t road);
void string_power_lines(DressRun& run);
void place_posts(DressRun& run);
void place_hectometer_posts(DressRun& run);
void place_interstate_signs(DressRun& run);
void place_bollards(DressRun& run);
// Junction signs, then dead-end signs, then the barriers.
void sign_streets(DressRun& run);
void close_dead_ends(DressRun& run);
void spawn_zebras(DressRun& run);

}  // namespace roadside
