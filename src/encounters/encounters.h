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

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "characters/characters.h"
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
// A fare has no giver: its passenger rides in the record, not in the world.
std::uint32_t add_errand(tasks::Tasks& tasks, eng::Commands& commands, std::uint8_t kind, std::string title,
                         std::string description, std::optional<eng::Entity> giver, glm::vec3 place, float value,
                         std::string_view note, std::int64_t reward);

// Takes the open entry with this id off the list, with its crate and beam; a finished one stays.
void drop_task(tasks::Tasks& tasks, std::uint32_t id, eng::Commands& commands);

// `value` kept in [5, max]; NaN gives 5. A max below 5 gives 5.
float clamp_from_five(float value, float max);

// ---- the roadside happenings ----

enum class FavourPhase : std::uint8_t { Asked, CatInHand };

// The favour the player said yes to.
struct FavourRecord {
    std::optional<eng::Entity> target{};
    eng::Entity giver{};
    std::uint32_t task = 0;
    std::uint8_t kind = 0;  // 0 bring a cow, 1 find the lost cat, 2 wreck the pink car
    FavourPhase phase = FavourPhase::Asked;
};

// The passenger riding with the player.
struct FareRecord {
    std::string passenger;
    std::string destination_name;
    characters::Look look;
    std::uint32_t task = 0;
    glm::vec3 destination{0.0f};
    float meter = 0.0f;           // $ the player will be paid
    float chat_timer = 8.0f;      // s to the next remark
    float crash_cooldown = 0.0f;  // s during which another crash costs nothing
    bool taxi = false;            // picked up in the not-a-taxi
};

// What the encounters share for the run; not saved.
struct EncounterState {
    std::optional<FareRecord> fare;
    std::optional<EncounterAssets> props;
    std::optional<FavourRecord> favour;
    std::uint64_t roll_count = 0;  // +1 before every seeded roll
    float hitch_timer = 50.0f;     // s
    float giver_timer = 150.0f;    // s
};

// On a pedestrian with a favour to ask.
struct QuestGiver {
    eng::Entity mark;
    float age = 0.0f;  // s since it began asking
    std::uint8_t kind = 0;
    bool called = false;  // it has shouted at the player
};

// The bobbing "!" over a quest giver, its child.
struct Bang {};

// The cat of a lost-cat favour.
struct LostCat {};

// On a pedestrian waiting at the roadside for a lift.
struct Hitchhiker {
    std::string destination_name;
    characters::Look look;  // to dress the passenger again at the drop-off
    glm::vec3 destination{0.0f};
    float age = 0.0f;  // s since it was placed
    bool hailed = false;
};

// How far from the player (m) a new giver may stand: at least the first, less than the second.
inline constexpr float kGiverNear = 12.0f;
inline constexpr float kGiverFar = 60.0f;

// The seed of a roll: the roll's number, the step of its kind and the world seed.
std::uint64_t roll_seed(std::uint64_t roll_count, std::uint64_t step, std::uint64_t world_seed);
// Whether the ground point lies within a town's radius + 20 m.
bool near_town(const std::vector<worldgen::Town>& towns, glm::vec3 point);
// The shout of a giver who sees the player coming.
std::string_view giver_shout(eng::Entity giver);
// The mark's pose at `elapsed` seconds: bobbing over the head and spinning, a little tilted.
eng::Transform bang_pose(double elapsed);

// ---- the favours ----

struct FavourLine {
    std::string_view title_before, title_after;  // around the giver's name
    std::string_view description_before, description_after;
    std::string_view request;
    std::string_view thanks;
    std::int64_t reward = 0;
    float radius = 0.0f;  // m
};
// By favour kind: 0 the cow, 1 the cat, 2 the pink car.
const FavourLine& favour_line(std::uint8_t kind);

// Whether the ex's car counts as wrecked: burnt out, or the mean of body and engine health
// (each kept to 0..100) under 25.
bool car_wrecked(bool wrecked, float health, float engine_health);

// ---- hitchhikers and fares ----

// The look-ahead direction on the ground of something facing `forward`; +x when it points
// straight up or down.
glm::vec2 ground_heading(glm::vec3 forward);

// Keeps `best` unless `next` is strictly nearer.
std::optional<NearRoad> nearest_road_step(std::optional<NearRoad> best, const NearRoad& next);
// The nearest road worth a hitchhiker: longer than 60 m and without pavement unless the
// player drives the not-a-taxi or the point is near a town; on ties the first in the list.
std::optional<NearRoad> nearest_hitch_road(const std::vector<worldgen::Road>& roads, bool taxi, bool near_town,
                                           glm::vec3 point);

// Where a hitchhiker stands beside a road point whose direction is `direction`: `side` (+1
// or -1) times half the road and 1.6 m out, across the road on the ground. A direction with
// no ground length gives no offset.
glm::vec2 roadside_offset(glm::vec3 direction, float half_width, float side);

// The fare at pick-up: $0.12 a metre to the destination and $40, half as much again in the
// not-a-taxi.
float starting_meter(float distance, bool taxi);

// Whole dollars, the fraction dropped or the value rounded (halves away from zero); the
// 64-bit range saturates, NaN gives 0.
std::int64_t dollars_dropping_fraction(float value);
std::int64_t dollars_rounded(float value);

// A place a dare may send the player to.
struct NamedPlace {
    glm::vec3 position{0.0f};
    std::string name;
};
// Keeps, in order, the places from 250 m up to (not including) 900 m of `point` over the ground.
void keep_destinations_in_range(std::vector<NamedPlace>& places, glm::vec3 point);

struct EncountersPlugin {
    void build(eng::App& app) const;
};

}  // namespace encounters
