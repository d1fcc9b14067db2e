#include "encounters/encounters.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "meshgen/meshgen.h"

namespace encounters {
namespace {

constexpr glm::quat kUpright(1.0f, 0.0f, 0.0f, 0.0f);

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

// An exclamation mark in warm yellow.
meshgen::MeshBuilder marker_mesh() {
    const glm::vec4 yellow = srgb(1.0f, 0.85f, 0.1f);
    meshgen::MeshBuilder m;
    meshgen::add_rounded_box(m, glm::vec3(0.0f, 0.2f, 0.0f), glm::vec3(0.07f, 0.2f, 0.07f), kUpright, 0.04f, 2, yellow,
                             1.0f, glm::vec3(0.0f));
    meshgen::add_ellipsoid(m, glm::vec3(0.0f, -0.15f, 0.0f), glm::vec3(0.075f), 6, 10, yellow, yellow, 0.0f, 0);
    return m;
}

// A ginger cat facing -z.
meshgen::MeshBuilder cat_mesh() {
    const glm::vec4 orange = srgb(1.0f, 0.596f, 0.0f);
    const glm::vec4 belly = srgb(0.902f, 0.318f, 0.0f);
    const glm::vec4 green = srgb(0.1f, 0.5f, 0.1f);
    const glm::vec4 paws = srgb(0.98f, 0.95f, 0.9f);
    meshgen::MeshBuilder m;
    meshgen::add_ellipsoid(m, glm::vec3(0.0f, 0.22f, 0.0f), glm::vec3(0.14f, 0.13f, 0.26f), 8, 12, orange, belly, 0.0f,
                           0);
    meshgen::add_ellipsoid(m, glm::vec3(0.0f, 0.36f, -0.24f), glm::vec3(0.11f), 8, 12, orange, orange, 0.0f, 0);
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_cone(m, glm::vec3(0.06f * s, 0.44f, -0.24f), kUpright, 0.04f, 0.08f, 6, orange, orange);
        meshgen::add_ellipsoid(m, glm::vec3(0.045f * s, 0.38f, -0.34f), glm::vec3(0.022f), 3, 6, green, green, 0.0f, 0);
        for (const float z : {-0.14f, 0.14f})
            meshgen::add_cylinder(m, glm::vec3(0.08f * s, 0.07f, z), kUpright, 0.03f, 0.03f, 0.07f, 6, paws, paws, true);
    }
    meshgen::add_cylinder(m, glm::vec3(0.0f, 0.34f, 0.3f), glm::angleAxis(0.6f, glm::vec3(1.0f, 0.0f, 0.0f)), 0.025f,
                          0.025f, 0.16f, 6, orange, orange, true);
    return m;
}

constexpr std::array<const char*, 5> kLandmarkNames{
    "The Lighthouse of Mild Concern", "The Wind Farm (it farms wind)", "The Old Windmill (still grinding)",
    "The Wheel of Mild Fun", "The Giant Donut (not edible)",
};

}  // namespace

EncounterAssets encounter_assets(std::optional<EncounterAssets>& cache, eng::Assets<eng::Mesh>& meshes,
                                 eng::Assets<eng::StandardMaterial>& materials) {
    if (cache) return *cache;
    eng::StandardMaterial marker;
    marker.base_color = srgb(1.0f, 0.85f, 0.1f);
    marker.emissive = glm::vec4(3.0f, 2.2f, 0.2f, 1.0f);
    eng::StandardMaterial cat;  // white, so the vertex colours show
    cache = EncounterAssets{meshes.add(meshgen::finish_mesh(marker_mesh())), meshes.add(meshgen::finish_mesh(cat_mesh())),
                            materials.add(marker), materials.add(cat)};
    return *cache;
}

std::optional<Destination> pick_destination(const std::vector<worldgen::Town>& towns,
                                            std::span<const LandmarkSite> landmarks, glm::vec3 point,
                                            SplitMix64& rng) {
    std::vector<Destination> candidates;
    candidates.reserve(towns.size() + kLandmarkNames.size());
    for (const worldgen::Town& t : towns) candidates.push_back(Destination{t.centre, t.name});
    for (std::uint8_t kind = 0; kind < kLandmarkNames.size(); ++kind) {
        const auto first = std::find_if(landmarks.begin(), landmarks.end(),
                                        [kind](const LandmarkSite& site) { return site.first == kind; });
        if (first != landmarks.end()) candidates.push_back(Destination{first->second, kLandmarkNames[kind]});
    }
    worldgen::retain_in_ring(candidates, glm::vec2(point.x, point.z));
    if (candidates.empty()) return std::nullopt;
    return candidates[rng.next_u64() % candidates.size()];
}

std::uint32_t add_errand(tasks::Tasks& tasks, eng::Commands& commands, std::uint8_t kind, std::string title,
                         std::string description, std::optional<eng::Entity> giver, glm::vec3 place, float value,
                         std::string_view note, std::int64_t reward) {
    tasks::Task errand;
    errand.title = std::move(title);
    errand.description = std::move(description);
    errand.label = std::string(note);
    errand.target = place;
    errand.reward = reward;
    errand.giver = giver;
    errand.goal = 1.0f;
    errand.radius = value;
    errand.kind = kind;
    return tasks::post_task(tasks, std::move(errand), commands, tasks::Room::SparePosted);
}

void drop_task(tasks::Tasks& tasks, std::uint32_t id, eng::Commands& commands) {
    while (tasks::remove_task(tasks, id, commands)) {
    }
}

const FavourLine& favour_line(std::uint8_t kind) {
    static const std::array<FavourLine, 3> kLines{{
        {"A Cow For ", "", "",
         " needs a cow, brought right to them. Carry one (E), push one, drive one over. Don't ask.",
         "I need a cow. Any cow. Don't ask why. Bring one here?", "A COW! PERFECT! DON'T ASK WHAT FOR.", 120, 7.0f},
        {"Find ", "'s Cat", "Mr Whiskers is out there somewhere. Go and get him, then bring him back to ", ".",
         "My cat's gone! Mr Whiskers! Orange, judgemental. Please find him?",
         "MR WHISKERS! OH, HE HATES YOU. THAT MEANS HE LIKES YOU.", 150, 6.0f},
        {"", "'s Ex's Car", "It's pink. It's parked. It's about to have a very bad day. Wreck it.", "",
         "See that pink car? My ex's. It would be a shame if it had... an accident.",
         "OH NO. WHAT A TERRIBLE ACCIDENT. *wink*", 150, 10.0f},
    }};
    return kLines[kind % kLines.size()];
}

bool car_wrecked(bool wrecked, float health, float engine_health) {
    const float body = std::clamp(health, 0.0f, 100.0f);
    const float engine = std::clamp(engine_health, 0.0f, 100.0f);
    return wrecked || (body + engine) * 0.5f < 25.0f;
}

glm::vec2 ground_heading(glm::vec3 forward) {
    const glm::vec2 flat(forward.x, forward.z);
    const float length = glm::length(flat);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec2(1.0f, 0.0f);
    return flat / length;
}

std::optional<NearRoad> nearest_road_step(std::optional<NearRoad> best, const NearRoad& next) {
    if (!best || next.nearest.d < best->nearest.d) return next;
    return best;
}

std::optional<NearRoad> nearest_hitch_road(const std::vector<worldgen::Road>& roads, bool taxi, bool near_town,
                                           glm::vec3 point) {
    std::optional<NearRoad> best;
    for (const NearRoad& r : roads_near(roads, point, taxi, near_town)) best = nearest_road_step(best, r);
    return best;
}

glm::vec2 roadside_offset(glm::vec3 direction, float half_width, float side) {
    const glm::vec2 across(-direction.z, direction.x);
    const float length = glm::length(across);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec2(0.0f);
    return side * (half_width + 1.6f) * (across / length);
}

float starting_meter(float distance, bool taxi) {
    const float meter = distance * 0.12f + 40.0f;
    return taxi ? meter * 1.5f : meter;
}

namespace {

std::int64_t saturated(double whole) {
    if (std::isnan(whole)) return 0;
    constexpr double kTop = 9223372036854775807.0;  // 2^63, just past the largest value
    if (whole >= kTop) return std::numeric_limits<std::int64_t>::max();
    if (whole <= -kTop) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(whole);
}

}  // namespace

std::int64_t dollars_dropping_fraction(float value) { return saturated(std::trunc(static_cast<double>(value))); }
std::int64_t dollars_rounded(float value) { return saturated(std::round(static_cast<double>(value))); }

float clamp_from_five(float value, float max) {
    if (std::isnan(value)) return 5.0f;
    return std::fmax(std::fmin(value, max), 5.0f);
}

}  // namespace encounters
