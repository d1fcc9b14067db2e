// The traffic driver: every frame it decides where each traffic vehicle should be on its
// road and how fast it should go, and writes its controls as the player's keys would.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "characters/spawn.h"
#include "engine/numeric.h"
#include "chatter/chatter.h"
#include "npc/helpers.h"
#include "npc/traffic_systems.h"
#include "worldgen/queries.h"

namespace npc {
namespace {

using Other = DriveScratch::Other;
using WaitPair = std::pair<eng::Entity, eng::Entity>;

constexpr float kJunctionLook = 35.0f;   // a next road is chosen this far from the end
constexpr float kJunctionReach = 6.0f;   // and taken this close
constexpr float kStuckProgress = 8.0f;
constexpr float kStuckLimit = 25.0f;
constexpr float kTownSpeed = 10.0f;
constexpr float kCloseRay = 1.2f;
constexpr float kRayLead = 0.4f;  // m: the forward rays start this far ahead of the front
constexpr float kTrafficDriveSayAbove = 1.8f;  // m over a vehicle's top, where its driver's words show
constexpr float kWalkerSay = 2.2f;
constexpr float kTrafficDriveWalkOff = 30.0f;  // m: the farthest a driver who gives up first heads for

// `a` on a loop of `length`, in [0, length) whichever way round it went.
float wrap_along(float a, float length) {
    const float l = std::max(length, 1.0f);
    const float w = std::fmod(a, l);
    return w < 0.0f ? w + l : w;
}

bool waited_for(const std::vector<WaitPair>& before, eng::Entity from, eng::Entity to) {
    const auto it = std::lower_bound(before.begin(), before.end(), WaitPair{from, eng::Entity{}},
                                     [](const WaitPair& a, const WaitPair& b) { return a.first.bits() < b.first.bits(); });
    return it != before.end() && it->first == from && it->second == to;
}

// Both waited for each other last frame, and this one gives way to the other's larger bits.
bool deadlocked_and_mine_to_break(const std::vector<WaitPair>& before, eng::Entity me, eng::Entity other) {
    return waited_for(before, me, other) && waited_for(before, other, me) && me.bits() < other.bits();
}

const Other* listed(const std::vector<Other>& list, eng::Entity e) {
    const auto it = std::lower_bound(list.begin(), list.end(), e,
                                     [](const Other& o, eng::Entity k) { return o.entity.bits() < k.bits(); });
    return it != list.end() && it->entity == e ? &*it : nullptr;
}

// The roads a vehicle may take at node `node`, leaving `from`, in road order.
void roads_at(const worldgen::IslandLayout& layout, const RoadNodes* nodes, std::uint64_t node, std::uint64_t from,
              std::vector<std::uint64_t>& out) {
    out.clear();
    if (!nodes || node >= nodes->next_end.size()) return;
    std::uint64_t e = node;
    do {
        const std::uint64_t road = e / 2;
        const worldgen::Road& r = layout.roads[road];
        if (road != from && !r.has_pavement && !is_closed_loop(r) && (out.empty() || out.back() != road))
            out.push_back(road);
        e = nodes->next_end[e];
    } while (e != node);
}

// Without numbered nodes every end is a dead end.
std::uint64_t node_at(const RoadNodes* nodes, std::uint64_t road, std::uint64_t end) {
    return nodes ? node_of(*nodes, road, end) : road * 2 + end;
}

std::optional<std::uint64_t> pick_road(const std::vector<std::uint64_t>& candidates, glm::vec3 p, std::uint64_t from) {
    if (candidates.empty()) return std::nullopt;
    const std::uint64_t i = eng::saturating_cast<std::uint64_t>(std::abs(p.x)) + from;
    return candidates[i % candidates.size()];
}

// Everything about the vehicle that this frame's steps share.
struct Pose {
    glm::vec3 p{0.0f};
    glm::vec3 local_x{1.0f, 0.0f, 0.0f};
    glm::vec2 f{0.0f};  // unit forward, ground plane; zero when it points straight up or down
    float s_f = 0.0f;   // signed forward speed
    float s_plus = 0.0f;
    float half_width = 0.0f, half_length = 0.0f;

    float ahead(glm::vec3 x) const { return glm::dot(f, flat(x - p)); }
    float side(glm::vec3 x) const { return f.x * (x.z - p.z) - f.y * (x.x - p.x); }
};

// What the frame's steps write besides the vehicle's components.
struct TrafficDriveFrame {
    float dt = 0.0f;
    float elapsed = 0.0f;
    std::optional<Viewer> viewer;
    const worldgen::IslandLayout* layout = nullptr;
    const RoadNodes* nodes = nullptr;
    const eng::PhysicsWorld* physics = nullptr;
    DriveScratch* scratch = nullptr;
    const std::vector<WaitPair>* waiting_before = nullptr;
    NpcDirector* director = nullptr;
};

// Where a driver who gave up on the car heads first; they hurry for a few seconds.
Pedestrian wreck_walker(glm::vec3 exit, SplitMix64& rng) {
    Pedestrian p;
    p.home = {exit.x, exit.z};
    p.target = p.home + random_in_disc(rng, kTrafficDriveWalkOff);
    p.roam_radius = 60.0f;
    p.wander_timer = 6.0f;
    p.dodge_timer = 3.0f;
    p.remark_cooldown = 4.0f;
    return p;
}

void leave_wreck(eng::Commands& commands, const characters::CharacterAssets* assets, NpcDirector& director,
                 TrafficAi& ai, vehicles::Vehicle& vehicle, vehicles::VehicleInput& input, const Pose& pose,
                 eng::MessageWriter<Say>& says) {
    ai.abandoned = true;
    vehicle.controller = vehicles::kNobody;
    input = vehicles::VehicleInput{};
    input.blinker = 2;
    input.handbrake = true;
    director.spawn_counter += 1;
    SplitMix64 rng{director.spawn_counter ^ 0x9E3779B97F4A7C15ull};
    // Out by the left door.
    const glm::vec3 exit = pose.p - (pose.half_width + 1.2f) * pose.local_x + glm::vec3(0.0f, 1.0f, 0.0f);
    const float yaw = 6.2f * rng.next_unit();
    if (!assets) return;
    const eng::Entity driver = characters::spawn_character(commands, *assets, exit, yaw, ai.driver_look);
    commands.entity(driver).insert(wreck_walker(exit, rng));
    says.write(chatter::say_line_ref(driver, chatter::code(chatter::SpeakerKind::Driver),
                                     chatter::code(chatter::Topic::Abandon), kWalkerSay));
}

// A line of the driver's, over the vehicle.
Say driver_line(eng::Entity vehicle, const vehicles::Vehicle& v, chatter::Topic topic) {
    return chatter::say_line_ref(vehicle, chatter::code(chatter::SpeakerKind::Driver), chatter::code(topic),
                                 v.half_extents.y + kTrafficDriveSayAbove);
}

struct RoadUsers {
    bool braking = false;
    bool ray_braking = false;
    std::optional<eng::Entity> oncoming_blocker;
    bool oncoming_fast = false;
    bool lane_back_blocked = false;
    std::optional<eng::Entity> waited;
};

void keep_distance(const TrafficDriveFrame& fr, eng::Entity me, const Pose& pose, DriveState& ds, float& v, RoadUsers& ru) {
    std::optional<eng::Entity> candidate;
    for (const Other& o : fr.scratch->vehicles) {
        if (o.entity == me || std::abs(o.position.y - pose.p.y) > 4.0f) continue;
        const float a = pose.ahead(o.position);
        const float l = pose.side(o.position);
        const float closing = glm::dot(flat(o.velocity), pose.f);
        const bool facing = glm::dot(flat(o.forward), pose.f) < -0.5f;
        if (facing && a >= 0.5f && a < 14.0f && std::abs(l) < 2.6f && glm::length(o.velocity) < 2.5f &&
            ds.overtake_timer <= 0.0f) {
            ru.oncoming_blocker = o.entity;
            continue;
        }
        if (ds.overtake_timer > 0.0f && l > 0.8f) {
            if (a < 12.0f && l < 7.0f && a >= -4.0f) ru.lane_back_blocked = true;
            continue;
        }
        if (a < 0.5f || a >= 50.0f || std::abs(l) > 1.9f) continue;
        if (a < 45.0f && closing < -2.0f) ru.oncoming_fast = true;
        if (deadlocked_and_mine_to_break(*fr.waiting_before, me, o.entity)) {
            v = std::min(v, 2.0f);
            continue;
        }
        const float w = std::max(closing, 0.0f) +
                        0.6f * (a - (pose.half_length + 2.6f) - (1.4f * pose.s_plus + 2.0f));
        if (w < v) {
            v = std::max(w, 0.0f);
            ru.braking = true;
            candidate = o.entity;
        }
    }
    ds.block_reason = kBlockNone;
    ds.blocker.reset();
    if (candidate) {
        ru.waited = candidate;
        ds.block_reason = kBlockVehicle;
        ds.blocker = candidate;
    }
}

void settle_oncoming(TrafficAi& ai, DriveState& ds, float& v, const RoadUsers& ru) {
    if (ru.oncoming_blocker) {
        ai.pull_over_timer = std::max(ai.pull_over_timer, 1.5f);
        v = std::min(v, 1.6f);
    }
    if (ru.oncoming_fast && ds.overtake_timer > 0.0f)
        ds.overtake_timer = 0.0f;  // called off
    else if (ru.lane_back_blocked && ds.overtake_timer > 0.0f)
        ds.overtake_timer = std::max(ds.overtake_timer, 1.0f);
}

void stop_for_people(const TrafficDriveFrame& fr, const Pose& pose, DriveState& ds, float& v, RoadUsers& ru) {
    for (const glm::vec3& x : fr.scratch->people) {
        if (std::abs(x.y - pose.p.y) > 3.0f) continue;
        const float a = pose.ahead(x);
        if (a < 0.0f || a >= 1.6f * pose.s_plus + 12.0f || std::abs(pose.side(x)) > 2.6f) continue;
        const float g = std::max(a - pose.half_length - 3.0f, 0.0f);
        if (0.7f * g < v) {
            v = 0.7f * g;
            ds.block_reason = kBlockPerson;
            ru.braking = true;
        }
    }
}

// The ground itself never stops traffic, however steep.
bool is_terrain(TerrainParts& terrain_parts, eng::Entity e) { return terrain_parts.contains(e); }

void look_ahead_with_rays(const TrafficDriveFrame& fr, eng::Entity me, const Pose& pose, const worldgen::Road& road,
                          TerrainParts& terrain_parts, DriveState& ds,
                          float& v, RoadUsers& ru) {
    if (pose.f == glm::vec2(0.0f)) return;
    const glm::vec3 f3(pose.f.x, 0.0f, pose.f.y);
    const float length = 1.3f * pose.s_plus + 5.0f;
    for (const float k : {-0.6f, 0.0f, 0.6f}) {
        const glm::vec3 origin = pose.p + k * pose.half_width * pose.local_x + (pose.half_length + kRayLead) * f3 +
                                 glm::vec3(0.0f, 0.3f, 0.0f);
        const std::optional<eng::RayHit> hit = fr.physics->raycast(origin, f3, length, fr.scratch->rays, true);
        if (!hit) continue;
        const eng::Entity h = hit->body;
        const float d = hit->distance;
        if (is_terrain(terrain_parts, hit->entity) || hit->normal.y >= 0.7f || (ds.overtake_timer > 0.0f && d >= 4.0f) ||
            (ru.oncoming_blocker == h && d >= kCloseRay))
            continue;
        const bool vehicle = listed(fr.scratch->vehicles, h) != nullptr;
        if (!vehicle) {
            // Things beside the road do not count.
            const glm::vec3 at = origin + d * f3;
            if (worldgen::road_nearest(road, at.x, at.z).d >= road.half_width - 0.3f) continue;
        }
        if (d >= kCloseRay && deadlocked_and_mine_to_break(*fr.waiting_before, me, h)) continue;
        if (ds.block_reason == kBlockNone) {
            ds.block_reason = kBlockObstacle;
            ds.blocker = h;
        }
        if (vehicle) ru.waited = h;
        ru.ray_braking = true;
        const float m = 0.9f * pose.s_plus + 3.0f;
        v = d < m ? 0.0f : std::min(v, 0.8f * (d - m));
    }
}

// A bodiless car has no rays: what its last look along the lane found stands in for their hit.
void brake_for_what_it_saw(const Pose& pose, const KinematicTraffic& k, DriveState& ds, float& v, RoadUsers& ru) {
    if (!k.obstacle) return;
    // The rays start this far before its front; the touch point is its root's.
    const float d = std::max(pose.ahead(k.stop_at) - kRayLead, 0.0f);
    if (ds.block_reason == kBlockNone) {
        ds.block_reason = kBlockObstacle;
        ds.blocker = k.obstacle;
    }
    ru.ray_braking = true;
    const float m = 0.9f * pose.s_plus + 3.0f;
    v = d < m ? 0.0f : std::min(v, 0.8f * (d - m));
}

void count_queue(float dt, const TrafficAi& ai, const Pose& pose, DriveState& ds, const RoadUsers& ru) {
    const bool braked = ru.braking || ru.ray_braking;
    if (pose.s_f >= 3.0f || !braked) {
        if (!braked) ds.queue_timer = std::max(ds.queue_timer - dt, 0.0f);
    } else if (ds.overtake_timer <= 0.0f && ai.pull_over_timer <= 0.0f) {
        ds.queue_timer += dt;
    }
}

void try_overtaking(const TrafficDriveFrame& fr, eng::Entity me, const Pose& pose,
                    TerrainParts& terrain_parts, TrafficAi& ai, const vehicles::Vehicle& vehicle,
                    DriveState& ds, eng::MessageWriter<Say>& says, bool with_ray) {
    const bool tunnel = worldgen::tunnel_at(*fr.layout, pose.p + glm::vec3(0.0f, 1.0f, 0.0f)) != nullptr;
    // In a tunnel only a vehicle is worth the long look past it.
    const bool keen = tunnel ? ds.blocker && listed(fr.scratch->vehicles, *ds.blocker) && ds.queue_timer > 5.0f
                             : ds.queue_timer > 2.5f;
    if (!keen || ds.overtake_timer > 0.0f) return;
    const float reach = tunnel ? 110.0f : 60.0f;
    for (const Other& o : fr.scratch->vehicles) {
        if (o.entity == me) continue;
        const float a = pose.ahead(o.position), l = pose.side(o.position);
        if (a >= -6.0f && a < reach && l >= -7.5f && l < -2.0f) return;
    }
    if (with_ray && pose.f != glm::vec2(0.0f)) {
        const glm::vec3 from = pose.p + 4.6f * glm::vec3(pose.f.y, 0.0f, -pose.f.x) + glm::vec3(0.0f, 0.6f, 0.0f);
        const std::optional<eng::RayHit> hit = fr.physics->raycast(from, glm::vec3(pose.f.x, 0.0f, pose.f.y),
                                                                   tunnel ? 90.0f : 26.0f, fr.scratch->rays, true);
        if (hit && hit->normal.y <= 0.7f && !is_terrain(terrain_parts, hit->entity)) return;
    }
    ds.overtake_timer = 5.5f;
    ds.queue_timer = 0.0f;
    ai.wait_time = 0.0f;
    fr.director->overtakes += 1;
    // Not every overtake is worth a word.
    if ((eng::saturating_cast<std::uint64_t>(fr.elapsed) + me.bits()) % 3 == 0)
        says.write(driver_line(me, vehicle, chatter::Topic::GoingRound));
}

void sound_horn(float dt, eng::Entity me, const Pose& pose, TrafficAi& ai, const vehicles::Vehicle& vehicle,
                const RoadUsers& ru, eng::MessageWriter<common::PlaySfx>& sounds,
                eng::MessageWriter<common::GameEvent>& events, eng::MessageWriter<Say>& says) {
    const bool braked = ru.braking || ru.ray_braking;
    if (std::abs(pose.s_f) < 1.0f && braked)
        ai.wait_time += dt;
    else if (!braked)
        ai.wait_time = std::max(ai.wait_time - 2.0f * dt, 0.0f);
    ai.honk_cooldown -= dt;
    if (ai.honk_cooldown > 0.0f || ai.wait_time <= 2.0f) return;
    const std::uint64_t bits = me.bits();
    ai.honk_cooldown = 2.5f + 0.4f * static_cast<float>(bits % 7);
    sounds.write(common::PlaySfx{pose.p, 1.0f, 0.9f + 0.06f * static_cast<float>(bits % 5), common::Sfx::Honk});
    says.write(driver_line(me, vehicle, chatter::Topic::Honk));
    events.write(common::GameEvent{common::event::Honk{pose.p, false}});
}

void back_out_and_hurry(float dt, eng::Entity me, TrafficAi& ai, vehicles::Vehicle& vehicle,
                        eng::MessageWriter<Say>& says) {
    if (ai.wait_time > 9.0f && ai.reverse_timer <= 0.0f) {
        ai.reverse_timer = 2.2f;
        ai.wait_time = 4.0f;
    }
    if (vehicle.last_impact > 8.0f) {
        ai.hurry_timer = 4.0f;
        vehicle.last_impact = 0.0f;
        says.write(driver_line(me, vehicle, chatter::Topic::Insurance));
    }
    ai.hurry_timer = std::max(ai.hurry_timer - dt, 0.0f);
}

void write_controls(float dt, TrafficAi& ai, const Pose& pose, float v, float c, vehicles::VehicleInput& input) {
    if (ai.reverse_timer > 0.0f) {
        ai.reverse_timer -= dt;
        input.throttle = -0.7f;
        input.steer = std::signbit(c) ? 1.0f : -1.0f;
        input.handbrake = false;
        return;
    }
    const float target = ai.hurry_timer > 0.0f ? 1.4f * v : v;
    const float e = target - pose.s_f;
    input.throttle = e > 0.5f ? std::clamp(0.25f * e, 0.2f, 1.0f) : e < -1.0f ? -1.0f : 0.0f;
    input.handbrake = std::abs(pose.s_f) < 0.8f && target <= 0.1f;
    if (input.handbrake) input.throttle = 0.0f;
    if (pose.s_f < -0.5f && target > 0.0f) input.throttle = 1.0f;
    input.steer = pose.s_f < 0.0f ? -c : c;
    input.boost = false;
}

std::optional<Viewer> viewer_of(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    const eng::GlobalTransform* cam = cameras.single();
    if (!cam) return std::nullopt;
    return Viewer{cam->translation(), cam->forward()};
}

Other listed_vehicle(eng::Entity e, const eng::GlobalTransform& at, const eng::LinearVelocity& velocity) {
    const glm::vec2 f = unit2(flat(at.transform_point(glm::vec3(0.0f, 0.0f, -1.0f)) - at.translation()));
    return Other{e, at.translation(), velocity.value, glm::vec3(f.x, 0.0f, f.y)};
}

void list_road_users(DriveScratch& s, DrivenVehicles& driven, OtherVehicles& others, ChasingVehicles& chasing,
                     PursuingVehicles& pursuing, CrewVehicles& crews, PeopleOnRoads& people, WalkersOnRoads& walkers, WorkersOnRoads& workers) {
    s.vehicles.clear();
    driven.each([&](eng::Entity e, TrafficAi&, vehicles::Vehicle&, vehicles::VehicleInput&,
                    const eng::GlobalTransform& at, const eng::LinearVelocity& velocity, DriveState*,
                    const hitrun::HitAndRun*, const hitrun::Distracted*, const happenings::Part*,
                    const KinematicTraffic*) {
        s.vehicles.push_back(listed_vehicle(e, at, velocity));
    });
    others.each([&](eng::Entity e, const vehicles::Vehicle&, const eng::GlobalTransform& at,
                    const eng::LinearVelocity& velocity) { s.vehicles.push_back(listed_vehicle(e, at, velocity)); });
    chasing.each([&](eng::Entity e, const vehicles::Vehicle&, const eng::GlobalTransform& at,
                     const eng::LinearVelocity& velocity,
                     const DriveState*) { s.vehicles.push_back(listed_vehicle(e, at, velocity)); });
    crews.each([&](eng::Entity e, const vehicles::Vehicle&, const eng::GlobalTransform& at,
                   const eng::LinearVelocity& velocity) { s.vehicles.push_back(listed_vehicle(e, at, velocity)); });
    pursuing.each([&](eng::Entity e, const vehicles::Vehicle&, const eng::GlobalTransform& at,
                      const eng::LinearVelocity& velocity) { s.vehicles.push_back(listed_vehicle(e, at, velocity)); });
    std::sort(s.vehicles.begin(), s.vehicles.end(),
              [](const Other& a, const Other& b) { return a.entity.bits() < b.entity.bits(); });
    s.people.clear();
    people.each([&](const eng::GlobalTransform& at) { s.people.push_back(at.translation()); });
    walkers.each([&](const eng::GlobalTransform& at) { s.people.push_back(at.translation()); });
    workers.each([&](const eng::GlobalTransform& at) { s.people.push_back(at.translation()); });
}

}  // namespace

void drive_traffic(
    eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<RoadNodes>> nodes,
    eng::Res<eng::PhysicsWorld> physics, std::optional<eng::Res<characters::CharacterAssets>> character_assets,
    eng::ResMut<NpcDirector> director,
    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
    DrivenVehicles driven, OtherVehicles others, ChasingVehicles chasing, PursuingVehicles pursuing,
    PeopleOnRoads people, WalkersOnRoads walkers, WorkersOnRoads workers, CrewVehicles crews,
    TerrainParts terrain_parts,
    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events,
    eng::MessageWriter<Say> says, eng::Commands commands, eng::Local<DriveScratch> scratch) {
    DriveScratch& s = *scratch;
    // Last frame's waits, sorted for lookups; the visiting order then cannot matter.
    std::vector<WaitPair>& before = s.waiting_before;
    std::swap(before, s.waiting_now);
    s.waiting_now.clear();
    std::sort(before.begin(), before.end(), [](const WaitPair& a, const WaitPair& b) { return a.first.bits() < b.first.bits(); });

    const std::vector<worldgen::Road>& roads = layout->roads;
    if (roads.empty()) return;
    list_road_users(s, driven, others, chasing, pursuing, crews, people, walkers, workers);
    // What the driver planned before the chase is stale by the time it is handed back.
    chasing.each([&](eng::Entity e, const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&,
                     const DriveState* state) {
        if (state) commands.entity(e).remove<DriveState>();
    });

    TrafficDriveFrame fr;
    fr.dt = time->delta_secs();
    fr.elapsed = time->elapsed_secs();
    fr.viewer = viewer_of(cameras);
    fr.layout = &*layout;
    fr.nodes = nodes ? &**nodes : nullptr;
    fr.physics = &*physics;
    fr.scratch = &s;
    fr.waiting_before = &before;
    fr.director = &*director;
    const characters::CharacterAssets* assets = character_assets ? &**character_assets : nullptr;

    driven.each([&](eng::Entity me, TrafficAi& ai, vehicles::Vehicle& vehicle, vehicles::VehicleInput& input,
                    const eng::GlobalTransform& at, const eng::LinearVelocity& velocity, DriveState* state,
                    const hitrun::HitAndRun* culprit, const hitrun::Distracted* distracted,
                    const happenings::Part* happening, const KinematicTraffic* kinematic) {
        // A culprit is never taken off the road: the chase after it must find it there. Nor is
        // a happening's car, which its happening still counts on.
        const bool exempt = culprit != nullptr || happening != nullptr;
        if (ai.abandoned || ai.halted || vehicle.controller != vehicles::kNonPlayer) return;
        // Other modules hand vehicles over too: a road that is not there means the nearest one.
        if (ai.road >= roads.size()) join_nearest_road(*layout, ai, at);
        if (ai.road >= roads.size()) {
            // No road without pavement to join: stand still until the recycling takes it.
            input.throttle = 0.0f;
            input.steer = 0.0f;
            input.blinker = 0;
            input.handbrake = true;
            input.boost = false;
            return;
        }
        const std::uint64_t r_index = ai.road;
        const worldgen::Road& road = roads[r_index];
        if (!state) {
            DriveState fresh;
            fresh.lane_offset = road.half_width > 6.0f ? 5.8f : 2.3f;
            fresh.checkpoint = ai.along;
            commands.entity(me).insert(fresh);
            return;
        }
        DriveState& ds = *state;

        Pose pose;
        pose.p = at.translation();
        const glm::vec3 fwd = at.transform_point(glm::vec3(0.0f, 0.0f, -1.0f)) - pose.p;
        const glm::vec3 fwd_unit = glm::length(fwd) > 0.0f ? glm::normalize(fwd) : glm::vec3(0.0f);
        pose.local_x = at.transform_point(glm::vec3(1.0f, 0.0f, 0.0f)) - pose.p;
        if (glm::length(pose.local_x) > 0.0f) pose.local_x = glm::normalize(pose.local_x);
        const glm::vec3 up = at.transform_point(glm::vec3(0.0f, 1.0f, 0.0f)) - pose.p;
        pose.f = unit2(flat(fwd));
        pose.s_f = glm::dot(velocity.value, fwd_unit);
        pose.s_plus = std::max(pose.s_f, 0.0f);
        pose.half_width = vehicle.half_extents.x;
        pose.half_length = vehicle.half_extents.z;

        const float up_y = glm::length(up) > 0.0f ? up.y / glm::length(up) : 1.0f;
        if (up_y < 0.25f || vehicle.wrecked || vehicle.submersion > 0.5f) {
            leave_wreck(commands, assets, *director, ai, vehicle, input, pose, says);
            return;
        }
        const auto remove = [&] {
            commands.entity(me).despawn();
            director->traffic_removed += 1;
        };

        // Progress.
        ai.along = worldgen::road_nearest(road, pose.p.x, pose.p.z).s;
        if (std::abs(ai.along - ds.checkpoint) <= kStuckProgress) {
            ds.stuck_timer += fr.dt;
            if (!exempt && ds.stuck_timer > kStuckLimit && out_of_view(pose.p, fr.viewer)) return remove();
        } else {
            ds.checkpoint = ai.along;
            ds.stuck_timer = 0.0f;
        }

        // The road's end: the next road, or a dead end.
        const float length = worldgen::total_length(road);
        const bool loop = is_closed_loop(road);
        const bool backwards = ai.direction <= 0.0f;
        const float remaining = backwards ? ai.along : length - ai.along;
        const std::uint64_t node = node_at(fr.nodes, r_index, backwards ? 0 : 1);
        if (!loop && remaining < kJunctionLook) {
            roads_at(*layout, fr.nodes, node, r_index, s.candidates);
            if (!ds.next_road) ds.next_road = pick_road(s.candidates, pose.p, r_index);
            if (remaining < kJunctionReach) {
                std::optional<std::uint64_t> next = std::exchange(ds.next_road, std::nullopt);
                if (next && std::find(s.candidates.begin(), s.candidates.end(), *next) == s.candidates.end())
                    next = pick_road(s.candidates, pose.p, r_index);
                if (next) {
                    const bool from_start = node_at(fr.nodes, *next, 0) == node;
                    ai.road = *next;
                    ai.direction = from_start ? 1.0f : -1.0f;
                    ai.along = from_start ? 0.0f : worldgen::total_length(roads[*next]);
                    ds.checkpoint = ai.along;
                    ds.stuck_timer = 0.0f;
                    return;
                }
                if (exempt || !out_of_view(pose.p, fr.viewer)) {
                    ai.direction = -ai.direction;
                    ds.turn_timer = 0.01f;
                    return;
                }
                return remove();
            }
        }

        // Look ahead along the road.
        const float look = std::min(0.9f * std::abs(pose.s_f) + 8.0f, 30.0f);
        float a1 = ai.along + ai.direction * look;
        float a2 = ai.along + ai.direction * 2.2f * look;
        if (loop) {
            a1 = wrap_along(a1, length);
            a2 = wrap_along(a2, length);
        }
        const worldgen::RoadPoint q1 = worldgen::road_point_at(road, a1);
        const glm::vec3 d2 = worldgen::road_point_at(road, a2).direction;

        // Lane.
        const glm::vec2 t = ai.direction * flat(q1.direction);
        const glm::vec2 right = unit2(glm::vec2(-t.y, t.x));
        ai.pull_over_timer = std::max(ai.pull_over_timer - fr.dt, 0.0f);
        ds.overtake_timer = std::max(ds.overtake_timer - fr.dt, 0.0f);
        const bool wide = road.half_width > 6.0f;
        const float goal = ai.pull_over_timer > 0.0f ? (wide ? 7.4f : 4.4f)
                           : ds.overtake_timer > 0.0f ? (wide ? 2.1f : -2.3f)
                                                      : (wide ? 5.8f : 2.3f);
        ds.lane_offset += (goal - ds.lane_offset) * std::min(1.6f * fr.dt, 1.0f);

        // Indicator.
        const bool junction_near = !loop && ds.next_road && remaining < kJunctionLook;
        if (ds.turn_timer > 0.0f || ds.overtake_timer > 3.8f)
            input.blinker = -1;
        else if ((ds.overtake_timer > 0.0f && ds.overtake_timer < 1.4f) || ai.pull_over_timer > 0.0f)
            input.blinker = 1;
        else if (junction_near) {
            const worldgen::Road& next = roads[*ds.next_road];
            const bool from_start = node_at(fr.nodes, *ds.next_road, 0) == node;
            const glm::vec2 k = from_start
                                    ? unit2(flat(worldgen::road_point_at(next, 0.0f).direction))
                                    : -unit2(flat(worldgen::road_point_at(next, std::max(worldgen::total_length(next) - 8.0f, 0.0f)).direction));
            const float turn = glm::dot(k, right);
            input.blinker = turn > 0.4f ? 1 : turn < -0.4f ? -1 : 0;
        } else {
            input.blinker = 0;
        }

        // Steering towards the lane point ahead.
        const glm::vec2 target = flat(q1.point) + ds.lane_offset * right;
        const glm::vec2 to = unit2(target - flat(pose.p));
        const float b = std::atan2(pose.f.x * to.y - pose.f.y * to.x, glm::dot(pose.f, to));
        const float c = std::clamp(2.2f * b, -1.0f, 1.0f);

        // Turning round at a dead end.
        if (ds.turn_timer > 0.0f) {
            ds.turn_timer += fr.dt;
            if (pose.s_f > 3.0f && std::abs(b) < 0.4f) {
                ds.turn_timer = 0.0f;
            } else if (!exempt) {
                const bool camera_far = !fr.viewer || glm::distance(fr.viewer->position, pose.p) > 90.0f;
                const bool too_long = ds.turn_timer > 20.0f && camera_far;
                if (ai.wait_time <= 3.0f ? too_long : (out_of_view(pose.p, fr.viewer) || too_long)) return remove();
            }
        }

        // Target speed: bends, the road's end, the verge, towns.
        const float bend = std::acos(std::clamp(glm::dot(unit2(flat(q1.direction)), unit2(flat(d2))), -1.0f, 1.0f));
        float v = ai.cruise_speed * std::max(1.0f - 0.8f * bend, 0.4f) * std::max(1.0f - 0.9f * std::abs(b), 0.35f);
        if (!loop && remaining < 30.0f) v = std::min(v, 4.5f + 0.35f * remaining);
        if (ai.pull_over_timer > 0.0f) v = std::min(v, 2.5f);
        // A culprit takes the towns at full tilt.
        for (const worldgen::Town& town : culprit ? std::span<const worldgen::Town>{} : std::span(layout->towns)) {
            if (glm::distance(flat(pose.p), town.centre) < town.radius) {
                v = std::min(v, kTownSpeed);
                break;
            }
        }

        // Other road users.
        if (s.rays.excluded.size() == 1)
            s.rays.excluded[0] = me;
        else
            s.rays.excluded.assign(1, me);
        RoadUsers ru;
        if (distracted) {
            ds.block_reason = kBlockNone;
            ds.blocker.reset();
        } else {
            keep_distance(fr, me, pose, ds, v, ru);
        }
        settle_oncoming(ai, ds, v, ru);
        stop_for_people(fr, pose, ds, v, ru);
        if (!distracted && !kinematic) look_ahead_with_rays(fr, me, pose, road, terrain_parts, ds, v, ru);
        if (!distracted && kinematic) brake_for_what_it_saw(pose, *kinematic, ds, v, ru);
        if (ru.waited) s.waiting_now.emplace_back(me, *ru.waited);
        count_queue(fr.dt, ai, pose, ds, ru);
        // Without a body it cannot look past what stands in its lane: it waits behind it until
        // it has its body back and its rays.
        if (!kinematic || !kinematic->obstacle)
            try_overtaking(fr, me, pose, terrain_parts, ai, vehicle, ds, says, kinematic == nullptr);
        sound_horn(fr.dt, me, pose, ai, vehicle, ru, sounds, events, says);
        back_out_and_hurry(fr.dt, me, ai, vehicle, says);

        write_controls(fr.dt, ai, pose, v, c, input);
    });
}

}  // namespace npc
