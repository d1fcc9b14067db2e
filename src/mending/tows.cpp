// Tow trucks: wrecks are noted, and once the island memory's delay has passed and the player
// is not close by an amber truck comes, hooks the wreck up behind it and drives off with it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "characters/look.h"
#include "mending/systems.h"
#include "noise/noise.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace mending {
namespace {

constexpr float kTowGap = 45.0f;        // m the player must be from a wreck
constexpr float kRoadReach = 30.0f;     // m from a road for the truck to drive off on it
constexpr float kHookSecs = 3.0f;
constexpr float kClearSecs = 90.0f;
constexpr float kClearWatch = 60.0f;

glm::vec3 flat_unit(glm::vec3 v) {
    const glm::vec2 d{v.x, v.z};
    const float l = glm::length(d);
    if (!(l > 0.0f) || !std::isfinite(l)) return {1.0f, 0.0f, 0.0f};
    return {d.x / l, 0.0f, d.y / l};
}

glm::quat about(glm::vec3 axis, float angle) { return glm::angleAxis(angle, axis); }

}  // namespace

std::optional<double> tow_delay(std::uint8_t memory) {
    if (memory == kShort) return 0.03;
    if (memory == kMiddle) return 0.1;
    return std::nullopt;
}

TowPose tow_target(glm::vec3 truck_at, glm::vec3 truck_forward, float wreck_half, float truck_half, float t) {
    const glm::vec3 f = flat_unit(truck_forward);
    const float k = std::clamp((t - 1.0f) * 0.5f, 0.0f, 1.0f);
    TowPose pose;
    pose.position = truck_at - f * (wreck_half + truck_half + 0.6f) + glm::vec3(0.0f, 0.05f + 0.2f * k * wreck_half, 0.0f);
    pose.rotation = about({0.0f, 1.0f, 0.0f}, std::atan2(-f.x, -f.z)) * about({1.0f, 0.0f, 0.0f}, 0.2f * k) *
                    about({0.0f, 0.0f, 1.0f}, 0.04f * k * std::sin(1.3f * t));
    return pose;
}

glm::quat tow_slerp(glm::quat from, glm::quat to, float f) {
    float d = glm::dot(from, to);
    if (d < 0.0f) to = -to, d = -d;
    if (d > 0.9999999f) return glm::normalize(from * (1.0f - f) + to * f);
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    return from * (std::sin((1.0f - f) * theta) / s) + to * (std::sin(f * theta) / s);
}

void dispatch_tow_trucks(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock,
                         std::optional<eng::Res<settings::Settings>> settings, eng::Res<player::PlayerState> player,
                         eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&> cars,
                         eng::Query<const eng::GlobalTransform&> positions, eng::Res<worldgen::IslandLayout> layout,
                         eng::ResMut<Mending> mending, eng::ResMut<economy::Stats> stats,
                         std::optional<eng::Res<vehicles::VehicleModelCache>> models,
                         eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                         eng::MessageWriter<common::Notify> notices, eng::Local<float> timer) {
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = 2.0f;
    Mending& m = *mending;
    const double now = game_days(clock->day, clock->time);
    const auto players = [&](eng::Entity e) { return player->vehicle == e || player->last_vehicle == e; };
    cars.each([&](eng::Entity e, const vehicles::Vehicle& v, const eng::GlobalTransform&) {
        if (v.wrecked && !players(e) && !m.wrecks.contains(e)) m.wrecks.emplace(e, now);
    });
    // A wreck the player mended or took back is no longer one to tow.
    std::erase_if(m.wrecks, [&](const auto& entry) {
        auto found = cars.get(entry.first);
        return !found || !std::get<1>(*found).wrecked || players(entry.first);
    });
    const std::optional<double> delay = tow_delay(island_memory(m, settings ? (*settings)->island_memory : 1));
    if (!delay) return;
    const std::optional<glm::vec3> at = player_position(*player, positions);
    std::optional<eng::Entity> chosen;
    for (const auto& [e, since] : m.wrecks) {
        if (now - since < *delay) continue;
        auto found = cars.get(e);
        if (!found) continue;
        const glm::vec3 w = std::get<2>(*found).translation();
        if (at && !(glm::distance(*at, w) > kTowGap)) continue;
        chosen = e;
        break;
    }
    if (!chosen || !models) return;
    const auto [wreck, vehicle, transform] = *cars.get(*chosen);
    const glm::vec3 w = transform.translation();
    const float h = vehicle.half_extents.z;

    std::optional<std::size_t> road;
    worldgen::RoadDistance nearest{0.0f, std::numeric_limits<float>::infinity()};
    for (std::size_t r = 0; r < layout->roads.size(); ++r) {
        if (layout->roads[r].has_pavement) continue;
        const worldgen::RoadDistance d = worldgen::road_nearest(layout->roads[r], w.x, w.z);
        if (!road || d.d < nearest.d) road = r, nearest = d;
    }
    glm::vec3 d;
    const bool on_road = road && nearest.d < kRoadReach;
    if (on_road) {
        d = flat_unit(worldgen::road_point_at(layout->roads[*road], nearest.s).direction);
    } else {
        d = flat_unit(transform.transform_point(glm::vec3(0.0f, 0.0f, -1.0f)) - w);
    }
    const glm::vec2 spot{w.x + d.x * (h + 4.0f), w.z + d.z * (h + 4.0f)};
    const float y = std::max(worldgen::height_at(*layout, spot.x, spot.y), w.y) + 1.2f;
    SplitMix64 rng{wreck.bits() ^ 0x9E3779B97F4A7B1Bull};
    const eng::Entity truck =
        vehicles::spawn_vehicle(commands, **models, *meshes, *materials, vehicles::VehicleKind::PickupTruck,
                                {spot.x, y, spot.y}, std::atan2(-d.x, -d.z),
                                eng::srgb_to_linear(glm::vec4(1.0f, 0.78f, 0.10f, 1.0f)), vehicles::kNonPlayer,
                                rng.next_u64());
    add_beacon_light(commands, *meshes, *materials, truck, vehicles::VehicleKind::PickupTruck);
    commands.entity(truck).insert(TowTruck{});
    if (on_road) {
        npc::TrafficAi ai;
        ai.road = *road;
        ai.along = nearest.s;
        ai.driver_look = characters::random_look(rng.state);
        ai.cruise_speed = 6.0f;
        ai.wait_time = 1.0f;  // held while the wreck is hooked up
        commands.entity(truck).insert(std::move(ai));
    }
    commands.entity(wreck).insert(Towed{truck, 0.0f}, eng::RigidBody::Kinematic, eng::CollisionLayers{0u, 0u});
    m.wrecks.erase(wreck);
    m.tow_trucks_sent += 1;
    stats->towed += 1;
    notices.write({std::string(kTowComing), 2});
}

void tow_wrecks(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                eng::Query<eng::Entity, Towed&, const vehicles::Vehicle&, eng::Position&, eng::Rotation&,
                           eng::LinearVelocity&, eng::AngularVelocity&, eng::Transform&>
                    wrecks,
                eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle&, npc::TrafficAi*,
                           eng::Without<Towed>>
                    trucks,
                eng::Query<const eng::GlobalTransform&> positions, eng::Commands commands) {
    const float dt = time->delta_secs();
    const std::optional<glm::vec3> at = player_position(*player, positions);
    wrecks.each([&](eng::Entity e, Towed& towed, const vehicles::Vehicle& wreck, eng::Position& position,
                    eng::Rotation& rotation, eng::LinearVelocity& linear, eng::AngularVelocity& angular,
                    eng::Transform& transform) {
        towed.time += dt;
        const float t = towed.time;
        auto found = trucks.get(towed.truck);
        if (!found) {
            commands.entity(e).despawn();
            return;
        }
        auto [truck_at, truck, ai] = *found;
        if (ai && t <= kHookSecs) {
            ai->cruise_speed = 0.0f;
            ai->wait_time = std::max(ai->wait_time, 1.0f);
        } else if (ai) {
            ai->cruise_speed = 11.0f;
        }
        const glm::vec3 p = truck_at.translation();
        if (t > kClearSecs && (!at || glm::distance(*at, p) > kClearWatch)) {
            commands.entity(towed.truck).despawn();
            commands.entity(e).despawn();
            return;
        }
        const TowPose target = tow_target(p, truck_at.transform_point(glm::vec3(0.0f, 0.0f, -1.0f)) - p,
                                          wreck.half_extents.z, truck.half_extents.z, t);
        const float f = std::min((t <= kHookSecs ? 2.0f : 6.0f) * dt, 1.0f);
        position.value = f * target.position + (1.0f - f) * position.value;
        rotation.value = tow_slerp(rotation.value, target.rotation, f);
        linear.value = glm::vec3(0.0f);
        angular.value = glm::vec3(0.0f);
        transform.translation = position.value;
        transform.rotation = rotation.value;
    });
}

}  // namespace mending
