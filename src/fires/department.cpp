// The fire department: a truck for a fire that has burned a while near the player, driven to
// it along the road, spraying until the fire is out or it gives up; then it drives on as traffic.
#include <algorithm>
#include <cmath>
#include <limits>

#include "chatter/chatter.h"
#include "characters/look.h"
#include "fires/systems.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace fires {
namespace {

constexpr float kReach = 400.0f;       // m from the player a fire may be to get a truck
constexpr float kCovered = 60.0f;      // m around a crew's fire that gets no second truck
constexpr float kLongRoad = 60.0f;     // m a road must exceed to carry a truck
constexpr float kStartBack = 220.0f;   // m along the road from the fire
constexpr float kLane = 2.3f;          // m right of the centre line
constexpr float kBurnBeforeCall = 15.0f;
constexpr float kCheckEvery = 4.0f;
constexpr float kGiveUp = 150.0f;
constexpr std::size_t kMaxCrews = 2;

glm::vec2 flat(glm::vec3 v) { return {v.x, v.z}; }

glm::vec2 unit_or_zero(glm::vec2 v) {
    const float l = glm::length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : glm::vec2(0.0f);
}

// The road point at s, 2.3 m to the right of travel in direction `dir`.
glm::vec3 lane_point(const worldgen::Road& road, float s, float dir) {
    const worldgen::RoadPoint q = worldgen::road_point_at(road, s);
    const glm::vec2 u = unit_or_zero(dir * flat(q.direction));
    return q.point + glm::vec3(-u.y * kLane, 0.0f, u.x * kLane);
}

}  // namespace

std::optional<glm::vec3> nearest_uncovered_fire(const std::vector<glm::vec3>& fires, const std::vector<glm::vec3>& crews,
                                                glm::vec3 player) {
    std::optional<glm::vec3> best;
    float best_d = 0.0f;
    for (const glm::vec3& f : fires) {
        const float d = glm::distance(f, player);
        if (!(d <= kReach)) continue;
        if (std::any_of(crews.begin(), crews.end(), [&](glm::vec3 c) { return !(glm::distance(c, f) > kCovered); }))
            continue;
        if (!best || d < best_d) best = f, best_d = d;
    }
    return best;
}

std::optional<RoadSpot> nearest_long_road(const std::vector<worldgen::Road>& roads, glm::vec3 point) {
    std::optional<RoadSpot> best;
    float best_d = 0.0f;
    for (std::size_t r = 0; r < roads.size(); ++r) {
        if (!(worldgen::total_length(roads[r]) > kLongRoad)) continue;
        const worldgen::RoadDistance d = worldgen::road_nearest(roads[r], point.x, point.z);
        if (!best || d.d < best_d) best = RoadSpot{r, d.s}, best_d = d.d;
    }
    return best;
}

TruckStart truck_start(float fire_s, float length) {
    if (fire_s > kStartBack) return {std::max(fire_s - kStartBack, 5.0f), 1.0f};
    return {std::min(fire_s + kStartBack, length - 5.0f), -1.0f};
}

float probe_ahead(const eng::PhysicsWorld& physics, glm::vec3 origin, glm::vec3 dir, float max, eng::Entity truck,
                  const std::function<bool(eng::Entity)>& see_through) {
    const float l = glm::length(dir);
    if (!(l > 0.0f) || !std::isfinite(l)) return max;
    const std::optional<eng::RayHit> hit = physics.raycast(
        origin, dir / l, max, {}, true, [&](eng::Entity e, eng::Entity body) { return e != truck && body != truck; });
    if (!hit) return max;
    if (see_through(hit->entity) || see_through(hit->body) || hit->normal.y >= 0.7f) return max;
    return hit->distance;
}

void dispatch_fire_department(eng::Res<eng::Time> time, eng::ResMut<Fires> fires,
                              eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
                              eng::Query<const eng::GlobalTransform&> positions,
                              eng::Query<const Burning&, const eng::GlobalTransform&> burning,
                              eng::Query<const FireCrew&> crews,
                              std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                              eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                              eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                              eng::MessageWriter<common::Notify> notices, eng::Local<std::uint64_t> counter) {
    Fires& f = *fires;
    f.dispatch_timer -= time->delta_secs();
    if (!(f.dispatch_timer <= 0.0f && f.burning > 0 && f.burn_time >= kBurnBeforeCall && !f.player_on_duty)) return;
    f.dispatch_timer = kCheckEvery;
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* at = who ? positions.get(*who) : nullptr;
    if (!at || !cars) return;
    std::vector<glm::vec3> covered;
    crews.each([&](const FireCrew& c) { covered.push_back(c.fire); });
    if (covered.size() >= kMaxCrews) return;
    std::vector<glm::vec3> fire_points;
    burning.each([&](const Burning&, const eng::GlobalTransform& t) { fire_points.push_back(t.translation()); });
    const std::optional<glm::vec3> fire = nearest_uncovered_fire(fire_points, covered, at->translation());
    if (!fire) return;
    const std::optional<RoadSpot> spot = nearest_long_road(layout->roads, *fire);
    if (!spot) return;
    const worldgen::Road& road = layout->roads[spot->road];
    const TruckStart start = truck_start(spot->along, worldgen::total_length(road));

    const worldgen::RoadPoint q = worldgen::road_point_at(road, start.s);
    const glm::vec2 u = unit_or_zero(start.dir * flat(q.direction));
    const glm::vec3 place = q.point + glm::vec3(-u.y * kLane, 1.6f, u.x * kLane);
    *counter += 1;
    const eng::Entity truck =
        vehicles::spawn_vehicle(commands, **cars, *meshes, *materials, vehicles::VehicleKind::FireTruck, place,
                                std::atan2(-u.x, -u.y), std::nullopt, vehicles::kNonPlayer, *counter ^ 0xf17eull);
    npc::TrafficAi ai;
    ai.road = spot->road;
    std::uint64_t look_seed = (*counter * 7121ull) ^ layout->seed ^ 0x9e3779b97f4a7c15ull;
    ai.driver_look = characters::random_look(look_seed);
    ai.along = start.s;
    ai.direction = start.dir;
    ai.cruise_speed = 13.0f;
    ai.honk_cooldown = 3.0f;
    FireCrew crew;
    crew.road = spot->road;
    crew.fire = *fire;
    crew.fire_s = spot->along;
    crew.dir = start.dir;
    commands.entity(truck).insert(std::move(ai), crew);
    notices.write({std::string(kTruckComing), 2});
}

namespace {

void leave_as_traffic(eng::Commands& commands, eng::Entity e, npc::TrafficAi& ai, vehicles::Vehicle& vehicle,
                      const worldgen::IslandLayout& layout, const eng::GlobalTransform& at,
                      eng::MessageWriter<npc::Say>& says, chatter::Topic topic) {
    commands.entity(e).remove<FireCrew>();
    vehicle.siren_on = false;
    npc::join_nearest_road(layout, ai, at);
    says.write(chatter::say_line_ref(e, chatter::code(chatter::SpeakerKind::Firefighter), chatter::code(topic),
                                     vehicle.half_extents.y + 2.0f));
}

}  // namespace

void run_fire_crews(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                    std::optional<eng::Res<eng::PhysicsWorld>> physics,
                    eng::Query<Burning&, const eng::GlobalTransform&> burning, CrewTrucks crews,
                    eng::Query<eng::Entity, eng::With<props::Tree>> trees,
                    eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> ground,
                    eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<npc::Say> says,
                    eng::Commands commands) {
    const float dt = time->delta_secs();
    const auto see_through = [&](eng::Entity e) { return trees.contains(e) || ground.contains(e); };
    crews.each([&](eng::Entity e, npc::TrafficAi& ai, FireCrew& crew, vehicles::VehicleInput& input,
                   vehicles::Vehicle& vehicle, const eng::LinearVelocity* velocity, const eng::GlobalTransform& at) {
        crew.age += dt;
        const glm::vec3 up = glm::normalize(glm::vec3(at.m[1]));
        if (vehicle.wrecked || vehicle.controller != vehicles::kNonPlayer || !(up.y >= 0.3f)) {
            commands.entity(e).remove<FireCrew>();
            vehicle.siren_on = false;
            return;
        }
        const glm::vec3 truck = at.translation();
        // Is the fire still there, or another near the truck?
        bool there = false;
        std::optional<glm::vec3> nearest;
        float nearest_d = 120.0f;
        burning.each([&](Burning&, const eng::GlobalTransform& t) {
            const glm::vec3 p = t.translation();
            if (glm::distance(p, crew.fire) < 25.0f) there = true;
            const float d = glm::distance(p, truck);
            if (d < nearest_d) nearest = p, nearest_d = d;
        });
        if (!there) {
            if (!nearest) {
                leave_as_traffic(commands, e, ai, vehicle, *layout, at, says, chatter::Topic::FireOut);
                return;
            }
            crew.fire = *nearest;
        }
        if (crew.age > kGiveUp) {
            leave_as_traffic(commands, e, ai, vehicle, *layout, at, says, chatter::Topic::CantReach);
            return;
        }
        vehicle.siren_on = true;
        const glm::vec2 forward = unit_or_zero(flat(-glm::vec3(at.m[2])));
        const float speed = glm::dot(velocity ? flat(velocity->value) : glm::vec2(0.0f), forward);
        const float half_length = vehicle.half_extents.z;

        if (glm::distance(flat(truck), flat(crew.fire)) < 42.0f) {
            input.throttle = 0.0f;
            input.steer = 0.0f;
            input.handbrake = true;
            glm::vec3 target = crew.fire;
            float target_d = 22.0f;
            burning.each([&](Burning&, const eng::GlobalTransform& t) {
                const float d = glm::distance(t.translation(), crew.fire);
                if (d < target_d) target = t.translation(), target_d = d;
            });
            const glm::vec3 nozzle = at.transform_point(glm::vec3(0.0f, 1.35f, 1.5f - half_length));
            const float D = glm::length(flat(target - nozzle));
            glm::vec2 hz = D > 0.0f ? unit_or_zero(flat(target - nozzle)) : forward;
            const glm::vec3 aim = glm::normalize(glm::vec3(hz.x, D / 90.0f + 0.35f, hz.y));
            fx.write({nozzle + 0.6f * aim, aim * (0.45f * D + 12.0f), 3, 0.7f, common::FxKind::Splash});
            burning.each([&](Burning& b, const eng::GlobalTransform& t) {
                const float d = glm::distance(t.translation(), target);
                if (d < 0.5f) {
                    b.intensity -= 0.6f * dt;
                } else if (d < 6.0f) {
                    b.intensity -= 0.12f * dt;
                }
            });
            crew.shout_timer -= dt;
            if (crew.shout_timer <= 0.0f) {
                crew.shout_timer = 5.0f + static_cast<float>(e.index & 3u);
                says.write(chatter::say_line_ref(e, chatter::code(chatter::SpeakerKind::Firefighter),
                                                 chatter::code(chatter::Topic::Hose), vehicle.half_extents.y + 2.0f));
            }
            return;
        }

        if (crew.road >= layout->roads.size()) return;
        const worldgen::Road& road = layout->roads[crew.road];
        const float s_t = worldgen::road_nearest(road, truck.x, truck.z).s;
        glm::vec3 aim_point = crew.fire;
        float wanted = 12.0f;
        if (crew.on_road && std::fabs(s_t - crew.fire_s) >= 8.0f) {
            aim_point = lane_point(road, s_t + crew.dir * 14.0f, crew.dir);
            wanted = std::min(22.0f, 0.4f * std::fabs(s_t - crew.fire_s) + 8.0f);
        } else {
            crew.on_road = false;
        }
        const glm::vec2 to = unit_or_zero(flat(aim_point - truck));
        // Positive to the right: forward (0, -1) turning towards +x.
        const float a = std::atan2(forward.x * to.y - forward.y * to.x, glm::dot(forward, to));
        float steer = std::clamp(2.2f * a, -1.0f, 1.0f);
        if (physics) {
            const glm::vec3 f3{forward.x, 0.0f, forward.y};
            const glm::vec3 origin = truck + f3 * (half_length + 0.3f) + glm::vec3(0.0f, 0.5f, 0.0f);
            const float look = 0.7f * std::max(speed, 0.0f) + 6.0f;
            const float free = probe_ahead(**physics, origin, f3, look, e, see_through);
            if (free < look) {
                const auto turned = [&](float r) {
                    const float c = std::cos(r), s = std::sin(r);
                    return glm::vec3(f3.x * c - f3.z * s, 0.0f, f3.x * s + f3.z * c);
                };
                const float right = probe_ahead(**physics, origin, turned(0.6f), look, e, see_through);
                const float left = probe_ahead(**physics, origin, turned(-0.6f), look, e, see_through);
                const float push = 1.8f * (1.0f - free / look);
                steer = std::clamp(steer + (left > right ? -push : push), -1.0f, 1.0f);
            }
        }
        if (crew.reverse_time <= 0.0f) {
            if (std::fabs(speed) >= 1.2f) {
                crew.stuck_time = std::max(0.0f, crew.stuck_time - dt);
            } else {
                crew.stuck_time += dt;
                if (crew.stuck_time > 1.6f) crew.stuck_time = 0.0f, crew.reverse_time = 1.5f;
            }
            const float w = wanted * std::max(0.3f, 1.0f - 0.45f * std::fabs(a)) - speed;
            input.throttle = w > 0.5f ? std::min(1.0f, std::max(0.35f, 0.3f * w)) : (w < -1.5f ? -1.0f : 0.0f);
            input.handbrake = false;
            input.boost = false;
            input.steer = speed < -0.5f ? -steer : steer;
        } else {
            crew.reverse_time -= dt;
            input.throttle = -0.8f;
            input.steer = steer > 0.0f || steer == 0.0f ? -1.0f : 1.0f;
            input.handbrake = false;
        }
    });
}

}  // namespace fires
