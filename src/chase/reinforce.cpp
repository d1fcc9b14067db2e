// Reinforcements: patrol cruisers near the action join the chase first; when they are not
// enough, one new police car a round appears on a road out of sight, facing the action.
#include <algorithm>
#include <cmath>

#include "chase/pursuit.h"
#include "characters/look.h"
#include "difficulty/difficulty.h"
#include "noise/noise.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace chase {

namespace {

constexpr float kPerStar[3] = {1.0f, 1.5f, 2.0f};
constexpr int kMostCars = 10;
constexpr int kPlaceDraws = 24;
constexpr float kFireTruckChance = 0.3f;

}  // namespace

int wanted_police_cars(float stars, std::uint8_t difficulty) {
    const float n = std::round(float(whole_stars(stars)) * kPerStar[difficulty_index(difficulty)]);
    return std::clamp(int(n), 1, kMostCars);
}

glm::vec3 pursuit_target(const Wanted& wanted, glm::vec3 player_position) {
    return wanted.unseen > 0.5f ? wanted.last_seen : player_position;
}

std::optional<Reinforcement> plan_reinforcement(const worldgen::IslandLayout& layout, glm::vec3 target,
                                                std::uint8_t level, std::uint64_t round,
                                                std::vector<std::size_t>& candidates) {
    SplitMix64 rng{(round * 6151u) ^ layout.seed ^ 0x9E3779B97F4A7C15ull};
    candidates.clear();
    for (std::size_t r = 0; r < layout.roads.size(); ++r) {
        const worldgen::Road& road = layout.roads[r];
        if (!road.has_pavement && worldgen::total_length(road) > kShortRoad) candidates.push_back(r);
    }
    if (candidates.empty()) return std::nullopt;

    for (int attempt = 0; attempt < kPlaceDraws; ++attempt) {
        const std::size_t r = candidates[rng.next_u64() % candidates.size()];
        const worldgen::Road& road = layout.roads[r];
        const float s = 10.0f + rng.next_unit() * (worldgen::total_length(road) - 20.0f);
        const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
        const float distance = glm::distance(at.point, target);
        if (!(distance >= kSpawnNear && distance < kSpawnFar)) continue;

        const bool ahead = glm::dot(target - at.point, at.direction) >= 0.0f;
        const glm::vec3 u = ahead ? at.direction : -at.direction;
        glm::vec2 f{u.x, u.z};
        // A road running straight up or down has no ground direction: face along -Z.
        f = glm::length(f) > 1e-6f ? glm::normalize(f) : glm::vec2(0.0f, -1.0f);

        Reinforcement out;
        out.position = at.point + 2.3f * glm::vec3(-f.y, 0.0f, f.x) + glm::vec3(0.0f, 1.4f, 0.0f);
        out.yaw = std::atan2(-f.x, -f.y);
        if (level >= 5 && rng.next_unit() < kFireTruckChance) out.kind = vehicles::VehicleKind::FireTruck;
        out.seed = round ^ 0xC0Bu;
        out.driver.road = r;
        out.driver.along = s;
        out.driver.direction = ahead ? 1.0f : -1.0f;
        out.driver.driver_look = characters::random_look(rng.state);
        out.driver.cruise_speed = 13.0f + 3.0f * rng.next_unit();
        return out;
    }
    return std::nullopt;
}

void send_reinforcements(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<Wanted> wanted,
                         eng::Res<worldgen::IslandLayout> layout,
                         std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                         std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                         std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                         eng::Query<const eng::GlobalTransform&> placed, PoliceFleet fleet, eng::Commands commands,
                         eng::MessageWriter<common::Notify> notices, eng::Local<ReinforceState> state) {
    const std::uint8_t level = whole_stars(wanted->stars);
    if (level == 0) return;
    wanted->dispatch_timer -= time->delta_secs();
    if (wanted->dispatch_timer > 0.0f) return;
    wanted->dispatch_timer = kDispatchPeriod;

    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    if (!who) return;
    const eng::GlobalTransform* at = placed.get(*who);
    if (!at) return;
    const glm::vec3 target = pursuit_target(*wanted, at->translation());
    const int wanted_cars = wanted_police_cars(wanted->stars, difficulty::level());

    int count = 0;
    fleet.each([&](eng::Entity, vehicles::Vehicle&, const eng::GlobalTransform&, const Chaser* chaser) {
        if (chaser && chaser->police) ++count;
    });
    fleet.each([&](eng::Entity e, vehicles::Vehicle& vehicle, const eng::GlobalTransform& car, const Chaser* chaser) {
        if (count >= wanted_cars || chaser) return;
        if (vehicle.kind != vehicles::VehicleKind::PoliceCruiser || vehicle.controller != vehicles::kNonPlayer ||
            vehicle.wrecked)
            return;
        if (glm::distance(car.translation(), target) >= kRecruitReach) return;
        commands.entity(e).insert(Chaser::police_car());
        vehicle.siren_on = true;
        ++count;
    });
    if (count >= wanted_cars) return;

    state->spawn_count += 1;
    const std::optional<Reinforcement> plan =
        plan_reinforcement(*layout, target, level, state->spawn_count, state->candidates);
    if (!plan || !cache || !meshes || !materials) return;
    const eng::Entity car = vehicles::spawn_vehicle(commands, **cache, **meshes, **materials, plan->kind,
                                                    plan->position, plan->yaw, std::nullopt, vehicles::kNonPlayer,
                                                    plan->seed);
    commands.entity(car).insert(plan->driver, Chaser::police_car());
    if (plan->kind == vehicles::VehicleKind::FireTruck)
        notices.write(common::Notify{"They've sent the fire department. For some reason.", 2});
}

}  // namespace chase
