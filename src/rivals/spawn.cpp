// A challenger comes up from behind: every few minutes of brisk driving on an open road.
#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "characters/look.h"
#include "engine/numeric.h"
#include "noise/noise.h"
#include "rivals/systems.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace rivals {
namespace {

constexpr float kRetry = 30.0f;
constexpr float kMaxRoadGap = 12.0f;
constexpr float kMinRoadAhead = 450.0f;
constexpr float kBehind = 60.0f;
constexpr std::array<vehicles::VehicleKind, 5> kKinds = {
    vehicles::VehicleKind::Supercar, vehicles::VehicleKind::Supercar, vehicles::VehicleKind::GoKart,
    vehicles::VehicleKind::Limo, vehicles::VehicleKind::Hatchback};
constexpr std::array<std::uint64_t, 4> kStakes = {50, 75, 100, 150};

struct Nearest {
    std::size_t road = 0;
    worldgen::RoadDistance at;
};

// The open roads only: the ones between towns have no pavement.
std::optional<Nearest> nearest_open_road(const worldgen::IslandLayout& layout, float x, float z) {
    std::optional<Nearest> best;
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        if (layout.roads[i].has_pavement) continue;
        const worldgen::RoadDistance d = worldgen::road_nearest(layout.roads[i], x, z);
        if (best && !eng::less_nan_last(d.d, best->at.d)) continue;
        best = Nearest{i, d};
    }
    return best;
}

}  // namespace

void spawn_rival(eng::Res<eng::Time> time, eng::ResMut<RivalDirector> director, eng::Res<player::PlayerState> player,
                 eng::Res<worldgen::IslandLayout> layout, Driven driven, eng::Query<eng::Entity, eng::With<Rival>> rivals,
                 std::optional<eng::Res<vehicles::VehicleModelCache>> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands) {
    if (!player->vehicle || rivals.count() > 0) return;
    const auto found = driven.get(*player->vehicle);
    if (!found) return;
    const auto& [vehicle, at, velocity] = *found;
    if (!challenge_allowed(vehicle.kind, vehicle.wrecked, glm::length(velocity.value))) return;
    RivalDirector& d = *director;
    d.next_attempt -= time->delta_secs();
    if (d.next_attempt > 0.0f) return;

    const std::uint64_t c = d.challenges;
    d.challenges += 1;
    SplitMix64 rng{attempt_seed(c, layout->seed)};
    d.next_attempt = 240.0f + 180.0f * rng.next_unit();

    const glm::vec3 p = at.translation();
    const std::optional<Nearest> near = nearest_open_road(*layout, p.x, p.z);
    if (!near) return;
    const worldgen::Road& road = layout->roads[near->road];
    const float length = worldgen::total_length(road);
    const float s = near->at.s;
    const glm::vec3 along = worldgen::road_point_at(road, s).direction;
    const float sign = glm::dot(velocity.value, along) >= 0.0f ? 1.0f : -1.0f;
    const float ahead = sign > 0.0f ? length - s : s;
    if (near->at.d > kMaxRoadGap || ahead < kMinRoadAhead) {
        d.next_attempt = kRetry;
        return;
    }
    const std::int64_t town = sign > 0.0f ? road.to : road.from;
    if (town < 0 || std::uint64_t(town) >= layout->towns.size()) {
        d.next_attempt = kRetry;
        return;
    }
    if (!models) return;

    const float start = std::clamp(s - kBehind * sign, 5.0f, length - 5.0f);
    const worldgen::RoadPoint spot = worldgen::road_point_at(road, start);
    const glm::vec3 travel = spot.direction * sign;
    glm::vec3 right{-travel.z, 0.0f, travel.x};
    right = glm::length(right) > 0.0f ? glm::normalize(right) : glm::vec3(0.0f);
    const glm::vec3 place = spot.point + glm::vec3(0.0f, 1.3f, 0.0f) + right * 2.3f;
    const float yaw = std::atan2(-travel.x, -travel.z);

    const vehicles::VehicleKind kind = kKinds[rng.next_u64() % kKinds.size()];
    const float r = 0.2f + 0.8f * rng.next_unit();
    const float g = 0.4f * rng.next_unit();
    const float b = 0.4f + 0.6f * rng.next_unit();
    const glm::vec4 paint = eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f));
    const eng::Entity car = vehicles::spawn_vehicle(commands, **models, *meshes, *materials, kind, place, yaw, paint,
                                                    vehicles::kNonPlayer, d.challenges ^ 0x4ACEu);
    const glm::vec3 finish = worldgen::road_point_at(road, sign > 0.0f ? length : 0.0f).point;

    npc::TrafficAi driver;
    driver.road = near->road;
    driver.driver_look = characters::random_look(rng.state);
    driver.along = start;
    driver.direction = sign;
    driver.cruise_speed = 30.0f;
    driver.honk_cooldown = 3.0f;
    Rival rival;
    rival.town = std::uint64_t(town);
    rival.road = near->road;
    rival.stakes = kStakes[rng.next_u64() & 3u];
    rival.finish = finish;
    commands.entity(car).insert(driver, rival);
}

}  // namespace rivals
