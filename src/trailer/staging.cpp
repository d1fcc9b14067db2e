// The shots' toolbox: the player moved, a landmark found, the sun's bearing, a clear sight
// line, the shot's own vehicles and cows, and a road or a town street fit for filming.
#include <cmath>
#include <compare>
#include <cstdlib>
#include <numbers>

#include <fmt/format.h>

#include "engine/kind.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "props/props.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "stunts_state/stunts_state.h"
#include "trailer/trailer.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "worldgen/bridges.h"
#include "worldgen/queries.h"

namespace trailer {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint64_t kFirstVehicleSeed = 31249;

glm::vec2 flat_unit(glm::vec3 d) {
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec2(0.0f);
    return {d.x / len, d.z / len};
}

float flat_distance(glm::vec3 a, glm::vec2 b) { return std::hypot(a.x - b.x, a.z - b.y); }

float yaw_facing(glm::vec2 facing) { return std::atan2(-facing.x, -facing.y); }

const glm::vec3& middle_point(const worldgen::Road& road) { return road.points[road.points.size() / 2]; }

}  // namespace

void teleport_player(eng::World& world, float x, float z) {
    const auto* state = world.resource<player::PlayerState>();
    const auto* layout = world.resource<worldgen::IslandLayout>();
    if (!state || !layout || !state->body || !world.alive(*state->body)) return;
    const glm::vec3 at{x, worldgen::height_at(*layout, x, z) + 1.2f, z};
    world.insert(*state->body, eng::Position{at}, eng::LinearVelocity{glm::vec3(0.0f)});
}

std::optional<landmarks::LandmarkSite> find_landmark(eng::World& world, std::uint8_t kind) {
    const auto* sites = world.resource<landmarks::LandmarkSites>();
    if (!sites) return std::nullopt;
    for (const landmarks::LandmarkSite& site : sites->sites)
        if (eng::code_of(site.kind) == kind) return site;
    return std::nullopt;
}

glm::vec2 sun_direction(float t) {
    float a = 0.0f;
    if (t >= 0.2f && t < 0.8f) {
        a = (t - 0.2f) / 0.6f * kPi;
    } else {
        const float c = t >= 0.8f ? -0.8f : 0.2f;
        a = (t + c) / 0.4f * kPi + kPi;
    }
    const glm::vec3 sun{0.9f * std::cos(a), std::sin(a), 0.42f};
    const float len = glm::length(sun);
    const glm::vec2 flat = glm::vec2(sun.x, sun.z) / len;
    const float flat_len = glm::length(flat);
    if (!(flat_len > 0.0f) || !std::isfinite(flat_len)) return {1.0f, 0.0f};
    return flat / flat_len;
}

glm::vec2 sun_direction(eng::World& world) {
    const auto* clock = world.resource<sky::TimeOfDay>();
    return sun_direction(clock ? clock->time : 0.0f);
}

bool line_of_sight_clear(eng::World& world, glm::vec3 from, glm::vec3 to, float margin) {
    const glm::vec3 d = to - from;
    const float len2 = glm::dot(d, d);
    const float len = std::sqrt(len2);
    if (!(len2 > 0.0f) || !std::isfinite(len)) return true;
    const auto* physics = world.resource<eng::PhysicsWorld>();
    if (!physics) return true;
    return !physics->raycast(from, d / len, std::max(len - margin, 0.0f), eng::QueryFilter{}, true).has_value();
}

eng::Entity spawn_shot_vehicle(eng::World& world, Director& director, std::uint8_t kind, glm::vec3 position,
                               glm::vec2 facing, std::optional<glm::vec4> paint) {
    const std::uint64_t seed = kFirstVehicleSeed + director.spawned.size();
    const auto* cache = world.resource<vehicles::VehicleModelCache>();
    auto* meshes = world.resource_mut<eng::Assets<eng::Mesh>>();
    auto* materials = world.resource_mut<eng::Assets<eng::StandardMaterial>>();
    if (!cache || !meshes || !materials) {
        eng::log_error("[trailer] the vehicles' assets are missing: the game set-up is broken");
        std::abort();
    }
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    const eng::Entity vehicle =
        vehicles::spawn_vehicle(commands, *cache, *meshes, *materials,
                                eng::kind_from<vehicles::VehicleKind>(kind).value_or(vehicles::VehicleKind{}), position,
                                yaw_facing(facing), paint, vehicles::kNonPlayer, seed);
    queue.apply(world);
    if (const auto* car = world.get<vehicles::Vehicle>(vehicle)) {
        // A glossier coat for the camera.
        if (eng::StandardMaterial* m = world.resource_mut<eng::Assets<eng::StandardMaterial>>()->get_mut(car->paint_material)) {
            m->perceptual_roughness = 0.45f;
            m->metallic = 0.05f;
            m->clear_coat = 0.25f;
            m->clear_coat_perceptual_roughness = 0.35f;
        }
    }
    director.spawned.push_back(vehicle);
    return vehicle;
}

eng::Entity spawn_shot_cow(eng::World& world, Director& director, float x, float z, glm::vec2 facing) {
    const auto* layout = world.resource<worldgen::IslandLayout>();
    const auto* assets = world.resource<props::PropAssets>();
    if (!layout || !assets) {
        eng::log_error("[trailer] the cows' assets are missing: the game set-up is broken");
        std::abort();
    }
    const float h = worldgen::height_at(*layout, x, z);
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    const eng::Entity cow = props::spawn_cow(commands, *assets, {x, h + 0.05f, z}, yaw_facing(facing)).id();
    queue.apply(world);
    director.spawned.push_back(cow);
    return cow;
}

std::optional<RoadSpot> find_road_stretch(const worldgen::IslandLayout& layout, std::span<const glm::vec3> stunt_sites,
                                          float length, float margin, bool allow_bridges, const RoadFilter& filter,
                                          const StretchScore& score, StretchCounts* counts_out) {
    const float need = 60.0f + length;
    const float half = 0.5f * length;
    const float tolerance = 0.06f * length;
    StretchCounts counts;
    std::optional<RoadSpot> best;
    float best_score = 0.0f;
    for (std::size_t j = 0; j < layout.roads.size(); ++j) {
        const worldgen::Road& road = layout.roads[j];
        if (!filter(road)) continue;
        const float len = worldgen::total_length(road);
        if (!(len >= need)) continue;
        ++counts.roads;
        for (float f = 30.0f; len - 30.0f > f + length; f += 25.0f) {
            const worldgen::RoadPoint a = worldgen::road_point_at(road, f);
            const worldgen::RoadPoint b = worldgen::road_point_at(road, f + length);
            const worldgen::RoadPoint m = worldgen::road_point_at(road, f + half);
            const glm::vec2 mid = 0.5f * (glm::vec2(a.point.x, a.point.z) + glm::vec2(b.point.x, b.point.z));
            const bool straight = glm::dot(flat_unit(a.direction), flat_unit(b.direction)) > 0.985f &&
                                  flat_distance(m.point, mid) < 3.0f;
            if (!straight) continue;
            ++counts.straight;
            if (!(std::abs(b.point.y - a.point.y) < tolerance)) continue;
            ++counts.level;
            bool clear = true;
            const float last = std::min(f + length + 20.0f, len);
            for (float s = std::max(f - 20.0f, 0.0f); clear && s <= last; s += 10.0f) {
                const glm::vec3 p = worldgen::road_point_at(road, s).point + glm::vec3(0.0f, 1.0f, 0.0f);
                if (worldgen::tunnel_at(layout, p)) clear = false;
                else if (!allow_bridges && islets::is_on_bridge(layout, j, s)) clear = false;
                for (std::size_t t = 0; clear && t < layout.towns.size(); ++t)
                    if (flat_distance(p, layout.towns[t].centre) < layout.towns[t].radius + margin) clear = false;
                for (std::size_t k = 0; clear && k < stunt_sites.size(); ++k)
                    if (flat_distance(p, glm::vec2(stunt_sites[k].x, stunt_sites[k].z)) < 40.0f) clear = false;
            }
            if (!clear) continue;
            ++counts.clear;
            const float value = score(layout, a.point, a.direction);
            if (!best || value > best_score) {
                best = RoadSpot{j, f};
                best_score = value;
            }
        }
    }
    eng::log_info("[trailer] stretches of {:.0f} m: {} roads, {} straight, {} level, {} clear", length, counts.roads,
                  counts.straight, counts.level, counts.clear);
    if (counts_out) *counts_out = counts;
    return best;
}

std::optional<RoadSpot> find_road_stretch(eng::World& world, float length, float margin, bool allow_bridges,
                                          const RoadFilter& filter, const StretchScore& score) {
    const auto* layout = world.resource<worldgen::IslandLayout>();
    if (!layout) return std::nullopt;
    std::vector<glm::vec3> sites;
    if (const auto* stunts = world.resource<stunts::StuntSites>())
        for (const stunts::StuntSite& site : stunts->sites) sites.push_back(site.position);
    return find_road_stretch(*layout, sites, length, margin, allow_bridges, filter, score);
}

std::optional<RoadSpot> find_town_street(const worldgen::IslandLayout& layout, std::uint8_t culture, float length) {
    const worldgen::Town* town = nullptr;
    for (const worldgen::Town& t : layout.towns) {
        if (t.culture != culture) continue;
        // Of equal radii the later town wins.
        if (!town || std::strong_order(t.radius, town->radius) >= 0) town = &t;
    }
    if (!town) return std::nullopt;
    std::optional<RoadSpot> best;
    float best_distance = 0.0f;
    for (std::size_t j = 0; j < layout.roads.size(); ++j) {
        const worldgen::Road& road = layout.roads[j];
        const float len = worldgen::total_length(road);
        if (!road.has_pavement || !(len > 10.0f + length)) continue;
        for (float e = 5.0f; len - 5.0f > length + e; e += 10.0f) {
            const worldgen::RoadPoint a = worldgen::road_point_at(road, e);
            const worldgen::RoadPoint b = worldgen::road_point_at(road, e + length);
            const worldgen::RoadPoint m = worldgen::road_point_at(road, e + 0.5f * length);
            if (!(glm::dot(flat_unit(a.direction), flat_unit(b.direction)) > 0.995f)) continue;
            const float c = flat_distance(m.point, town->centre);
            if (!(c < 0.7f * town->radius) || !(std::abs(b.point.y - a.point.y) < 3.0f)) continue;
            if (!best || c < best_distance) {
                best = RoadSpot{j, e};
                best_distance = c;
            }
        }
    }
    return best;
}

std::optional<RoadSpot> find_town_street(eng::World& world, std::uint8_t culture, float length) {
    const auto* layout = world.resource<worldgen::IslandLayout>();
    return layout ? find_town_street(*layout, culture, length) : std::nullopt;
}

bool closed_loop(const worldgen::Road& road) {
    return road.points.size() >= 3 && road.points.front() == road.points.back();
}

bool island_road(const worldgen::Road& road) {
    return !road.has_pavement && !closed_loop(road) && road.half_width <= 6.0f && !road.points.empty() &&
           road.points.front().x <= 1024.0f;
}

bool wide_road(const worldgen::Road& road) {
    return road.half_width > 6.0f && !closed_loop(road) && !road.points.empty() && middle_point(road).x <= 3072.0f;
}

RoadFilter road_near_point(glm::vec2 p) {
    return [p](const worldgen::Road& road) {
        return !road.has_pavement && !road.points.empty() && flat_distance(middle_point(road), p) < 1200.0f;
    };
}

StretchScore closeness_score(glm::vec2 p) {
    return [p](const worldgen::IslandLayout&, glm::vec3 point, glm::vec3) { return -flat_distance(point, p); };
}

float sea_view_score(const worldgen::IslandLayout& layout, glm::vec3 point, glm::vec3 direction) {
    const glm::vec2 d = flat_unit(direction);
    const glm::vec2 n{-d.y, d.x};
    float sea = 0.0f;
    for (float k = 25.0f; k <= 150.0f; k += 25.0f) {
        for (const float side : {1.0f, -1.0f}) {
            const glm::vec2 q = glm::vec2(point.x, point.z) + side * k * n;
            if (worldgen::height_at(layout, q.x, q.y) < 0.0f) sea += 1.0f;
        }
    }
    return sea;
}

float height_score(const worldgen::IslandLayout&, glm::vec3 point, glm::vec3) { return 0.01f * point.y; }

}  // namespace trailer
