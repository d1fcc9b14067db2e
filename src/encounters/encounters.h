#pragma once
// What the roadside encounters (hitchhikers, lost cats, strangers with small errands) share:
// the errand marker's and the cat's meshes, a reach test, the roads worth stopping on, a
// destination for a ride, a bounded errand list and a clamp along a road.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "tasks/tasks.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace encounters {

struct EncounterAssets {
    eng::Handle<eng::Mesh> marker_mesh;
    eng::Handle<eng::Mesh> cat_mesh;
    eng::Handle<eng::StandardMaterial> marker_material;
    eng::Handle<eng::StandardMaterial> cat_material;
};

// The cached handles; the first call builds them into `cache`, later ones hand them back.
EncounterAssets encounter_assets(std::optional<EncounterAssets>& cache, eng::Assets<eng::Mesh>& meshes,
                                 eng::Assets<eng::StandardMaterial>& materials);

// Closer than this (m, straight line) counts as reaching an encounter.
inline constexpr float kReach = 3.2f;

// The first item of `query`, in its order, that stands within reach of `point`. The query's
// items carry a `const eng::GlobalTransform&`.
template <typename Query>
auto first_within_reach(Query& query, glm::vec3 point) -> std::optional<typename Query::Item> {
    for (auto item : query) {
        const eng::GlobalTransform& at = std::get<const eng::GlobalTransform&>(item);
        if (glm::distance(at.translation(), point) < kReach) return item;
    }
    return std::nullopt;
}

// A road worth an encounter and where it passes nearest the point.
struct NearRoad {
    const worldgen::Road* road = nullptr;
    worldgen::RoadDistance nearest;
};

// Roads longer than 60 m; a town street (one with a pavement) only when either flag allows
// it. Lazy: nothing is measured until the iteration reaches a road.
inline auto roads_near(const std::vector<worldgen::Road>& roads, glm::vec3 point, bool allow_a, bool allow_b) {
    const bool streets = allow_a || allow_b;
    return roads | std::views::filter([streets](const worldgen::Road& r) {
               return worldgen::total_length(r) > 60.0f && (r.has_pavement == 0 || streets);
           }) |
           std::views::transform([point](const worldgen::Road& r) {
               return NearRoad{&r, worldgen::road_nearest(r, point.x, point.z)};
           });
}

// A landmark site as the destinations take it: its kind (0 lighthouse … 4 giant donut) and
// ground position (x, z).
using LandmarkSite = std::pair<std::uint8_t, glm::vec2>;

struct Destination {
    glm::vec2 position{0.0f};  // x, z
    std::string name;
};

// A town or landmark between 350 m and 1300 m from `point`, one of them drawn evenly with one
// draw of `rng`; none, and no draw, when there is none.
std::optional<Destination> pick_destination(const std::vector<worldgen::Town>& towns,
                                            std::span<const LandmarkSite> landmarks, glm::vec3 point,
                                            SplitMix64& rng);

// Posts an errand through the list's posting rule and answers its id: a list of more than
// three first drops its first barely started task that no poster runs, crate and beam too.
std::uint32_t add_errand(tasks::Tasks& tasks, eng::Commands& commands, std::uint8_t kind, std::string title,
                         std::string description, eng::Entity giver, glm::vec3 place, float value,
                         std::string_view note, std::int64_t reward);

// `value` kept in [5, max]; NaN gives 5. A max below 5 gives 5.
float clamp_from_five(float value, float max);

}  // namespace encounters
