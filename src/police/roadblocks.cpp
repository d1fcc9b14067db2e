// Roadblocks and spike strips: a fast wanted driver meets two cruisers across the road in a
// V behind a row of cones, or a strip between two cones, about 190 m ahead on the same road.
// The cars wait, give chase when the player comes close or after 45 s, and go back to
// traffic when the stars are gone.
#include <glm/geometric.hpp>

#include <cmath>

#include "difficulty/difficulty.h"
#include "noise/noise.h"
#include "police/helpers.h"
#include "police/police.h"
#include "police_state/spike_strip.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace police {
namespace {

constexpr std::uint8_t kObstacleStars[3] = {4, 3, 2};
constexpr float kGiveChaseWithin = 26.0f;
constexpr float kMinSpeed = 12.0f;
constexpr float kReachBeyond = 4.0f;
constexpr float kLookAhead = 190.0f;
constexpr float kEndMargin = 25.0f;
constexpr float kBuriedBy = 3.0f;
constexpr float kRetry = 6.0f;
constexpr float kAfterPlacing = 24.0f;
constexpr float kStripChance = 0.4f;
constexpr float kCarsApart = 0.45f;  // of the half width, each side
constexpr float kCarTurn = 1.25f;    // rad either side of the player's way
constexpr float kConeStep = 1.8f;

bool closed_loop(const worldgen::Road& road) {
    return road.points.size() >= 3 && road.points.front() == road.points.back();
}

}  // namespace

std::uint8_t obstacle_stars_needed(std::uint8_t difficulty) {
    return kObstacleStars[chase::difficulty_index(difficulty)];
}

std::uint64_t stream_draw(std::uint64_t state, std::uint64_t k) {
    std::uint64_t z = state + k * kGoldenGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float unit_of(std::uint64_t draw) { return static_cast<float>(draw >> 40) * (1.0f / 16777216.0f); }

std::optional<ObstacleSite> find_obstacle_site(const worldgen::IslandLayout& layout, glm::vec3 target,
                                               glm::vec3 velocity) {
    std::optional<std::size_t> best;
    worldgen::RoadDistance nearest{0.0f, std::numeric_limits<float>::max()};
    for (std::size_t r = 0; r < layout.roads.size(); ++r) {
        const worldgen::Road& road = layout.roads[r];
        if (road.has_pavement || closed_loop(road)) continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(road, target.x, target.z);
        if (!best || near.d < nearest.d) {
            best = r;
            nearest = near;
        }
    }
    if (!best) return std::nullopt;
    const worldgen::Road& road = layout.roads[*best];
    if (!(nearest.d <= road.half_width + kReachBeyond)) return std::nullopt;
    const glm::vec3 d = worldgen::road_point_at(road, nearest.s).direction;
    const float sign = glm::dot(velocity, d) < 0.0f ? -1.0f : 1.0f;
    const float s = nearest.s + kLookAhead * sign;
    if (!(s >= kEndMargin) || !(s <= worldgen::total_length(road) - kEndMargin)) return std::nullopt;
    const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
    if (worldgen::height_at(layout, at.point.x, at.point.z) - at.point.y > kBuriedBy) return std::nullopt;
    ObstacleSite site;
    site.road = *best;
    site.along = s;
    site.point = at.point;
    site.direction = at.direction;
    site.sign = sign;
    site.half_width = road.half_width;
    return site;
}

npc::TrafficAi roadblock_driver(const ObstacleSite& site, std::uint64_t state, std::uint64_t first_draw) {
    npc::TrafficAi ai;
    ai.road = site.road;
    ai.driver_look = officer_look(state, first_draw);
    ai.along = site.along;
    ai.direction = site.sign;
    ai.cruise_speed = 15.0f;
    ai.honk_cooldown = 3.0f;
    ai.halted = true;
    return ai;
}

void place_roadblocks(eng::Commands commands, eng::Res<eng::Time> time,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                      eng::Res<chase::Wanted> wanted, eng::ResMut<PoliceDesk> desk,
                      std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                      std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                      std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                      std::optional<eng::Res<props::PropAssets>> props, PlacedQuery placed,
                      eng::Query<const eng::LinearVelocity&> velocities, RoadblockCars cars,
                      eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    const std::uint8_t stars = chase::whole_level_byte(wanted->stars);
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* at = who ? placed.get(*who) : nullptr;
    const eng::LinearVelocity* moving = who ? velocities.get(*who) : nullptr;
    const bool known = at && moving;

    cars.each([&](eng::Entity e, Roadblock& block, vehicles::Vehicle& car, npc::TrafficAi* ai,
                  const eng::GlobalTransform& g) {
        block.time_left -= dt;
        car.siren_on = true;
        if (car.wrecked || stars == 0) {
            commands.entity(e).remove<Roadblock>();
            if (car.wrecked) return;
            car.controller = vehicles::kNonPlayer;
            car.siren_on = false;
            if (ai) {
                ai->halted = false;
                if (layout) npc::join_nearest_road(**layout, *ai, g);
            }
            return;
        }
        const bool close = known && glm::distance(g.translation(), at->translation()) <= kGiveChaseWithin;
        if (close || block.time_left <= 0.0f) {
            commands.entity(e).remove<Roadblock>().insert(chase::Chaser::police_car());
            car.controller = vehicles::kNonPlayer;
            if (ai) ai->halted = false;
        }
    });

    desk->roadblock_cooldown -= dt;
    if (desk->roadblock_cooldown > 0.0f) return;
    if (stars < obstacle_stars_needed(difficulty::level()) || cars.count() > 0 || !known || !player->vehicle ||
        !(glm::length(moving->value) >= kMinSpeed))
        return;
    desk->roadblock_cooldown = kRetry;
    if (!layout) return;
    const std::optional<ObstacleSite> site = find_obstacle_site(**layout, at->translation(), moving->value);
    if (!site) return;

    desk->roadblock_cooldown = kAfterPlacing;
    const glm::vec3 d = site->direction;
    const glm::vec2 flat{-d.z, d.x};
    const float flat_length = glm::length(flat);
    const glm::vec3 w = flat_length > 0.0f ? glm::vec3(flat.x, 0.0f, flat.y) / flat_length : glm::vec3(0.0f);
    const glm::vec3 f = site->sign * d;
    const glm::vec3 p = site->point;
    const std::uint64_t n = ++desk->counter;
    const std::uint64_t state = (n * 7919u) ^ (*layout)->seed ^ kGoldenGamma;
    auto cone_at = [&](glm::vec3 spot) {
        spot.y = std::max(worldgen::height_at(**layout, spot.x, spot.z), p.y) + 0.05f;
        if (props) props::spawn_street_prop(commands, **props, props::StreetKind::Cone, spot, 0.0f);
    };

    if (stars >= 3 && unit_of(stream_draw(state, 1)) < kStripChance) {
        if (meshes && props)
            spawn_spike_strip(commands, **meshes, (*props)->prop_material, p, d, site->half_width - 0.3f);
        cone_at(p - w * (site->half_width + 0.4f));
        cone_at(p + w * (site->half_width + 0.4f));
        notices.write({"SPIKE STRIP AHEAD!", 1});
        return;
    }

    if (!cache || !meshes || !materials) return;
    const float yaw = std::atan2(-f.x, -f.z);
    for (int k = 0; k < 2; ++k) {
        const float side = k == 0 ? -1.0f : 1.0f;
        const glm::vec3 spot = p + side * w * kCarsApart * site->half_width + glm::vec3(0.0f, 1.3f, 0.0f);
        const eng::Entity car =
            vehicles::spawn_vehicle(commands, **cache, **meshes, **materials, vehicles::VehicleKind::PoliceCruiser, spot,
                                    yaw + side * kCarTurn, std::nullopt, vehicles::kNonPlayer, 31u * n + std::uint64_t(k));
        commands.entity(car).insert(roadblock_driver(*site, state, k == 0 ? 1 : 4), Roadblock{45.0f});
    }
    for (int k = -2; k <= 2; ++k) cone_at(p - 5.0f * f + float(k) * kConeStep * w);
    notices.write({"ROADBLOCK AHEAD!", 1});
}

}  // namespace police
