// The road and vehicle shots, frame by frame: a sedan on the coast road, a town street, the
// monster truck's jump, the supercar and its five cruisers, the tank's one shot, the sedan the
// kraken throws and the jet that skims the road.
#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "trailer/recipes.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace trailer::recipes {

namespace road_shots {
namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kLane = 2.2f;

const worldgen::IslandLayout* layout_of(eng::World& world) { return world.resource<worldgen::IslandLayout>(); }

const worldgen::Road* road_of(eng::World& world, std::size_t index) {
    const worldgen::IslandLayout* layout = layout_of(world);
    return layout && index < layout->roads.size() ? &layout->roads[index] : nullptr;
}

float ground_at(eng::World& world, float x, float z) {
    const worldgen::IslandLayout* layout = layout_of(world);
    return layout ? worldgen::height_at(*layout, x, z) : 0.0f;
}

// The flat right-hand side of v as a 3-vector on the ground.
glm::vec3 right_of(glm::vec3 v) {
    const glm::vec2 n = flat_perp(glm::vec2(v.x, v.z));
    return {n.x, 0.0f, n.y};
}

glm::vec3 flat_of(glm::vec2 f) { return {f.x, 0.0f, f.y}; }

std::optional<glm::vec3> position_of(eng::World& world, eng::Entity e) {
    if (const std::optional<Pose> pose = ground_pose(world, e)) return pose->position;
    return std::nullopt;
}

void burst(eng::World& world, glm::vec3 at, glm::vec3 velocity, std::uint32_t count, float size, common::FxKind kind) {
    if (auto* fx = world.resource_mut<eng::Messages<common::SpawnFx>>())
        fx->write(common::SpawnFx{at, velocity, count, size, kind});
}

// The warm-up holds the actor at its mark; frame 0 sends it off at `speed`.
void hold_then_launch(eng::World& world, const Director& d, eng::Entity e, glm::vec3 at, glm::vec3 facing, float t,
                      float speed) {
    if (t < 0.0f) place_vehicle(world, e, at, facing, 0.0f);
    else if (d.frame == 0) place_vehicle(world, e, at, facing, speed);
}

}  // namespace

void road(eng::World& world, Director& d, float t) {
    if (!d.hero) return;
    const eng::Entity car = *d.hero;
    hold_then_launch(world, d, car, d.spot, d.heading, t, 19.0f);
    if (t >= 0.0f) drive_along_road(world, car, d.road, d.road_dir, kLane, 19.0f);
    glm::vec3 p = d.spot;
    glm::vec3 f = d.heading;
    if (const std::optional<Pose> pose = ground_pose(world, car)) {
        p = pose->position;
        f = flat_of(pose->forward);
    }
    const float a = ease(t / 3.5f);
    const float height = 3.5f + 3.0f * a;
    const float back = 12.0f - 3.0f * a;
    const float flat = std::hypot(f.x, f.z);
    const float g = flat > 0.0f && std::isfinite(flat) ? 1.0f / flat : 0.0f;
    // Behind the car and 4 m to its left, rising and closing in.
    const glm::vec3 eye{p.x - back * f.x + 4.0f * g * f.z, p.y - back * f.y + height, p.z - back * f.z - 4.0f * g * f.x};
    const glm::vec3 look = p + 22.0f * f + glm::vec3(0.0f, 0.5f, 0.0f);
    aim_camera_smoothed(world, d, eye, look, 48.0f, 0.3f);
}

void town(eng::World& world, Director& d, float t) {
    const float a = ease(t / 3.5f);
    if (d.hero) {
        // The street organ: spot and heading are its place and the side it plays to.
        const float dist = 8.0f - 2.0f * a;
        const glm::vec3 p = right_of(d.heading);
        const glm::vec3 eye = d.spot + dist * d.heading + 1.8f * p + glm::vec3(0.0f, 1.8f, 0.0f);
        const glm::vec3 look = d.spot - 0.6f * p + glm::vec3(0.0f, 1.6f, 0.0f);
        aim_camera(world, eye, look, 36.0f);
        set_depth_of_field(world, DepthOfFieldRequest{true, glm::distance(eye, look), 2.8f});
        return;
    }
    const worldgen::Road* way = road_of(world, d.road);
    if (!way) return;
    const glm::vec3 p0 = worldgen::road_point_at(*way, d.road_s).point;
    const glm::vec3 p1 = worldgen::road_point_at(*way, d.road_s + 3.5f).point;
    const glm::vec3 p2 = worldgen::road_point_at(*way, d.road_s + 18.0f + 6.0f * a).point;
    const float w = way->half_width;
    const glm::vec3 eye = (1.0f - a) * p0 + a * p1 + 0.3f * w * d.heading + glm::vec3(0.0f, 2.1f, 0.0f);
    const glm::vec3 look = p2 - (w + 7.0f) * d.heading + glm::vec3(0.0f, 3.5f, 0.0f);
    aim_camera(world, eye, look, 46.0f);
}

void ramp(eng::World& world, Director& d, float t) {
    if (!d.hero) return;
    const eng::Entity truck = *d.hero;
    const glm::vec3 h = d.heading;
    const glm::vec2 r = d.cast.empty() ? glm::vec2(d.spot.x, d.spot.z) : glm::vec2(d.cast.front().a, d.cast.front().b);
    const float g_r = ground_at(world, r.x, r.y);
    const glm::vec3 lip{r.x + 11.0f * h.x, g_r + 11.0f * h.y, r.y + 11.0f * h.z};
    hold_then_launch(world, d, truck, d.spot, h, t, 31.0f);
    glm::vec3 p = d.spot;
    glm::vec3 f = h;
    if (const std::optional<Pose> pose = ground_pose(world, truck)) {
        p = pose->position;
        f = flat_of(pose->forward);
    }
    if (t >= 0.0f) {
        if (auto* input = world.get_mut<vehicles::VehicleInput>(truck)) {
            // Flat out, and kept on the line of the jump.
            input->throttle = 1.0f;
            input->steer = std::clamp(2.0f * (f.x * h.z - f.z * h.x), -1.0f, 1.0f);
            input->handbrake = false;
        }
    }
    const bool past_lip = glm::dot(p - lip, h) > 0.0f;
    const bool airborne = p.y - ground_at(world, p.x, p.z) > 2.5f;
    const float target = past_lip && airborne ? 0.36f : 1.0f;
    d.time_scale += (target - d.time_scale) * 0.2f;
    // 30 m to the right of the jump's line.
    const glm::vec3 eye = lip + 8.0f * h + 30.0f * right_of(h) + glm::vec3(0.0f, 3.0f, 0.0f);
    const glm::vec3 look = p + glm::vec3(0.0f, 0.8f, 0.0f);
    aim_camera_smoothed(world, d, eye, look, 50.0f, 0.45f);
}

void chase(eng::World& world, Director& d, float t) {
    if (!d.hero) return;
    const worldgen::Road* way = road_of(world, d.road);
    if (!way) return;
    const eng::Entity car = *d.hero;
    const glm::vec3 side_axis = right_of(d.heading);
    if (t < 0.0f || d.frame == 0) {
        const float hero_speed = t < 0.0f ? 0.0f : 32.0f;
        place_vehicle(world, car, d.spot, d.heading, hero_speed);
        for (const CastMember& cruiser : d.cast) {
            // a: how far behind, b: how far to the side.
            const glm::vec3 q = worldgen::road_point_at(*way, d.road_s + 30.0f - cruiser.a).point;
            place_vehicle(world, cruiser.entity, q + cruiser.b * side_axis + kUp, d.heading, hero_speed);
        }
    }
    if (t >= 0.0f) {
        drive_along_road(world, car, d.road, 1.0f, kLane, 32.0f);
        // A touch faster than the car, so they close in.
        for (const CastMember& cruiser : d.cast) drive_along_road(world, cruiser.entity, d.road, 1.0f, cruiser.b, 33.5f);
    }
    const worldgen::RoadPoint stand = worldgen::road_point_at(*way, d.road_s + 128.0f);
    const glm::vec3 eye = stand.point + (way->half_width + 9.0f) * right_of(stand.direction) + glm::vec3(0.0f, 3.2f, 0.0f);
    const glm::vec3 look = position_of(world, car).value_or(d.spot) + glm::vec3(0.0f, 0.6f, 0.0f);
    aim_camera_smoothed(world, d, eye, look, 34.0f, 0.5f);
}

void tank(eng::World& world, Director& d, float t) {
    if (!d.hero) return;
    const worldgen::Road* way = road_of(world, d.road);
    if (!way) return;
    const eng::Entity tank_e = *d.hero;
    if (t >= 0.0f) drive_along_road(world, tank_e, d.road, 1.0f, -1.5f, 3.5f);
    else place_vehicle(world, tank_e, d.spot, d.heading, 0.0f);
    const glm::vec3 at = position_of(world, tank_e).value_or(d.spot);
    glm::vec3 target = at;
    if (!d.cast.empty()) target = position_of(world, d.cast.front().entity).value_or(at);

    if (d.frame == 37) {
        // The shot: muzzle flash, its smoke and the dust the recoil kicks up.
        glm::vec3 v = d.heading;
        const glm::vec3 to = target - at;
        const float flat = std::hypot(to.x, to.z);
        if (flat > 0.0f && std::isfinite(flat)) v = glm::vec3(to.x, 0.0f, to.z) / flat;
        glm::vec3 v3 = d.heading;
        const float len = glm::length(to);
        if (len > 0.0f && std::isfinite(len)) v3 = to / len;
        const glm::vec3 muzzle = at + glm::vec3(0.0f, 2.2f, 0.0f) + 4.2f * v;
        burst(world, muzzle, glm::vec3(0.0f), 1, 1.3f, common::FxKind::Flash);
        burst(world, muzzle, 7.0f * v3, 24, 1.4f, common::FxKind::Smoke);
        burst(world, at, glm::vec3(0.0f), 18, 1.6f, common::FxKind::Dust);
    }
    if (d.frame == 41) {
        // The hit.
        if (auto* blasts = world.resource_mut<eng::Messages<common::Explosion>>())
            blasts->write(common::Explosion{target + glm::vec3(0.0f, 0.4f, 0.0f), 9.0f, 1.9f, false});
        burst(world, target, glm::vec3(0.0f), 30, 1.6f, common::FxKind::Fire);
        burst(world, target, glm::vec3(0.0f), 30, 1.8f, common::FxKind::BlackSmoke);
        burst(world, target, glm::vec3(0.0f), 25, 1.0f, common::FxKind::Debris);
    }
    d.time_scale = t > 1.35f && t < 2.45f ? 0.45f : 1.0f;

    // Low, just off the left edge of the road.
    const glm::vec3 q = worldgen::road_point_at(*way, d.road_s + 29.0f).point;
    glm::vec3 eye = q - (way->half_width + 1.3f) * right_of(d.heading) + glm::vec3(0.0f, 0.9f, 0.0f);
    const float a = t > 1.25f ? 1.0f - (t - 1.25f) / 0.6f : 0.0f;
    if (a > 0.0f) eye += shake(t, a);
    const float k = 0.35f * ease((t - 1.25f) / 0.4f);
    const glm::vec3 look = (1.0f - k) * at + k * target + glm::vec3(0.0f, 1.6f, 0.0f);
    aim_camera_smoothed(world, d, eye, look, 36.0f, 0.5f);
}

void kraken(eng::World& world, Director& d, float t) {
    if (!d.hero) return;
    const eng::Entity car = *d.hero;
    // The throw; a car someone else took away is simply not thrown.
    if (d.frame == 21 && world.alive(car)) {
        const glm::vec3 h = d.heading;
        world.insert(car, eng::LinearVelocity{glm::vec3(2.0f * h.x, 2.0f * h.y + 44.0f, 2.0f * h.z)},
                     eng::AngularVelocity{glm::vec3(4.0f, 2.0f, 6.0f)});
        const glm::vec3 b = position_of(world, car).value_or(d.spot);
        burst(world, b, glm::vec3(0.0f), 60, 1.4f, common::FxKind::Glitch);
        burst(world, b, glm::vec3(0.0f), 20, 1.5f, common::FxKind::Dust);
    }
    d.time_scale = t > 0.7f && t < 1.4f ? 0.4f : 1.0f;
    glm::vec3 look = position_of(world, car).value_or(d.spot);
    if (t < 0.7f) look.y += 0.6f;
    const float fov = 40.0f + 14.0f * ease((t - 0.7f) / 1.2f);
    aim_camera_smoothed(world, d, d.spot, look, fov, 0.35f);
}

void jet(eng::World& world, Director& d, float t) {
    if (!d.hero) return;
    const worldgen::Road* way = road_of(world, d.road);
    if (!way) return;
    float u = d.spot2.x;
    if (t >= 0.0f) {
        // 95 m/s of game time, the film slowed to 0.28 within 8 m of the camera.
        const float ts = 0.28f + 0.72f * ease((std::abs(u) - 8.0f) / 62.0f);
        d.time_scale = ts;
        u -= ts * 95.0f / 30.0f;
        d.spot2.x = u;
    }
    const worldgen::RoadPoint q =
        worldgen::road_point_at(*way, std::clamp(d.road_s + u, 0.0f, worldgen::total_length(*way)));
    const glm::vec3 h = d.heading;
    const float sign = glm::dot(q.direction, h) >= 0.0f ? 1.0f : -1.0f;
    glm::vec2 flat{q.direction.x, q.direction.z};
    const float flat_len = glm::length(flat);
    flat = flat_len > 0.0f && std::isfinite(flat_len) ? flat / flat_len : glm::vec2(h.x, h.z);
    const float yaw = std::atan2(sign * flat.x, sign * flat.y);
    const float bank = 0.32f * ease((u + 40.0f) / 50.0f) * ease((160.0f - u) / 110.0f) * d.road_dir;
    // A slight nose-down attitude, as the jet comes down its slope.
    const glm::quat pitch{0.9996875f, -0.0249974f, 0.0f, 0.0f};
    const glm::quat turn = glm::angleAxis(yaw, kUp) * glm::angleAxis(bank, glm::vec3(0.0f, 0.0f, 1.0f)) * pitch;
    const glm::vec3 at{q.point.x, q.point.y + 8.5f + 0.035f * std::max(u, 0.0f), q.point.z};
    if (world.alive(*d.hero))
        world.insert(*d.hero, eng::Position{at}, eng::Rotation{turn}, eng::LinearVelocity{glm::vec3(0.0f)});
    const float a = 0.5f * std::clamp(1.0f - std::abs(u) / 45.0f, 0.0f, 1.0f);
    glm::vec3 eye = d.spot;
    if (a > 0.0f) eye += shake(t, a);
    aim_camera_smoothed(world, d, eye, at + glm::vec3(0.0f, 0.6f, 0.0f), 48.0f, 0.3f);
}

}  // namespace road_shots

void road_shot(eng::World& world, Director& d, float t) { road_shots::road(world, d, t); }
void town_shot(eng::World& world, Director& d, float t) { road_shots::town(world, d, t); }
void ramp_shot(eng::World& world, Director& d, float t) { road_shots::ramp(world, d, t); }
void chase_shot(eng::World& world, Director& d, float t) { road_shots::chase(world, d, t); }
void tank_shot(eng::World& world, Director& d, float t) { road_shots::tank(world, d, t); }
void kraken_shot(eng::World& world, Director& d, float t) { road_shots::kraken(world, d, t); }
void jet_shot(eng::World& world, Director& d, float t) { road_shots::jet(world, d, t); }

}  // namespace trailer::recipes
