// The culprits' flight: stayed close behind, rammed, cornered or burnt out they are caught
// and pay; left too far behind or too long they get away.
#include <glm/geometric.hpp>

#include <algorithm>
#include <array>

#include "chatter/chatter.h"
#include "engine/log.h"
#include "hitrun/helpers.h"
#include "hitrun/systems.h"

namespace hitrun {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kReachInCar = 11.0f;
constexpr float kReachOnFoot = 5.0f;
constexpr float kClearBeyond = 9.0f;   // m past the reach that makes the player clear
constexpr float kCloseCatch = 2.2f;    // s close behind
constexpr float kStuckCatch = 2.5f;    // s nearly standing, cornered
constexpr float kCornerBeyond = 4.0f;  // m past the reach that still corners it
constexpr float kStanding = 1.5f;      // m/s
constexpr float kNudgeAfter = 1.5f;    // s after it ran
constexpr float kNudgeStrength = 3.0f;
constexpr float kFastPlayer = 4.0f;    // m/s
constexpr float kFarAway = 260.0f;
constexpr float kShoutEvery = 3.5f;
constexpr float kShoutWithin = 60.0f;

}  // namespace

CulpritReward culprit_reward(std::uint8_t kind) {
    switch (kind) {
        case kStolenCar:
            return {70, "RECOVERED A STOLEN CAR", "stolen car recovered by a passer-by. the owner is crying (happy)",
                    chatter::code(SpeakerKind::Crook)};
        case kGetawayCar:
            return {110, "STOPPED THE GETAWAY CAR", "GETAWAY CAR STOPPED. whoever that was: the island thanks you",
                    chatter::code(SpeakerKind::Getaway)};
        default:
            return {60, "CAUGHT THE HIT AND RUN", "the hit and run driver got caught! by some random hero",
                    chatter::code(SpeakerKind::HitRun)};
    }
}

void stop_getaway_car(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<const eng::LinearVelocity&> velocities, eng::MessageReader<common::Hit> hits,
                      Culprits culprits, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                      eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings,
                      eng::MessageWriter<feed::Post> posts, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    // Rams of this frame; a handful at most, so a scan beats a set.
    std::array<eng::Entity, 16> nudged{};
    std::size_t nudges = 0;
    for (const common::Hit& hit : hits.read()) {
        if (player->vehicle && hit.by && *hit.by == *player->vehicle && hit.strength > kNudgeStrength &&
            nudges < nudged.size())
            nudged[nudges++] = hit.target;
    }
    bool fast = false;
    if (player->vehicle) {
        if (const eng::LinearVelocity* v = velocities.get(*player->vehicle)) fast = glm::length(v->value) > kFastPlayer;
    }
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* point = seen ? transforms.get(*seen) : nullptr;
    if (!point) return;
    const glm::vec3 me = point->translation();
    const float reach = player->vehicle ? kReachInCar : kReachOnFoot;

    culprits.each([&](eng::Entity e, HitAndRun& run, npc::TrafficAi& ai, const vehicles::Vehicle& vehicle,
                      const eng::GlobalTransform& at, const eng::LinearVelocity& velocity) {
        const glm::vec3 p = at.translation();
        const float d = glm::distance(p, me);
        run.left -= dt;
        run.shout -= dt;
        run.age += dt;
        if (d > reach + kClearBeyond) run.clear = true;
        run.close = d < reach && run.clear ? run.close + dt : std::max(run.close - dt / 2.0f, 0.0f);
        run.stuck = glm::length(velocity.value) < kStanding ? run.stuck + dt : 0.0f;

        const bool rammed = std::find(nudged.begin(), nudged.begin() + nudges, e) != nudged.begin() + nudges &&
                            run.age > kNudgeAfter && fast;
        const bool cornered = run.stuck > kStuckCatch && d < reach + kCornerBeyond && run.clear;
        const float bubble = vehicle.half_extents.y + kCarSay;
        const CulpritReward reward = culprit_reward(run.kind);
        if (rammed || run.close > kCloseCatch || cornered || vehicle.wrecked) {
            eng::log_info("[hitrun] caught (nudged {}, close {:.1f}s, stuck {:.1f}s, wrecked {}) {:.0f}s after they ran",
                          rammed, run.close, run.stuck, vehicle.wrecked, run.age);
            commands.entity(e).remove<HitAndRun>();
            ai.cruise_speed = 12.0f;
            ai.pull_over_timer = 8.0f;
            says.write(chatter::say_line_ref(e, chatter::code(SpeakerKind::HitRun), chatter::code(Topic::Caught), bubble));
            earnings.write(economy::Earn{reward.reason, p, reward.amount, false});
            stats->crooks += 1;
            posts.write(feed::Post{reward.post});
            sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
        } else if (run.left <= 0.0f || d > kFarAway) {
            eng::log_info("[hitrun] got away ({:.0f} m off, {:.0f}s after they ran)", d, run.age);
            commands.entity(e).remove<HitAndRun>();
            ai.cruise_speed = 13.0f;
            notices.write(common::Notify{"THEY GOT AWAY", 1});
        } else if (run.shout <= 0.0f && d < kShoutWithin) {
            run.shout = kShoutEvery;
            says.write(chatter::say_line_ref(e, reward.speaker, chatter::code(Topic::Fleeing), bubble));
        }
    });
}

}  // namespace hitrun
