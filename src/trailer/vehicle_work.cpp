// The vehicle half of the shots' toolbox: a body put in place at a speed, and a car kept on
// its side of a road by a driver who only ever looks a little way ahead.
#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics.h"
#include "engine/transform.h"
#include "trailer/trailer.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace trailer {

namespace vehicle_work {
namespace {

// How far ahead the driver looks: 12 m standing, 0.6 m more for every m/s.
constexpr float kLookAhead = 12.0f;
constexpr float kLookPerSpeed = 0.6f;
constexpr float kSteerGain = 2.5f;

glm::vec2 flat_forward(const eng::GlobalTransform& global) {
    const glm::vec3 back = glm::vec3(global.m[2]);
    const float len3 = glm::length(back);
    if (!(len3 > 0.0f) || !std::isfinite(len3)) return {0.0f, 1.0f};
    const glm::vec3 f = -back / len3;
    const float len = std::hypot(f.x, f.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return {0.0f, 1.0f};
    return glm::vec2(f.x, f.z) / len;
}

}  // namespace
}  // namespace vehicle_work

void place_vehicle(eng::World& world, eng::Entity vehicle, glm::vec3 position, glm::vec3 direction, float speed) {
    if (!world.alive(vehicle)) return;
    const float yaw = std::atan2(-direction.x, -direction.z);
    const glm::quat turn = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    world.insert(vehicle, eng::Position{position}, eng::Rotation{turn}, eng::LinearVelocity{direction * speed},
                 eng::AngularVelocity{glm::vec3(0.0f)});
}

void drive_along_road(eng::World& world, eng::Entity vehicle, std::size_t road, float direction_sign, float lane,
                      float target_speed) {
    if (!world.alive(vehicle)) return;
    const auto* global = world.get<eng::GlobalTransform>(vehicle);
    const auto* layout = world.resource<worldgen::IslandLayout>();
    if (!global || !layout || road >= layout->roads.size()) return;
    const worldgen::Road& way = layout->roads[road];
    const glm::vec3 p = global->translation();
    const glm::vec2 f = vehicle_work::flat_forward(*global);
    const auto* velocity = world.get<eng::LinearVelocity>(vehicle);
    const float speed = velocity ? glm::length(velocity->value) : 0.0f;

    const float s0 = worldgen::road_nearest(way, p.x, p.z).s;
    const float last = worldgen::total_length(way) - 0.5f;
    float look_s = (vehicle_work::kLookPerSpeed * speed + vehicle_work::kLookAhead) * direction_sign + s0;
    look_s = std::max(look_s, 0.5f);
    look_s = std::min(look_s, last);
    const worldgen::RoadPoint ahead = worldgen::road_point_at(way, look_s);
    // Right of travel whichever way the car goes along the road.
    const glm::vec2 side = flat_perp(glm::vec2(ahead.direction.x, ahead.direction.z)) * (lane * direction_sign);
    const glm::vec2 aim = glm::vec2(ahead.point.x, ahead.point.z) + side;
    glm::vec2 u = aim - glm::vec2(p.x, p.z);
    const float u_len = glm::length(u);
    u = u_len > 0.0f && std::isfinite(u_len) ? u / u_len : glm::vec2(0.0f);

    const float steer = std::clamp(vehicle_work::kSteerGain * (f.x * u.y - f.y * u.x), -1.0f, 1.0f);
    float throttle = 0.3f;
    if (speed < target_speed - 1.0f) throttle = 1.0f;
    else if (speed > target_speed + 1.5f) throttle = -0.6f;

    if (auto* input = world.get_mut<vehicles::VehicleInput>(vehicle)) {
        input->throttle = throttle;
        input->steer = steer;
        input->handbrake = false;
        input->boost = false;
    }
}

}  // namespace trailer
