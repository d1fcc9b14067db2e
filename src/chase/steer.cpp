// Pursuit steering: every car with `Chaser` gets its drive input here, once a frame. Police
// cars follow the player, or fan out over a search ring once they have lost sight; road
// ragers just come at the player. Far away they follow the roads; close up they drive
// straight, dodge what the probes see and back out when they stall.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "chase/pursuit.h"
#include "chatter/chatter.h"

namespace chase {

namespace {

constexpr float kSteerGain = 2.4f;
constexpr float kDodgeAngle = 0.6f;
constexpr float kDodgeGain = 1.8f;
constexpr float kWideEscape = 1.1f;
constexpr float kNarrowEscape = 0.7f;
constexpr float kReversalStreak = 10.0f;  // s after a reversal until the streak is forgotten
constexpr float kRingTurn = 0.12f;        // rad/s
constexpr float kGoldenAngle = 2.39996f;

glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

// The world's -Z when the vector has no ground direction.
glm::vec3 flat_unit(glm::vec3 v) {
    const glm::vec3 f = flat(v);
    const float len = glm::length(f);
    return len > 1e-6f && std::isfinite(len) ? f / len : glm::vec3(0.0f, 0.0f, -1.0f);
}

float clamp1(float x) { return std::clamp(x, -1.0f, 1.0f); }

}  // namespace

glm::vec3 turned_left(glm::vec3 forward, float angle) {
    const glm::vec3 left{forward.z, 0.0f, -forward.x};
    return forward * std::cos(angle) + left * std::sin(angle);
}

float signed_angle(glm::vec3 heading, glm::vec3 direction) {
    const glm::vec3 right{-heading.z, 0.0f, heading.x};
    return std::atan2(-glm::dot(direction, right), glm::dot(direction, heading));
}

float obstacle_distance(const Probe& probe, glm::vec3 direction) {
    const float len = glm::length(direction);
    if (!(len > 0.0f) || !std::isfinite(len) || !probe.physics) return probe.length;
    static const eng::QueryFilter kEverything;
    const eng::QueryFilter& filter = probe.filter ? *probe.filter : kEverything;
    const std::optional<eng::RayHit> hit =
        probe.physics->raycast(probe.origin, direction / len, probe.length, filter, true);
    if (!hit) return probe.length;
    const eng::Entity body = hit->body.is_null() ? hit->entity : hit->body;
    // The player is never in the way: a pursuer drives into them, not round them.
    if (probe.target && body == *probe.target) return probe.length;
    if (probe.terrain && probe.terrain->contains(hit->entity)) return probe.length;
    if (hit->normal.y >= 0.7f) return probe.length;
    return hit->distance;
}

glm::vec3 search_point(const Wanted& wanted, std::uint64_t slot, float elapsed) {
    const float t = wanted.unseen;
    const glm::vec3 seen = flat(wanted.last_seen);
    const glm::vec3 w = flat(wanted.last_velocity);
    const float speed = glm::length(w);
    glm::vec3 predicted = seen;
    if (speed > 0.0f && std::isfinite(speed)) predicted += (w / speed) * std::min(std::min(t, 4.0f) * speed, 140.0f);
    const float angle = kGoldenAngle * float(slot) + kRingTurn * elapsed;
    const float radius = slot == 0 ? 0.0f : std::min(12.0f + 7.0f * t, 110.0f);
    return {predicted.x + std::cos(angle) * radius, wanted.last_seen.y, predicted.z + std::sin(angle) * radius};
}

float chaser_top_speed(const SpeedView& view) {
    if (!view.police) return 27.0f;
    float vmax = view.searching ? (view.distance > 90.0f ? 28.0f : 17.0f)
                                : 30.0f + 2.5f * float(std::min<std::uint8_t>(view.stars, 5)) +
                                      std::clamp(0.12f * (view.distance - 60.0f), 0.0f, 10.0f);
    // Stop short of a suspect who stands still, and shorter still of one on foot.
    if (view.distance < 45.0f && view.target_speed < 4.0f)
        vmax = std::min(vmax, std::max(0.9f * (view.distance - view.half_length - 4.0f), 0.0f));
    if (!view.searching && view.player_on_foot && view.distance < 40.0f)
        vmax = std::min(vmax, std::max(0.8f * (view.distance - view.half_length - 5.0f), 0.0f));
    return vmax;
}

float dodge_side(float left, float right, const Chaser& chaser) {
    if (std::abs(left - right) < 0.5f && chaser.avoid_timer > 0.0f) return chaser.avoid_dir;
    return left > right ? -1.0f : 1.0f;
}

float reversal_side(const Chaser& chaser, float lo, float ro, float steer) {
    if (chaser.reversals % 2 == 1) return -chaser.avoid_dir;
    if (lo > ro + 0.3f) return -1.0f;
    if (ro > lo + 0.3f) return 1.0f;
    return steer < 0.0f ? -1.0f : 1.0f;
}

void steer_chasers(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<Wanted> wanted,
                   SteeredCars cars, BodyStates bodies, eng::Res<eng::PhysicsWorld> physics, TerrainParts terrain,
                   eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds,
                   std::optional<eng::Res<nav::RoadGraph>> graph, eng::Local<SteerScratch> scratch) {
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    if (!who) return;
    const auto found = bodies.get(*who);
    if (!found) return;
    const glm::vec3 player_at = std::get<0>(*found).translation();
    const glm::vec3 player_velocity = std::get<1>(*found).value;
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    const bool on_foot = !player->vehicle;
    const std::uint8_t stars = whole_stars(wanted->stars);
    eng::QueryFilter& rays = scratch->rays;

    cars.each([&](eng::Entity me, Chaser& c, vehicles::Vehicle& vehicle, vehicles::VehicleInput& input,
                  const eng::GlobalTransform& at, const eng::LinearVelocity& velocity) {
        if (vehicle.wrecked || vehicle.controller != vehicles::kNonPlayer) return;
        if (c.police && !vehicle.siren_on) vehicle.siren_on = true;
        const std::uint64_t id = me.bits();

        const bool searching = c.police && wanted->unseen > 0.5f;
        const glm::vec3 target = searching ? search_point(*wanted, id % 11, elapsed) : player_at;
        const glm::vec3 target_velocity = searching ? glm::vec3(0.0f) : player_velocity;

        const glm::vec3 p = at.translation();
        const glm::vec3 forward3 = glm::vec3(at.m * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
        const float forward3_len = glm::length(forward3);
        const float v = forward3_len > 0.0f ? glm::dot(velocity.value, forward3 / forward3_len) : 0.0f;
        const glm::vec3 f = flat_unit(forward3);
        const float d = glm::distance(p, target);

        const float lead = std::min(d / std::max(v, 12.0f), c.police ? 1.8f : 1.0f);
        const glm::vec3 target_flat_velocity = flat(target_velocity);
        glm::vec3 aim = target + target_flat_velocity * lead;

        // Alongside a fast suspect, aim at the rear quarter instead.
        const float target_flat_speed = glm::length(target_flat_velocity);
        if (c.police && !searching && d < 10.0f && target_flat_speed > 8.0f) {
            const glm::vec3 n = target_flat_velocity / target_flat_speed;
            const float a = glm::dot(n, p - target);
            if (a >= -7.0f && a < 2.5f) {
                const glm::vec3 r{-n.z, 0.0f, n.x};
                const float side = glm::dot(r, p - target) >= 0.0f ? 1.0f : -1.0f;
                aim = target - 1.8f * n + 0.4f * side * r;
            }
        }

        if (graph && d > kRouteBeyond) {
            c.route_timer -= dt;
            if (c.route_timer <= 0.0f) {
                c.route_timer = 2.0f + 0.12f * float(id % 9);
                std::optional<std::vector<glm::vec3>> route = nav::find_route(**graph, p, target);
                if (route)
                    c.route.assign(route->begin(), route->end());
                else
                    c.route.clear();
            }
            if (const std::optional<glm::vec3> ahead =
                    nav::route_lookahead_point(c.route, p, 12.0f + 0.7f * std::max(v, 0.0f)))
                aim = *ahead;
        } else if (!c.route.empty()) {
            c.route.clear();
            c.route_timer = 0.0f;
        }

        const glm::vec3 to_aim = flat(aim - p);
        const float to_aim_len = glm::length(to_aim);
        const float theta = to_aim_len > 1e-6f && std::isfinite(to_aim_len) ? signed_angle(f, to_aim / to_aim_len)
                                                                              : 0.0f;
        float steer = clamp1(-kSteerGain * theta);

        if (rays.excluded.size() == 1)
            rays.excluded[0] = me;
        else
            rays.excluded.assign(1, me);
        Probe probe;
        probe.physics = &*physics;
        probe.terrain = &terrain;
        probe.filter = &rays;
        probe.origin = p + f * (vehicle.half_extents.z + 0.3f) + glm::vec3(0.0f, kProbeLift, 0.0f);
        probe.length = 5.0f + 0.7f * std::max(v, 0.0f);
        probe.target = who;
        const float ahead = obstacle_distance(probe, f);
        if (ahead < probe.length) {
            const float left = obstacle_distance(probe, turned_left(f, kDodgeAngle));
            const float right = obstacle_distance(probe, turned_left(f, -kDodgeAngle));
            steer = clamp1(steer + (1.0f - ahead / probe.length) * dodge_side(left, right, c) * kDodgeGain);
        }

        c.reversal_reset_timer -= dt;
        if (c.reversal_reset_timer <= 0.0f) c.reversals = 0;
        if (c.avoid_timer > 0.0f) {
            c.avoid_timer -= dt;
            steer = clamp1(0.9f * c.avoid_dir + 0.3f * steer);
        }

        SpeedView view;
        view.police = c.police;
        view.searching = searching;
        view.player_on_foot = on_foot;
        view.stars = stars;
        view.distance = d;
        view.target_speed = searching ? 0.0f : glm::length(target_velocity);
        view.half_length = vehicle.half_extents.z;
        const float vmax = chaser_top_speed(view);

        if (c.reverse_timer > 0.0f) {
            c.reverse_timer -= dt;
            input.throttle = -0.9f;
            input.steer = -c.avoid_dir;
            input.handbrake = false;
            input.boost = false;
            if (c.reverse_timer <= 0.0f) c.avoid_timer = 1.6f + 0.4f * float(c.reversals);
            return;
        }

        const float wanted_speed = vmax * std::max(1.0f - 0.45f * std::abs(theta), 0.3f);
        if (std::abs(v) < 1.2f && wanted_speed > 2.0f) {
            c.stuck_timer += dt;
            if (c.stuck_timer > 1.0f) {
                c.stuck_timer = 0.0f;
                float lo = 0.0f, ro = 0.0f;
                if (c.reversals % 2 == 0) {
                    lo = std::min(obstacle_distance(probe, turned_left(f, kWideEscape)),
                                  obstacle_distance(probe, turned_left(f, kNarrowEscape)));
                    ro = std::min(obstacle_distance(probe, turned_left(f, -kWideEscape)),
                                  obstacle_distance(probe, turned_left(f, -kNarrowEscape)));
                }
                c.avoid_dir = reversal_side(c, lo, ro, steer);
                c.reverse_timer = 1.2f + 0.5f * float(std::min<std::uint8_t>(c.reversals, 3));
                if (c.reversals < 255) ++c.reversals;
                c.reversal_reset_timer = kReversalStreak;
            }
        } else {
            c.stuck_timer = std::max(c.stuck_timer - dt, 0.0f);
        }

        const float e = wanted_speed - v;
        input.throttle = e > 0.5f ? std::clamp(0.3f * e, 0.35f, 1.0f) : e < -1.5f ? -1.0f : 0.0f;
        input.handbrake = wanted_speed < 0.5f && std::abs(v) < 1.0f;
        input.steer = v < -0.5f ? -steer : steer;
        input.boost = c.police && !searching && d > 90.0f && std::abs(theta) < 0.25f;

        c.shout_timer -= dt;
        if (c.shout_timer <= 0.0f && d < kRouteBeyond && !searching) {
            c.shout_timer = 2.6f + 0.5f * float(id % 5);
            const float height = vehicle.half_extents.y + 1.9f;
            if (c.police) {
                says.write(chatter::say_line_ref(me, chatter::code(chatter::SpeakerKind::Cop),
                                                 chatter::code(chatter::Topic::Chase), height));
            } else {
                says.write(chatter::say_line_ref(me, chatter::code(chatter::SpeakerKind::RoadRage),
                                                 chatter::code(chatter::Topic::RageChase), height));
                common::PlaySfx honk;
                honk.at = p;
                honk.volume = 1.0f;
                honk.pitch = 0.85f + 0.07f * float(id % 5);
                honk.sound = common::Sfx::Honk;
                sounds.write(honk);
            }
        }
    });
}

}  // namespace chase
