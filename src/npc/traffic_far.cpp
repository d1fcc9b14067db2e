// Traffic far from the camera drives without a physics body: no wheel rays, no solver, its
// transform moved along the ground as its driver's controls ask. It takes a body back where
// it stands and at its speed as it comes near or into sight, and never inside another body.
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "npc/helpers.h"
#include "npc/traffic_systems.h"
#include "vehicles/drive.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace npc {
namespace {

constexpr float kGravity = 9.81f;
// In the cone that calls for a body within `kBodyInSight`; well hidden only behind this.
constexpr float kSightCos = 0.25f;
constexpr float kHiddenCos = 0.05f;
// A road this far above or below the terrain is on a bridge or in a tunnel.
constexpr float kOffGround = 0.5f;
constexpr float kRolling = 1.1f;       // m/s², as the tyres' rolling resistance
constexpr float kHandbrakeShare = 0.7f;  // of the brake force, on the rear wheels alone
constexpr float kMaxGrip = 11.0f;      // m/s² the tyres carry, along or across
// A blocked car looks for room this far apart along its lane, so many times either way.
constexpr float kSpotStep = 4.0f;
constexpr int kSpotTries = 5;
// A car drops its body only when it drives calmly: no skid, no bounce, no roll.
constexpr float kCalmSide = 1.5f;   // m/s across its heading or up and down
constexpr float kCalmTurn = 0.5f;   // rad/s about its level axes
constexpr float kUprightDrop = 0.9f;
// A bodiless car looks along its lane in sweeps of this much road, its boxes widened by the
// margin for the bends between; it stops its root this much before a touch.
constexpr float kLookStep = 8.0f;
constexpr float kLookMargin = 0.25f;
constexpr float kStopShort = 0.5f;
constexpr int kLookSteps = 16;
constexpr float kTouching = 0.05f;  // m: a sweep that meets something this soon starts inside it
// Traffic drives without its body only out past kBodyNear: such a car is drawn with its far model.
static_assert(vehicles::kFarModelFrom + vehicles::kFarModelMargin <= kBodyNear);

float yaw_of(const glm::quat& q) {
    const glm::vec3 f = q * glm::vec3(0.0f, 0.0f, -1.0f);
    return std::atan2(-f.x, -f.z);
}

glm::vec3 facing_of(float yaw) { return {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }

float wheelbase(const vehicles::Vehicle& v) {
    float front = 0.0f, rear = 0.0f;
    int nf = 0, nr = 0;
    for (const vehicles::WheelState& w : v.wheels) {
        if (w.rear) {
            rear += w.mount.z;
            ++nr;
        } else {
            front += w.mount.z;
            ++nf;
        }
    }
    if (nf == 0 || nr == 0) return 2.6f;
    return std::max(std::abs(rear / static_cast<float>(nr) - front / static_cast<float>(nf)), 0.5f);
}

// The surface the car stands on: the terrain's, unless its road runs over a bridge or
// through a tunnel there.
float ground_under(const worldgen::IslandLayout& layout, const worldgen::Road* road, float along, float x, float z) {
    const float h = worldgen::height_at(layout, x, z);
    if (!road || road->points.empty()) return h;
    const float r = worldgen::road_point_at(*road, along).point.y;
    return std::abs(r - h) > kOffGround ? r : h;
}

const worldgen::Road* road_of(const worldgen::IslandLayout& layout, const TrafficAi* ai) {
    return ai && ai->road < layout.roads.size() ? &layout.roads[ai->road] : nullptr;
}

// A car standing at rest on the ground at (x, z), heading `yaw`: its pose, and the unit
// direction along the ground ahead of it.
struct Grounded {
    eng::Transform pose;
    glm::vec3 ahead{0.0f, 0.0f, -1.0f};
};

Grounded grounded_pose(const worldgen::IslandLayout& layout, const worldgen::Road* road, float along, glm::vec2 xz,
                       float yaw, float direction, const RestPose& rest, float half_base) {
    const glm::vec3 f = facing_of(yaw);
    const float g = ground_under(layout, road, along, xz.x, xz.y);
    const float front = ground_under(layout, road, along + direction * half_base, xz.x + f.x * half_base,
                                     xz.y + f.z * half_base);
    const float back = ground_under(layout, road, along - direction * half_base, xz.x - f.x * half_base,
                                    xz.y - f.z * half_base);
    const float slope = std::atan2(front - back, 2.0f * half_base);
    const glm::quat turn = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
                           glm::angleAxis(slope + rest.pitch, glm::vec3(1.0f, 0.0f, 0.0f));
    const float c = std::cos(slope);
    const glm::vec3 at(xz.x, g + rest.height / std::max(c, 0.5f), xz.y);
    return {eng::Transform{at, turn}, c * f + glm::vec3(0.0f, std::sin(slope), 0.0f)};
}

// The speed after one frame of the controls, as the tyres would give it.
float next_speed(const vehicles::Vehicle& v, const vehicles::VehicleInput& in, float s, float dt) {
    const vehicles::Handling& h = v.handling;
    const float m = std::max(h.mass, 1.0f);
    const bool runs = !v.wrecked && v.submersion < 0.5f;
    const vehicles::Pedals p = vehicles::pedals(in.throttle, s, false, in.handbrake, runs);
    const float push = vehicles::drive_force(h.engine_force, p.drive, 1.0f, s, h.top_speed, 1, v.alien_engine) / m;
    float slow = h.brake_force * p.brake / m + h.drag * s * s / m;
    if (in.handbrake) slow += kHandbrakeShare * h.brake_force / m;
    if (std::abs(p.drive) < 0.05f && p.brake == 0.0f) slow += kRolling;
    const float pushed = s + std::clamp(push, -kMaxGrip, kMaxGrip) * dt;
    // What slows it stops it; it never turns it round.
    const float fall = std::min(slow, kMaxGrip) * dt;
    if (pushed > 0.0f) return std::max(pushed - fall, 0.0f);
    return std::min(pushed + fall, 0.0f);
}

// Wheels that roll and steer as the car drives, each resting on the ground.
void roll_wheels(vehicles::Vehicle& v, const eng::Transform& pose, float s, float dt) {
    const glm::vec3 up = pose.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const float travel = v.handling.suspension_length;
    const float load = std::max(v.handling.mass, 0.0f) * kGravity / static_cast<float>(std::max<std::size_t>(v.wheels.size(), 1));
    std::uint64_t grounded = 0;
    for (vehicles::WheelState& w : v.wheels) {
        if (w.detached) {
            w.grounded = false;
            continue;
        }
        w.steer = w.steers ? (w.rear ? -v.steer_angle : v.steer_angle) : 0.0f;
        const float radius = w.radius * (w.tyre_burst ? 0.72f : 1.0f);
        w.spin_rate = s / std::max(radius, 0.01f);
        w.spin_angle += w.spin_rate * dt;
        w.contact_point = pose.translation + pose.rotation * w.mount - up * (travel + radius - w.compression);
        w.ground_up = up;
        w.grounded = true;
        w.slip = 0.0f;
        w.load = load;
        ++grounded;
    }
    v.grounded_wheels = grounded;
    v.max_slip = 0.0f;
    v.airtime = 0.0f;
}

bool is_terrain(TerrainParts& terrain_parts, const eng::OverlapHit& hit) {
    return terrain_parts.contains(hit.entity) || terrain_parts.contains(hit.body);
}

// Whether a car given its body this frame, which the physics makes only at its next step,
// stands within reach.
bool near_promoted(const SettleScratch& sc, glm::vec3 at, float reach) {
    return std::any_of(sc.promoted.begin(), sc.promoted.end(),
                       [&](const auto& p) { return glm::distance(p.first, at) < p.second + reach; });
}

// Whether the car's boxes at `pose` meet any body but the ground.
bool room_at(const eng::PhysicsWorld& physics, const eng::Collider& collider, const eng::Transform& pose,
             const eng::QueryFilter& filter, std::vector<eng::OverlapHit>& hits, TerrainParts& terrain_parts) {
    physics.overlap_collider(collider, pose, filter, hits);
    return std::none_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return !is_terrain(terrain_parts, h); });
}

KinematicTraffic bodiless(const eng::Collider& collider, float speed, float yaw, float yaw_rate) {
    KinematicTraffic k;
    k.collider = collider;
    k.speed = speed;
    k.yaw = yaw;
    k.yaw_rate = yaw_rate;
    return k;
}

// Whether the car's boxes at `pose` meet `body`.
bool meets(const eng::PhysicsWorld& physics, const eng::Collider& collider, const eng::Transform& pose,
           const eng::QueryFilter& filter, std::vector<eng::OverlapHit>& hits, eng::Entity body) {
    physics.overlap_collider(collider, pose, filter, hits);
    return std::any_of(hits.begin(), hits.end(), [&](const eng::OverlapHit& h) { return h.body == body; });
}

// A place in a car's lane where it may stand, heading its way.
struct LaneSpot {
    eng::Transform pose;
    glm::vec3 ahead{0.0f};  // unit, along the ground
    float along = 0.0f;
};

// The nearest free spot of the car's lane, a few steps either way, or none; `taken` rules out
// spots where something the physics does not know of yet stands.
template <typename Taken>
std::optional<LaneSpot> free_spot_in_lane(const eng::PhysicsWorld& physics, const worldgen::IslandLayout& layout,
                                          const eng::Collider& shape, const vehicles::Vehicle& v, const TrafficAi& ai,
                                          const DriveState* ds, float speed, const eng::QueryFilter& filter,
                                          std::vector<eng::OverlapHit>& hits, TerrainParts& terrain_parts,
                                          const Taken& taken) {
    const worldgen::Road* road = road_of(layout, &ai);
    if (!road) return std::nullopt;
    const float lane = ds ? ds->lane_offset : (road->half_width > 6.0f ? 5.8f : 2.3f);
    const float length = worldgen::total_length(*road);
    vehicles::Vehicle copy = v;
    const RestPose rest = rest_on_wheels(copy, speed);
    for (int i = 1; i <= kSpotTries * 2; ++i) {
        const float off = kSpotStep * static_cast<float>((i + 1) / 2) * (i % 2 ? -1.0f : 1.0f);
        const float a = ai.along + ai.direction * off;
        if (a < 0.0f || a > length) continue;
        const worldgen::RoadPoint q = worldgen::road_point_at(*road, a);
        const glm::vec2 t = unit2(ai.direction * flat(q.direction));
        if (t == glm::vec2(0.0f)) continue;
        const glm::vec2 xz = flat(q.point) + lane * glm::vec2(-t.y, t.x);
        const float yaw = std::atan2(-t.x, -t.y);
        const Grounded g = grounded_pose(layout, road, a, xz, yaw, ai.direction, rest, 0.5f * wheelbase(v));
        if (!taken(g.pose.translation) && room_at(physics, shape, g.pose, filter, hits, terrain_parts))
            return LaneSpot{g.pose, g.ahead, a};
    }
    return std::nullopt;
}

std::optional<glm::vec3> player_at(const std::optional<eng::Res<player::PlayerState>>& player,
                                   eng::Query<const eng::GlobalTransform&>& placed) {
    if (!player) return std::nullopt;
    const std::optional<eng::Entity> who = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    const eng::GlobalTransform* at = who ? placed.get(*who) : nullptr;
    return at ? std::optional<glm::vec3>(at->translation()) : std::nullopt;
}

// Whether anything but the traffic driver has a hand in the car: then it needs its body.
bool involved(const TrafficAi* ai, const vehicles::Vehicle& v, const TrafficBodyLinks& links) {
    return !ai || ai->abandoned || ai->halted || v.controller != vehicles::kNonPlayer || v.wrecked ||
           v.submersion > 0.0f || v.fire_time > 0.0f || links.chaser || links.crew || links.pursuer || links.culprit ||
           links.distracted || links.happening;
}

// Whether a car with a body drives calmly enough to lose it unseen.
bool calm(const vehicles::Vehicle& v, const eng::Transform& at, const eng::LinearVelocity* lin,
          const eng::AngularVelocity* ang, const eng::ExternalForces* forces) {
    if (forces && !forces->empty()) return false;
    const glm::vec3 up = at.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    if (up.y < kUprightDrop) return false;
    if (v.wheels.empty() || v.grounded_wheels != v.wheels.size()) return false;
    for (const vehicles::WheelState& w : v.wheels)
        if (w.detached) return false;
    const glm::vec3 f = at.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 vel = lin ? lin->value : glm::vec3(0.0f);
    const glm::vec3 across = vel - f * glm::dot(vel, f);
    if (glm::length(across) > kCalmSide) return false;
    const glm::vec3 w = ang ? ang->value : glm::vec3(0.0f);
    return glm::length(w - up * glm::dot(w, up)) < kCalmTurn;
}

// What the looks along far lanes pass over: the ground and the roads' surfaces, which a car
// without a body follows anyway, and the traffic and people its driver keeps track of itself.
struct LookedPast {
    TerrainParts& terrain;
    RoadSurfaces& road_surfaces;
    AnyVehicles& vehicles;
    AnyWalkers& walkers;
    AnyPlayers& players;
    AnyWorkers& workers;

    bool operator()(const eng::OverlapHit& h) const {
        return terrain.contains(h.entity) || terrain.contains(h.body) || road_surfaces.contains(h.entity) ||
               road_surfaces.contains(h.body) || vehicles.contains(h.body) || walkers.contains(h.body) ||
               players.contains(h.body) || workers.contains(h.body);
    }
};

// What a look along the lane found first in the way, and where the car's root would touch it.
struct LaneLook {
    std::optional<eng::Entity> obstacle;
    glm::vec3 stop_at{0.0f};
    bool inside = false;  // it stands in it already
};

// Sweeps the car's box from where it stands along the lane it is about to drive, far enough
// for its rays' reach and the drive until the next look: one box query a stretch, and a sweep
// only where that box meets something the driver does not keep track of.
LaneLook look_along_lane(const eng::PhysicsWorld& physics, const worldgen::IslandLayout& layout, eng::Entity me,
                         const eng::Transform& at, const KinematicTraffic& k, const TrafficAi& ai,
                         const DriveState* ds, const eng::Collider& shape, const eng::Collider& swept, LookScratch& sc,
                         const LookedPast& past) {
    const worldgen::Road& road = layout.roads[ai.road];
    const float length = worldgen::total_length(road);
    const bool loop = is_closed_loop(road);
    const float lane = ds ? ds->lane_offset : (road.half_width > 6.0f ? 5.8f : 2.3f);
    const float s = std::max(k.speed, 0.0f);
    const float reach = 1.3f * s + 5.0f + 2.0f * s * kLookPeriod;
    // The lane's points keep the height the car stands at above the ground now.
    const float rise = at.translation.y - ground_under(layout, &road, ai.along, at.translation.x, at.translation.z);
    const vehicles::CollisionBounds& box = *k.look_box;
    const glm::vec3 half = box.half_extents + glm::vec3(kLookMargin, 0.0f, 0.0f);
    sc.filter.excluded.assign(1, me);
    glm::vec3 from = at.translation;
    float covered = 0.0f;
    for (int step = 1; covered < reach && step <= kLookSteps; ++step) {
        float a = ai.along + ai.direction * kLookStep * static_cast<float>(step);
        const bool end = !loop && (a <= 0.0f || a >= length);
        a = loop ? std::fmod(std::fmod(a, std::max(length, 1.0f)) + std::max(length, 1.0f), std::max(length, 1.0f))
                 : std::clamp(a, 0.0f, length);
        const worldgen::RoadPoint q = worldgen::road_point_at(road, a);
        const glm::vec2 t = unit2(ai.direction * flat(q.direction));
        const glm::vec2 xz = flat(q.point) + lane * glm::vec2(-t.y, t.x);
        const glm::vec3 to(xz.x, ground_under(layout, &road, a, xz.x, xz.y) + rise, xz.y);
        const glm::vec3 chord = to - from;
        const float run = glm::length(chord);
        if (run > 0.01f) {
            const glm::quat turn = eng::Transform::from_translation(from).looking_at(to).rotation;
            const glm::vec3 c0 = from + turn * box.centre;
            const glm::vec3 size = 2.0f * glm::vec3(half.x, half.y, half.z + 0.5f * run);
            physics.overlap_box(size, c0 + 0.5f * chord, turn, sc.filter, sc.hits);
            if (std::any_of(sc.hits.begin(), sc.hits.end(), [&](const eng::OverlapHit& h) { return !past(h); })) {
                sc.cast_filter.excluded.assign(1, me);
                for (const eng::OverlapHit& h : sc.hits)
                    if (past(h)) sc.cast_filter.excluded.push_back(h.body);
                // Something grazed only by the margin where it stands is beside it, not in its way.
                for (int tries = 0; tries < 4; ++tries) {
                    const std::optional<eng::ShapeHit> hit =
                        physics.shape_cast(swept, eng::Transform{c0, turn}, chord, sc.cast_filter);
                    if (!hit) break;
                    const bool touching = step == 1 && hit->fraction * run < kTouching;
                    if (touching && !meets(physics, shape, at, sc.filter, sc.hits, hit->body)) {
                        sc.cast_filter.excluded.push_back(hit->body);
                        continue;
                    }
                    return LaneLook{hit->body, from + hit->fraction * chord, touching};
                }
            }
            covered += run;
        }
        if (end) break;
        from = to;
    }
    return {};
}

}  // namespace

RestPose rest_on_wheels(vehicles::Vehicle& vehicle, float forward_speed) {
    const vehicles::Handling& h = vehicle.handling;
    const std::size_t n = vehicle.wheels.size();
    if (n == 0) return {};
    const float travel = h.suspension_length;
    const float weight = std::max(h.mass, 0.0f) * kGravity + (n >= 2 ? h.downforce * forward_speed * forward_speed : 0.0f);
    // The weight shared between the axles by the lever of the centre of mass.
    float front_z = 0.0f, rear_z = 0.0f;
    std::size_t nf = 0, nr = 0;
    for (const vehicles::WheelState& w : vehicle.wheels) {
        (w.rear ? rear_z : front_z) += w.mount.z;
        ++(w.rear ? nr : nf);
    }
    float front_load = weight / static_cast<float>(n), rear_load = front_load;
    if (nf > 0 && nr > 0) {
        front_z /= static_cast<float>(nf);
        rear_z /= static_cast<float>(nr);
        if (std::abs(rear_z - front_z) > 0.1f) {
            const float rear = std::clamp(weight * (vehicle.body_centre.z - front_z) / (rear_z - front_z), 0.0f, weight);
            rear_load = rear / static_cast<float>(nr);
            front_load = (weight - rear) / static_cast<float>(nf);
        }
    }
    // Each wheel asks for a height of the root above the ground; a line through them over
    // the length gives the height and the pitch.
    float sz = 0.0f, sh = 0.0f, szz = 0.0f, szh = 0.0f;
    for (vehicles::WheelState& w : vehicle.wheels) {
        const float load = w.rear ? rear_load : front_load;
        const float c = h.spring_stiffness > 0.0f ? std::min(load / h.spring_stiffness, 0.9f * travel) : 0.5f * travel;
        w.compression = std::max(c, 0.0f);
        const float radius = w.radius * (w.tyre_burst ? 0.72f : 1.0f);
        const float height = -w.mount.y + travel + radius - w.compression;
        sz += w.mount.z;
        sh += height;
        szz += w.mount.z * w.mount.z;
        szh += w.mount.z * height;
    }
    const float k = static_cast<float>(n);
    const float spread = k * szz - sz * sz;
    const float slope = spread > 1e-4f ? (k * szh - sz * sh) / spread : 0.0f;
    const float height = (sh - slope * sz) / k;
    return {height, std::asin(std::clamp(-slope, -0.5f, 0.5f))};
}

Sighting sighting(glm::vec3 point, const std::optional<Viewer>& viewer, std::optional<glm::vec3> player) {
    Sighting s;
    s.distance = std::numeric_limits<float>::infinity();
    if (player) s.distance = glm::distance(point, *player);
    if (!viewer) return s;
    const glm::vec3 to = point - viewer->position;
    const float d = glm::length(to);
    s.distance = std::min(s.distance, d);
    const float facing = d > 0.1f ? glm::dot(to / d, viewer->forward) : 1.0f;
    s.in_sight = facing > kSightCos;
    s.well_hidden = facing < kHiddenCos;
    return s;
}

bool needs_body(const Sighting& s) { return s.distance < kBodyNear || (s.in_sight && s.distance < kBodyInSight); }

bool may_drop_body(const Sighting& s) { return s.well_hidden && s.distance > kBodyDrop; }

void move_kinematic_traffic(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout, KinematicCars cars) {
    const float dt = time->delta_secs();
    cars.each([&](KinematicTraffic& k, const TrafficAi* ai, vehicles::Vehicle& v, const vehicles::VehicleInput* in,
                  eng::Mut<eng::Transform> t, eng::Position* position, eng::Rotation* rotation, eng::LinearVelocity* linear,
                  eng::AngularVelocity* angular) {
        const vehicles::VehicleInput idle{};
        const vehicles::VehicleInput& controls = in ? *in : idle;
        const float s0 = k.speed;
        k.speed = dt > 0.0f ? next_speed(v, controls, s0, dt) : s0;
        v.steer_angle = vehicles::slew_steering(
            v.steer_angle, vehicles::steer_target(v.handling.max_steer, k.speed, controls.steer), dt);
        const float base = wheelbase(v);
        // Steering right turns the heading clockwise seen from above: yaw falls.
        float rate = -k.speed * std::tan(v.steer_angle) / base;
        const float most = kMaxGrip / std::max(std::abs(k.speed), 1.0f);
        rate = std::clamp(rate, -most, most);
        k.yaw_rate = rate;
        k.yaw = std::remainder(k.yaw + rate * dt, 6.2831855f);
        float moved = 0.5f * (s0 + k.speed) * dt;
        const glm::vec3 f = facing_of(k.yaw);
        if (k.obstacle && moved > 0.0f) {
            // Whatever its driver makes of it, it never drives on into what its last look found.
            const float room = glm::dot(flat(k.stop_at - t->translation), flat(f)) - kStopShort;
            if (moved > room) {
                moved = std::max(room, 0.0f);
                k.speed = 0.0f;
            }
        }
        const float s = k.speed;
        const glm::vec2 xz(t->translation.x + f.x * moved, t->translation.z + f.z * moved);
        const worldgen::Road* road = road_of(*layout, ai);
        const float direction = ai ? ai->direction : 1.0f;
        const float along = ai ? ai->along + direction * moved : 0.0f;
        const RestPose rest = rest_on_wheels(v, s);
        const Grounded g = grounded_pose(*layout, road, along, xz, k.yaw, direction, rest, 0.5f * base);
        const eng::Transform& pose = g.pose;
        // A car standing still leaves its transform, and its children's, unchanged.
        if (t->translation != pose.translation || t->rotation != pose.rotation) {
            eng::Transform& w = t.write();
            w.translation = pose.translation;
            w.rotation = pose.rotation;
        }
        if (position) position->value = pose.translation;
        if (rotation) rotation->value = pose.rotation;
        // Along the ground, so that a body taken now carries on as the car drove.
        const glm::vec3 lin = s * g.ahead;
        if (linear) linear->value = lin;
        if (angular) angular->value = glm::vec3(0.0f, rate, 0.0f);
        v.forward_speed = s;
        v.prev_velocity = lin;
        const vehicles::Pedals p = vehicles::pedals(controls.throttle, s, false, controls.handbrake, true);
        const float level = vehicles::engine_level_target(false, v.throttle, true, p.drive, s, v.handling.top_speed);
        v.engine_level += (level - v.engine_level) * (1.0f - std::exp(-8.0f * dt));
        roll_wheels(v, pose, s, dt);
    });
}

void settle_traffic_bodies(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                           eng::Res<worldgen::IslandLayout> layout,
                           std::optional<eng::Res<player::PlayerState>> player,
                           eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                           eng::Query<const eng::GlobalTransform&> placed, TrafficBodies cars,
                           TerrainParts terrain_parts, eng::MessageReader<common::Hit> hits, eng::Commands commands,
                           eng::Local<SettleScratch> scratch) {
    const float dt = time->delta_secs();
    SettleScratch& sc = *scratch;
    sc.struck.clear();
    sc.promoted.clear();
    // A crash strikes a few cars at once: room for a pile-up's worth, taken once.
    if (sc.struck.capacity() < 32) sc.struck.reserve(32);
    if (sc.promoted.capacity() < 16) sc.promoted.reserve(16);
    for (const common::Hit& hit : hits.read()) {
        sc.struck.push_back(hit.target);
        if (hit.by) sc.struck.push_back(*hit.by);
    }
    std::optional<Viewer> viewer;
    if (const eng::GlobalTransform* cam = cameras.single()) viewer = Viewer{cam->translation(), cam->forward()};
    const std::optional<glm::vec3> anchor = player_at(player, placed);

    cars.each([&](eng::Entity e, TrafficCar& car, TrafficAi* ai, vehicles::Vehicle& v, const eng::Transform& at,
                  const eng::LinearVelocity* lin, const eng::AngularVelocity* ang, KinematicTraffic* kinematic,
                  const eng::Collider* collider, const DriveState* ds, const eng::ExternalForces* forces,
                  const chase::Chaser* chaser, const planted::FireCrew* crew, const hitrun::PursueNpc* pursuer,
                  const hitrun::HitAndRun* culprit, const hitrun::Distracted* distracted,
                  const happenings::Part* happening) {
        const TrafficBodyLinks links{chaser != nullptr, crew != nullptr, pursuer != nullptr,
                                     culprit != nullptr, distracted != nullptr, happening != nullptr};
        const Sighting seen = sighting(at.translation, viewer, anchor);
        const bool struck = std::find(sc.struck.begin(), sc.struck.end(), e) != sc.struck.end();
        const bool busy = involved(ai, v, links) || struck;

        if (car.fresh) {
            // A car just spawned out of sight need never have a body at all.
            car.fresh = false;
            if (!viewer || busy || needs_body(seen) || !collider) return;
            // What the physics would have added, for the driver and the move to read.
            commands.entity(e).remove<eng::Collider, eng::RigidBody>().insert(
                bodiless(*collider, 0.0f, yaw_of(at.rotation), 0.0f), eng::Position{at.translation},
                eng::Rotation{at.rotation}, eng::LinearVelocity{}, eng::AngularVelocity{});
            return;
        }

        if (!kinematic) {
            car.body_time += dt;
            if (busy || !ds || !collider || car.body_time < kBodyHold || !viewer || !may_drop_body(seen) ||
                !calm(v, at, lin, ang, forces))
                return;
            const glm::vec3 f = at.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
            const float speed = lin ? glm::dot(lin->value, f) : 0.0f;
            commands.entity(e)
                .remove<eng::Collider, eng::RigidBody, eng::Sleeping, eng::TransformInterpolation,
                        eng::TransformInterpolationState>()
                .insert(bodiless(*collider, speed, yaw_of(at.rotation), ang ? ang->value.y : 0.0f));
            return;
        }

        const bool pushed = forces && !forces->empty();
        if (!(busy || pushed || needs_body(seen))) return;
        const eng::Collider shape =
            kinematic->collider ? *kinematic->collider : eng::Collider::compound(vehicles::collision_boxes(v.kind));
        sc.filter.excluded.assign(1, e);
        const eng::Transform here{at.translation, at.rotation};
        std::optional<eng::Transform> spot;
        glm::vec3 velocity = lin ? lin->value : glm::vec3(0.0f);
        const float reach = glm::length(v.half_extents);
        // Next frame that body is there for the overlap to see.
        if (near_promoted(sc, here.translation, reach)) return;
        if (room_at(*physics, shape, here, sc.filter, sc.hits, terrain_parts)) {
            spot = here;
        } else if (!seen.in_sight && ai) {
            // Something stands where it drives: the nearest free spot of its lane, unseen.
            const std::optional<LaneSpot> free = free_spot_in_lane(
                *physics, *layout, shape, v, *ai, ds, kinematic->speed, sc.filter, sc.hits, terrain_parts,
                [&](glm::vec3 p) { return near_promoted(sc, p, reach); });
            if (free) {
                spot = free->pose;
                velocity = kinematic->speed * free->ahead;
                ai->along = free->along;
            }
        }
        if (!spot) {
            // No room anywhere near: in sight it must not drive on through what it stands in,
            // so it halts there without a body and tries again.
            if (seen.in_sight) {
                const auto in_the_way = std::find_if(sc.hits.begin(), sc.hits.end(), [&](const eng::OverlapHit& h) {
                    return !is_terrain(terrain_parts, h);
                });
                if (in_the_way != sc.hits.end()) {
                    kinematic->obstacle = in_the_way->body;
                    kinematic->stop_at = here.translation;
                }
            }
            return;
        }
        car.body_time = 0.0f;
        sc.promoted.emplace_back(spot->translation, reach);
        auto ec = commands.entity(e);
        ec.remove<KinematicTraffic>().insert(shape, eng::RigidBody::Dynamic, eng::Position{spot->translation},
                                             eng::Rotation{spot->rotation}, eng::LinearVelocity{velocity},
                                             eng::AngularVelocity{glm::vec3(0.0f, kinematic->yaw_rate, 0.0f)},
                                             vehicles::Stillness{});
        if (spot->translation != here.translation) ec.insert(eng::Transform{spot->translation, spot->rotation});
    });
}

}  // namespace npc

namespace npc {
namespace {

// The boxes of a kind of car as one collider, kept in the scratch after its first use.
eng::Collider kind_boxes(LookScratch& sc, vehicles::VehicleKind kind) {
    if (!vehicles::known_kind(kind)) return eng::Collider::compound(vehicles::collision_boxes(kind));
    std::optional<eng::Collider>& kept = sc.boxes[eng::code_of(kind)];
    if (!kept) kept = eng::Collider::compound(vehicles::collision_boxes(kind));
    return *kept;
}

// The box a kind's look sweeps: round its boxes, a margin wider.
eng::Collider swept_box(LookScratch& sc, vehicles::VehicleKind kind, const vehicles::CollisionBounds& bounds) {
    const glm::vec3 half = bounds.half_extents + glm::vec3(kLookMargin, 0.0f, 0.0f);
    const auto make = [&] { return eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z); };
    if (!vehicles::known_kind(kind)) return make();
    std::optional<eng::Collider>& kept = sc.swept[eng::code_of(kind)];
    if (!kept) kept = make();
    return *kept;
}

}  // namespace

void look_along_far_lanes(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                          eng::Res<worldgen::IslandLayout> layout,
                          std::optional<eng::Res<player::PlayerState>> player,
                          eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                          eng::Query<const eng::GlobalTransform&> placed, FarCars cars, TerrainParts terrain_parts,
                          RoadSurfaces road_surfaces, AnyVehicles any_vehicles, AnyWalkers walkers,
                          AnyPlayers players, AnyWorkers workers, eng::Local<LookScratch> scratch) {
    const float dt = time->delta_secs();
    LookScratch& sc = *scratch;
    if (!sc.made) {
        for (const vehicles::VehicleKind kind : vehicles::all_kinds) {
            (void)kind_boxes(sc, kind);
            (void)swept_box(sc, kind, vehicles::collision_bounds(kind));
        }
        sc.made = true;
    }
    std::optional<Viewer> viewer;
    if (const eng::GlobalTransform* cam = cameras.single()) viewer = Viewer{cam->translation(), cam->forward()};
    const std::optional<glm::vec3> anchor = player_at(player, placed);
    const LookedPast past{terrain_parts, road_surfaces, any_vehicles, walkers, players, workers};

    cars.each([&](eng::Entity e, KinematicTraffic& k, TrafficAi* ai, const vehicles::Vehicle& v,
                  eng::Mut<eng::Transform> t, eng::Position* position, const DriveState* ds) {
        if (!ai || ai->road >= layout->roads.size()) return;
        const Sighting seen = sighting(t->translation, viewer, anchor);
        if (seen.distance >= kLookReach) {
            // So far off nobody sees what it drives through.
            k.obstacle.reset();
            k.look_timer = 0.0f;
            return;
        }
        k.look_timer -= dt;
        if (k.look_timer > 0.0f) return;
        k.look_timer = kLookPeriod;
        if (!k.look_box) k.look_box = vehicles::collision_bounds(v.kind);
        const eng::Collider shape = k.collider ? *k.collider : kind_boxes(sc, v.kind);
        const eng::Transform here{t->translation, t->rotation};
        const LaneLook look =
            look_along_lane(*physics, *layout, e, here, k, *ai, ds, shape, swept_box(sc, v.kind, *k.look_box), sc, past);
        k.obstacle = look.obstacle;
        k.stop_at = look.stop_at;
        // It drove into something while nobody was near; within sight range it halts where it
        // is (and backs out, as a driver stuck behind something does), before that it is set
        // down clear of it, the way a car taking its body unseen is.
        if (!look.inside || seen.distance < kBodyInSight) return;
        const std::optional<LaneSpot> free = free_spot_in_lane(*physics, *layout, shape, v, *ai, ds, k.speed, sc.filter,
                                                               sc.hits, terrain_parts, [](glm::vec3) { return false; });
        if (!free) return;
        eng::Transform& w = t.write();
        w.translation = free->pose.translation;
        w.rotation = free->pose.rotation;
        if (position) position->value = free->pose.translation;
        k.yaw = yaw_of(free->pose.rotation);
        ai->along = free->along;
        k.obstacle.reset();
        k.look_timer = 0.0f;  // and a look from there at once
    });
}

}  // namespace npc
