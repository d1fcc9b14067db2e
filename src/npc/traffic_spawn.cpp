// Traffic exists only around the player: far vehicles are recycled and new ones, single or
// as a slow convoy, join an open road out of sight.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "characters/look.h"
#include "engine/numeric.h"
#include "npc/traffic_systems.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace npc {
namespace {

using vehicles::VehicleKind;
using K = VehicleKind;

constexpr std::array<float, 3> kSettingFactor{0.55f, 1.0f, 1.35f};
constexpr std::array kBaseKinds{K::BeigeSedan, K::BeigeSedan, K::Hatchback,      K::NotATaxi, K::DeliveryVan,
                                K::Hatchback,  K::SchoolBus,  K::PoliceCruiser,  K::IceCreamVan, K::BeigeSedan,
                                K::Limo,       K::Tractor,    K::NotATaxi};
constexpr std::array kNorthKinds{K::SnowBrick,   K::SnowBrick,   K::SnowBrick, K::SnowBrick, K::PickupTruck,
                                 K::PickupTruck, K::DeliveryVan, K::Hatchback, K::SchoolBus, K::Snowplough};
constexpr std::array kWoodsKinds{K::Hatchback, K::Hatchback,  K::BeigeSedan, K::DeliveryVan, K::SnowBrick,
                                 K::PickupTruck, K::CarCaravan, K::CarCaravan, K::CarCaravan, K::SchoolBus};
constexpr std::array kConvoyLeaders{K::Tractor, K::SchoolBus, K::IceCreamVan};

constexpr float kNorthX = 3072.0f;
constexpr float kWoodsX = 5120.0f;
constexpr float kConvoyGap = 11.0f;
constexpr float kEndMargin = 10.0f;
constexpr float kFarthest = 650.0f;

float lane_offset_for(const worldgen::Road& road) { return road.half_width > 6.0f ? 5.8f : 2.3f; }

std::size_t vehicle_cap(std::uint8_t setting) { return setting <= 1 ? 64 : 72; }

// The number of vehicles wanted: never fewer than three, never more than the cap.
std::size_t spawn_target(std::uint64_t base, float level, std::uint8_t setting) {
    const float wanted = static_cast<float>(base) * level * kSettingFactor[std::min<std::uint8_t>(setting, 2)];
    const auto target = eng::round_to<std::uint64_t>(wanted);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(target, 3, vehicle_cap(setting)));
}

bool recycle(float distance, const TrafficAi& ai, const vehicles::Vehicle& vehicle) {
    return distance > 950.0f || (distance > 400.0f && ai.abandoned) || (distance > 350.0f && vehicle.wrecked);
}

VehicleKind kind_for(float x, bool leader, SplitMix64& rng) {
    if (x > kWoodsX) return leader ? K::CarCaravan : kWoodsKinds[rng.next_u64() % kWoodsKinds.size()];
    if (leader) return kConvoyLeaders[rng.next_u64() % kConvoyLeaders.size()];
    if (x > kNorthX) return kNorthKinds[rng.next_u64() % kNorthKinds.size()];
    return kBaseKinds[rng.next_u64() % kBaseKinds.size()];
}

float cruise_for(VehicleKind kind, bool leader, const worldgen::Road& road, float u) {
    if (leader) return 3.0f + 3.0f * u;
    const float speed = road.half_width > 6.0f ? 24.0f + 8.0f * u : 12.0f + 5.0f * u;
    switch (kind) {
        case K::CarCaravan: return speed * 0.8f;
        case K::Tractor: return speed * 0.5f;
        case K::SchoolBus: return speed * 0.75f;
        default: return speed;
    }
}

}  // namespace

void spawn_traffic(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                   std::optional<eng::Res<settings::Settings>> settings, eng::Res<player::PlayerState> player,
                   eng::Res<sky::TimeOfDay> clock, eng::Res<worldgen::IslandLayout> layout,
                   eng::Res<vehicles::VehicleModelCache> cache, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                   eng::Query<eng::Entity, const TrafficAi&, const vehicles::Vehicle&, const eng::GlobalTransform&>
                       traffic,
                   eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands,
                   eng::Local<SpawnScratch> scratch) {
    NpcDirector& dir = *director;
    dir.traffic_spawn_timer -= time->delta_secs();
    if (dir.traffic_spawn_timer > 0.0f) return;

    const std::optional<eng::Entity> anchor = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* anchor_at = anchor ? placed.get(*anchor) : nullptr;
    if (!anchor_at) return;
    const glm::vec3 p = anchor_at->translation();

    std::size_t n = 0;
    traffic.each([&](eng::Entity e, const TrafficAi& ai, const vehicles::Vehicle& vehicle,
                     const eng::GlobalTransform& at) {
        if (recycle(glm::distance(at.translation(), p), ai, vehicle))
            commands.entity(e).despawn();
        else
            ++n;
    });

    const std::uint8_t setting = settings ? (*settings)->traffic : 1;
    const float level = traffic_level(*clock, layout->seed, dir.event_boost > 0.0f).level;
    const std::size_t target = spawn_target(dir.traffic_target, level, setting);
    dir.traffic_spawn_timer = n + 8 < target ? 0.2f : 0.6f;
    if (n >= target) return;

    dir.spawn_counter += 1;
    SplitMix64 rng{(dir.spawn_counter * 7717u) ^ layout->seed ^ 0x9E3779B97F4A7C15ull};

    std::vector<std::size_t>& candidates = scratch->candidates;
    candidates.clear();
    const std::vector<worldgen::Road>& roads = layout->roads;
    for (std::size_t r = 0; r < roads.size(); ++r)
        if (!roads[r].has_pavement && !is_closed_loop(roads[r]) && worldgen::total_length(roads[r]) > 60.0f)
            candidates.push_back(r);
    if (candidates.empty()) return;

    // Busy roads fill in closer to the player.
    const float nearest = level >= 2.0f ? 110.0f : 160.0f;
    std::optional<std::size_t> road;
    float a = 0.0f;
    for (int attempt = 0; attempt < 12 && !road; ++attempt) {
        const std::size_t r = candidates[rng.next_u64() % candidates.size()];
        const float length = worldgen::total_length(roads[r]);
        a = rng.next_unit() * (length - 40.0f) + 20.0f;
        const float d = glm::distance(worldgen::road_point_at(roads[r], a).point, p);
        if (d >= nearest && d < kFarthest) road = r;
    }
    if (!road) return;
    const worldgen::Road& r = roads[*road];
    const float length = worldgen::total_length(r);
    const float w = rng.next_unit() < 0.5f ? 1.0f : -1.0f;

    std::size_t group = 1;
    if (level >= 2.0f && rng.next_unit() < 0.45f)
        group = std::min<std::size_t>(4 + rng.next_u64() % 6, target - n);

    for (std::size_t j = 0; j < group; ++j) {
        const bool leader = group >= 2 && j == 0;
        const float aj = a - kConvoyGap * static_cast<float>(j) * w;
        if (aj < kEndMargin || aj > length - kEndMargin) break;
        const worldgen::RoadPoint q = worldgen::road_point_at(r, aj);
        const glm::vec2 t = w * glm::vec2(q.direction.x, q.direction.z);
        const float t_len = glm::length(t);
        const glm::vec2 t_hat = t_len > 0.0f ? t / t_len : glm::vec2(0.0f);
        const glm::vec2 right(-t_hat.y, t_hat.x);
        const glm::vec3 at = q.point + lane_offset_for(r) * glm::vec3(right.x, 0.0f, right.y) + glm::vec3(0, 1.3f, 0);

        const VehicleKind kind = kind_for(q.point.x, leader, rng);
        dir.spawn_counter += 1;
        const eng::Entity vehicle =
            vehicles::spawn_vehicle(commands, *cache, *meshes, *materials, kind, at, std::atan2(-t.x, -t.y),
                                    std::nullopt, vehicles::kNonPlayer, dir.spawn_counter);
        TrafficAi ai;
        ai.road = *road;
        ai.cruise_speed = cruise_for(kind, leader, r, rng.next_unit());
        ai.honk_cooldown = 2.0f + 2.0f * rng.next_unit();
        ai.driver_look = characters::random_look(rng.state);
        ai.along = aj;
        ai.direction = w;
        commands.entity(vehicle).insert(std::move(ai), TrafficCar{});
    }
}

void join_nearest_road(const worldgen::IslandLayout& layout, TrafficAi& ai, const eng::GlobalTransform& transform) {
    ai.wait_time = 0.0f;
    ai.reverse_timer = 0.0f;
    ai.hurry_timer = 0.0f;
    const glm::vec3 p = transform.translation();
    std::optional<std::size_t> best;
    worldgen::RoadDistance best_at{0.0f, std::numeric_limits<float>::infinity()};
    for (std::size_t r = 0; r < layout.roads.size(); ++r) {
        if (layout.roads[r].has_pavement) continue;
        const worldgen::RoadDistance d = worldgen::road_nearest(layout.roads[r], p.x, p.z);
        if (!best || d.d < best_at.d) {
            best = r;
            best_at = d;
        }
    }
    if (!best) return;
    ai.road = *best;
    ai.along = best_at.s;
    const glm::vec3 along = worldgen::road_point_at(layout.roads[*best], best_at.s).direction;
    const glm::vec3 forward = transform.transform_point(glm::vec3(0, 0, -1)) - p;
    ai.direction = glm::dot(forward, along) >= 0.0f ? 1.0f : -1.0f;
}

}  // namespace npc
