#pragma once
// Deliveries brought to the player: the roads near a point where a delivery can arrive, the
// autopilot that drives the vehicle there and away, and the inbound chip.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace delivery {

// A road near the query point.
struct RoadCandidate {
    std::uint64_t road = 0;  // into the layout's roads
    float along = 0.0f;      // m along the road to its point nearest the query point
    float distance = 0.0f;   // m in the ground plane from the query point to that point
};

// Walks the layout's roads in order, counting their indices from 0.
struct RoadIterator {
    std::span<const worldgen::Road> roads;
    std::size_t index = 0;
};

// Closer than this (m, ground plane) a road can take a delivery.
inline constexpr float kRoadReach = 80.0f;

// A road that comes back to its first point; such ring roads are left out.
bool closed_loop(const worldgen::Road& road);

// The next road from `it` on that is no closed loop and passes nearer than 80 m; none at the end.
std::optional<RoadCandidate> next_road_near(RoadIterator& it, glm::vec3 point);
// Every such road, in road order.
std::vector<RoadCandidate> roads_near(std::span<const worldgen::Road> roads, glm::vec3 point);

// The arithmetic of one autopilot step, without the look-ahead: what the goal alone asks for.
struct Steering {
    glm::vec2 heading{0.0f, -1.0f};  // unit, ground plane
    float dist = 0.0f;               // to the goal
    float speed = 0.0f;              // forward
    float angle = 0.0f;              // signed turn to the goal, radians
    float steer = 0.0f;
    float desired = 0.0f;  // m/s
};
Steering plan_steering(const eng::GlobalTransform& transform, glm::vec3 velocity, float target_x, float target_z,
                       float max_speed, float stop_distance);
// The desired speed with an obstacle `hit_distance` ahead.
float slowed_for_obstacle(float desired, float hit_distance);
// Throttle from the speed error: coasts in a dead band, never less than a firm push or brake.
float throttle_for(float error);

// One autopilot step toward (target_x, target_z): writes throttle, steering and the handbrake
// into `input` (boost off) and says whether the vehicle has arrived and stopped there. Three
// look-ahead rays from the vehicle's front slow it for walls and obstacles; they skip
// `vehicle` itself. `spatial` answers `raycast(origin, direction, max, filter, solid)` as
// `eng::PhysicsWorld` does.
template <typename Spatial>
bool drive_toward(vehicles::VehicleInput& input, const Spatial& spatial, eng::Entity vehicle, float half_width,
                  float front, const eng::GlobalTransform& transform, glm::vec3 velocity, float target_x,
                  float target_z, float max_speed, float stop_distance) {
    const Steering plan = plan_steering(transform, velocity, target_x, target_z, max_speed, stop_distance);
    input.steer = plan.steer;
    input.handbrake = false;
    input.boost = false;

    float desired = plan.desired;
    const glm::vec3 ahead{plan.heading.x, 0.0f, plan.heading.y};
    const float reach = std::max(plan.speed, 0.0f) * 1.2f + 4.0f;
    const glm::vec3 centre = transform.translation() + (front + 0.4f) * ahead + glm::vec3(0.0f, 0.4f, 0.0f);
    glm::vec3 across = glm::vec3(transform.m[0]);
    const float across_length = glm::length(across);
    across = across_length > 0.0f && std::isfinite(across_length) ? across / across_length : glm::vec3(0.0f);
    const glm::vec3 side = across * (0.6f * half_width);
    eng::QueryFilter filter;
    filter.excluded.push_back(vehicle);
    for (const glm::vec3 origin : {centre - side, centre, centre + side}) {
        const std::optional<eng::RayHit> hit = spatial.raycast(origin, ahead, reach, filter, true);
        // The ground ahead (a slope) is no obstacle; a wall or a car is.
        if (hit && hit->normal.y < 0.7f) desired = slowed_for_obstacle(desired, hit->distance);
    }

    input.throttle = throttle_for(desired - plan.speed);
    if (std::abs(plan.speed) < 1.5f && plan.dist < stop_distance) {
        input.throttle = 0.0f;
        input.handbrake = true;
        return true;
    }
    return false;
}

// The chip that reports a delivery on its way.
struct InboundChip {};
struct InboundText {};

// Builds the inbound chip, hidden and empty, under the HUD's root `anchor`.
void build_added_ui(eng::Commands& commands, eng::Entity anchor);

}  // namespace delivery
