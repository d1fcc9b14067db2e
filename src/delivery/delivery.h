#pragma once
// Deliveries brought to the player: an ordered vehicle put down on a road out of sight, driven
// in by an unseen driver, handed over with a beam and a label, and the inbound chip that
// counts it down. The roads near a point and the autopilot step are the driver's tools.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include <glm/gtc/quaternion.hpp>

#include <string>
#include <string_view>

#include "characters/characters.h"
#include "delivery_state/delivery_state.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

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
    // Kept between calls so that a step allocates nothing once the first has run.
    thread_local eng::QueryFilter filter;
    filter.excluded.assign(1, vehicle);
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

// Builds the inbound chip, hidden and empty, under the HUD's column `anchor`.
void build_added_ui(eng::Commands& commands, eng::Entity anchor);

// ---- orders ------------------------------------------------------------------------------

// Bring a vehicle of this kind (a catalogue byte) to the player; the garage has been paid.
struct OrderVehicle {
    std::uint8_t kind = 0;
};

// Where the player looks from: the camera's eye and its unit forward.
struct View {
    glm::vec3 eye{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
};
// The game camera's view, or a look north from just over the player without one.
View view_from(const eng::GlobalTransform* camera, glm::vec3 player);

// A place to put an ordered vehicle down, and the road it follows from there (none: it heads
// straight for the player).
struct Spot {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    std::optional<std::uint64_t> road;
};

// Whether the player cannot see the point `x`: it lies well off to the side or behind, or
// something solid stands in the sight line. `filter` says what the sight ray ignores.
bool out_of_sight(glm::vec3 x, const View& view, const eng::PhysicsWorld& physics, const eng::QueryFilter& filter);
// A road spot 90-230 m from `player`, out of sight where one is, else a hidden spot on a
// circle at 130 m, else 60 m behind the view.
Spot find_spot(const worldgen::IslandLayout& layout, glm::vec3 player, const View& view,
               const eng::PhysicsWorld& physics, const eng::QueryFilter& filter);
// The helicopter is set down 20 m to the right of the view, facing the way it looks.
Spot helicopter_spot(const worldgen::IslandLayout& layout, glm::vec3 player, const View& view);
// The spawn seed of a delivery put down at `spot`.
std::uint64_t spot_seed(glm::vec3 spot);

// ---- the drive ---------------------------------------------------------------------------

// What the drive needs of the player and the camera this frame.
struct DriveView {
    glm::vec3 player{0.0f};
    bool riding = false;             // the player sits in a vehicle
    glm::vec2 right{1.0f, 0.0f};     // the camera's horizontal right (x, z), unit
    glm::vec2 ahead{0.0f, 1.0f};     // its horizontal view for the final approach
    glm::vec2 looking{0.0f, -1.0f};  // its horizontal view for a re-placement
};
DriveView drive_view(const eng::GlobalTransform* camera, glm::vec3 player, bool riding);

// Seconds below 1 m/s after which a driver stops trying where it is.
inline constexpr float kWedged = 7.0f;

enum class DriveStep : std::uint8_t {
    Driving,
    Ended,    // the player took it, someone else drives it, or it is wrecked
    Arrived,  // hand it over: here, or wedged where it stands
    Replace,  // stuck or late: look for a fresh spot instead of driving this frame
};

// One frame of a delivery: its timers, and whether it drives on, ends, arrives or wants a
// fresh spot. `drive(target_x, target_z, top_speed, stop_distance)` is the autopilot step.
template <typename Drive>
DriveStep step_delivery(Delivering& d, const vehicles::Vehicle& vehicle, bool player_inside, glm::vec3 at,
                        glm::vec3 velocity, const worldgen::IslandLayout& layout, const DriveView& view, float dt,
                        Drive&& drive);

// A free road spot 20-70 m from the player, the nearest behind the view scoring best.
struct Replacement {
    std::uint64_t road = 0;
    glm::vec3 point{0.0f};  // on the road's centre line
    float yaw = 0.0f;       // along the road toward the player
};
std::optional<Replacement> find_replacement(const worldgen::IslandLayout& layout, glm::vec3 player, glm::vec2 looking,
                                            glm::vec3 half_extents, eng::Entity vehicle,
                                            const eng::PhysicsWorld& physics);
// The delivery follows the road from the fresh spot; it is moved only this once.
void take_replacement(Delivering& d, const Replacement& r);

// ---- the hand-over -----------------------------------------------------------------------

// The driver's yaw, look and line, all drawn from the vehicle's entity.
struct HandOverDraw {
    float yaw = 0.0f;
    characters::Look look;
    std::size_t line = 0;  // into kDriverLines
};
HandOverDraw hand_over_draw(std::uint64_t vehicle_bits);
// Where the driver steps out: beside the vehicle on its -X side.
glm::vec3 driver_spot(const eng::GlobalTransform& vehicle, float half_width);
// 30 m on from the driver, away from the player.
glm::vec2 driver_destination(glm::vec3 driver, glm::vec3 player);

inline constexpr std::array<std::string_view, 5> kDriverLines{
    "Your ride, boss. Mind the paint.",
    "Delivered! Only hit two things on the way.",
    "Keys are in it. So is a sandwich.",
    "Here you go. Try to bring it back in one piece. You won't.",
    "Special delivery! Sign here. Just kidding, nobody signs.",
};

// On a handed-over vehicle while its beam and label mark it.
struct Highlight {
    eng::Entity beam;
    eng::Entity label;
    float age = 0.0f;     // s since the hand-over
    eng::Entity layer{};  // the HUD piece the label stands on; goes with it
};

// On the floating label's panel.
struct HighlightLabel {};

// The floating "v  YOUR ..." label, hidden until a frame places it over the vehicle. It stands
// on a layer of its own that is a piece of the HUD, so it hides with the HUD (F2, a photo).
struct ArrivalLabel {
    eng::Entity layer;
    eng::Entity label;
};
ArrivalLabel spawn_arrival_label(eng::Commands& commands, std::string_view vehicle_name);

// The beam's mesh and glowing material, made once.
struct BeamAssets {
    eng::Handle<eng::Mesh> mesh;
    eng::Handle<eng::StandardMaterial> material;
};
eng::Mesh beam_mesh();
eng::StandardMaterial beam_material();

// The beam's local turn (upright whatever the vehicle does) and its scale: a pulse, shrunk to
// nothing when the camera is close.
struct BeamPose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
};
BeamPose beam_pose(glm::quat vehicle_rotation, float camera_distance, float age);
// The label's top-left corner in logical pixels for a projected point, held 8 px inside the
// viewport; none when the point is not in front of the camera.
std::optional<glm::vec2> label_corner(std::optional<glm::vec2> projected, glm::vec2 size, glm::vec2 viewport);

// ---- the inbound chip --------------------------------------------------------------------

// "YOUR <NAME> IS ON ITS WAY  <m> m" into `out`, its old text overwritten.
void inbound_text(std::string& out, std::string_view name, float distance);
// ASCII capitals, the rest as it is.
void upper_into(std::string& out, std::string_view text);

// ---- the drive, step by step -------------------------------------------------------------

template <typename Drive>
DriveStep step_delivery(Delivering& d, const vehicles::Vehicle& vehicle, bool player_inside, glm::vec3 at,
                        glm::vec3 velocity, const worldgen::IslandLayout& layout, const DriveView& view, float dt,
                        Drive&& drive) {
    if (player_inside || vehicle.controller != vehicles::kNonPlayer || vehicle.wrecked) return DriveStep::Ended;
    d.age += dt;
    const float speed = glm::length(velocity);
    d.stuck = speed < 1.0f ? d.stuck + dt : 0.0f;
    const float to_player = glm::length(at - view.player);
    // A driver who got lost or wedged is put down once more, nearer; never under the player's nose.
    if (!d.replaced && (d.stuck > kWedged || d.age > 75.0f) && to_player > 20.0f) {
        d.stuck = 0.0f;
        return DriveStep::Replace;
    }
    // Wedged for good where no fresh spot can help (too near for one, or its one spent): the
    // player still gets what they paid for, where it stands, beam and label over it.
    if (d.stuck > kWedged) return DriveStep::Arrived;
    if (d.on_road && d.road >= layout.roads.size()) d.on_road = false;  // the layout changed under it
    if (d.on_road) {
        const worldgen::Road& road = layout.roads[d.road];
        const float s_v = worldgen::road_nearest(road, at.x, at.z).s;
        const float s_p = worldgen::road_nearest(road, view.player.x, view.player.z).s;
        if (std::abs(s_p - s_v) < 30.0f || to_player < 35.0f) {
            d.on_road = false;  // close enough: the last stretch goes straight at the player
            return DriveStep::Driving;
        }
        const float g = s_v < s_p ? 1.0f : -1.0f;
        const worldgen::RoadPoint t = worldgen::road_point_at(road, s_v + g * (0.9f * speed + 9.0f));
        glm::vec2 dir{t.direction.x, t.direction.z};
        const float length = glm::length(dir);
        dir = length > 0.0f && std::isfinite(length) ? dir / length : glm::vec2(0.0f);
        // Keep to the right-hand side of the way it drives.
        drive(t.point.x - g * dir.y * 2.2f, t.point.z + g * dir.x * 2.2f, 17.0f, 0.0f);
        return DriveStep::Driving;
    }
    const float side = view.riding ? 6.5f : 4.5f;
    const glm::vec2 target = glm::vec2(view.player.x, view.player.z) + view.right * side + view.ahead * 4.0f;
    const bool arrived = drive(target.x, target.y, 11.0f, 3.0f);
    if (arrived || (d.stuck > 1.2f && to_player < 12.0f)) return DriveStep::Arrived;
    return DriveStep::Driving;
}

struct DeliveryPlugin {
    void build(eng::App& app) const;
};

}  // namespace delivery
