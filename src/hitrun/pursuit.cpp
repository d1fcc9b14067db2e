// The police after a culprit: the car leaves the traffic rules behind, aims ahead of the
// culprit, backs out when stuck and makes the arrest once it has stayed close long enough.
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "chatter/chatter.h"
#include "hitrun/systems.h"

namespace hitrun {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kLeadMost = 1.2f;     // s
constexpr float kLeadSpeed = 25.0f;   // m/s: the lead grows with the distance at this rate
constexpr float kTopSpeed = 31.0f;
constexpr float kCloseBy = 14.0f;     // m: match the culprit's speed
constexpr float kArrestReach = 12.0f;
constexpr float kArrestAt = 5.0f;
constexpr float kSlowCulprit = 5.0f;  // m/s: an arrest comes twice as fast
constexpr float kStuckSpeed = 1.2f;
constexpr float kStuckFor = 1.4f;
constexpr float kReverseFor = 1.2f;
constexpr float kPlayerShareWithin = 150.0f;

glm::vec3 pursuit_flat_unit(glm::vec3 v, glm::vec3 otherwise) {
    const glm::vec3 f{v.x, 0.0f, v.z};
    const float len = glm::length(f);
    return len > 0.0f && std::isfinite(len) ? f / len : otherwise;
}

// Throttle and steering only: no handbrake, boost or flying controls.
vehicles::VehicleInput drive(float throttle, float steer) {
    vehicles::VehicleInput input;
    input.throttle = throttle;
    input.steer = steer;
    return input;
}

}  // namespace

PursuitAim pursuit_aim(glm::vec3 p, glm::vec3 forward, glm::vec3 q, glm::vec3 v) {
    PursuitAim aim;
    const float d = glm::distance(q, p);
    aim.lead = std::min(kLeadMost, d / kLeadSpeed);
    const glm::vec3 to = pursuit_flat_unit(q + v * aim.lead - p, forward);
    // The angle about +Y: a culprit to the right is a negative angle, and a positive steer.
    const float theta = std::atan2(forward.z * to.x - forward.x * to.z, glm::dot(forward, to));
    aim.speed = std::max(1.0f - 0.45f * std::abs(theta), 0.3f) * kTopSpeed;
    if (d < kCloseBy) aim.speed = std::min(aim.speed, glm::length(v) + 2.0f);
    aim.steer = std::clamp(-2.4f * theta, -1.0f, 1.0f);
    return aim;
}

void police_catch_runner(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                         eng::Res<worldgen::IslandLayout> layout, eng::Query<const eng::GlobalTransform&> transforms,
                         Pursuers pursuers, PursuedCulprits culprits, eng::Commands commands,
                         eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings) {
    const float dt = time->delta_secs();
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* player_at = seen ? transforms.get(*seen) : nullptr;

    pursuers.each([&](eng::Entity e, PursueNpc& chase, vehicles::Vehicle& vehicle, vehicles::VehicleInput& input,
                      npc::TrafficAi& ai, const eng::GlobalTransform& at, const eng::LinearVelocity& velocity,
                      const chase::Chaser* chaser) {
        chase.left -= dt;
        if (chaser) {
            commands.entity(e).remove<PursueNpc>();
            return;
        }
        auto target = culprits.get(chase.target);
        if (!target || vehicle.wrecked || chase.left <= 0.0f || vehicle.controller != vehicles::kNonPlayer) {
            commands.entity(e).remove<PursueNpc>();
            vehicle.siren_on = false;
            npc::join_nearest_road(*layout, ai, at);
            return;
        }
        auto& [target_at, target_velocity, target_ai, target_vehicle] = *target;
        vehicle.siren_on = true;
        const glm::vec3 p = at.translation();
        const glm::vec3 f = pursuit_flat_unit(glm::vec3(at.m * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)), glm::vec3(0.0f));
        const glm::vec3 q = target_at.translation();
        const glm::vec3 v = target_velocity.value;
        const float d = glm::distance(q, p);
        const PursuitAim aim = pursuit_aim(p, f, q, v);

        if (chase.reverse > 0.0f) {
            chase.reverse -= dt;
            input = drive(-0.8f, aim.steer >= 0.0f ? -1.0f : 1.0f);
        } else {
            const float u = glm::dot(velocity.value, f);
            if (std::abs(u) < kStuckSpeed && aim.speed > 2.0f) {
                chase.stuck += dt;
                if (chase.stuck > kStuckFor) {
                    chase.stuck = 0.0f;
                    chase.reverse = kReverseFor;
                }
            } else {
                chase.stuck = 0.0f;
            }
            const float e_speed = aim.speed - u;
            const float throttle = e_speed > 0.5f    ? std::min(1.0f, std::max(0.35f, 0.3f * e_speed))
                                   : e_speed < -1.5f ? -1.0f
                                                     : 0.0f;
            input = drive(throttle, u < -0.5f ? -aim.steer : aim.steer);
        }

        if (d < kArrestReach) {
            chase.progress += dt * (glm::length(v) < kSlowCulprit ? 2.0f : 1.0f);
        } else {
            chase.progress = std::max(chase.progress - dt / 2.0f, 0.0f);
        }
        if (chase.progress > kArrestAt) {
            commands.entity(chase.target).remove<HitAndRun>();
            target_ai.cruise_speed = 12.0f;
            target_ai.pull_over_timer = 10.0f;
            says.write(chatter::say_line_ref(e, chatter::code(SpeakerKind::Cop), chatter::code(Topic::Arrest), 2.4f));
            says.write(chatter::say_line_ref(chase.target, chatter::code(SpeakerKind::HitRun),
                                             chatter::code(Topic::Surrender), target_vehicle.half_extents.y + 1.9f));
            if (player_at && glm::distance(player_at->translation(), q) < kPlayerShareWithin)
                earnings.write(economy::Earn{"THE POLICE CAUGHT THEM", q, 30, false});
            commands.entity(e).remove<PursueNpc>();
        }
    });
}

}  // namespace hitrun
