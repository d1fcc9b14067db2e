// The thief on the run: weaving away from the player with the bag, taunting, until run down
// on foot or knocked over, or away.
#include <glm/glm.hpp>

#include <cmath>
#include <limits>

#include "chatter/chatter.h"
#include "crime/systems.h"
#include "engine/log.h"
#include "engine/numeric.h"

namespace crime {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kCatchReach = 1.8f;
constexpr float kCatchFor = 0.35f;
constexpr float kFarOff = 95.0f;
constexpr float kFarAfter = 37.0f;  // s left: far off after 8 s of running is away
constexpr float kRunSpeed = 8.2f;
constexpr float kTurnRate = 30.0f;  // m/s² of velocity change
constexpr float kWeave = 0.35f;
constexpr float kTauntWithin = 40.0f;
constexpr float kSay = 2.3f;

npc::Say thief_line(eng::Entity speaker, SpeakerKind kind, Topic topic) {
    return chatter::say_line_ref(speaker, chatter::code(kind), chatter::code(topic), kSay);
}

glm::vec2 thief_unit_or(glm::vec2 v, std::optional<glm::vec2> otherwise) {
    const float len = glm::length(v);
    if (len > 0.0f && std::isfinite(len)) return v / len;
    return otherwise ? *otherwise : glm::vec2(0.0f);
}

}  // namespace

void run_thieves(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> transforms, eng::Query<eng::Entity, eng::With<Bag>> bags,
                 Thieves thieves, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                 eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<feed::Post> posts) {
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    const std::optional<glm::vec3> reference = player::driven_or_body_position(*player, transforms);
    const bool on_foot = !player->vehicle;
    SplitMix64 rng{0x9E3779B97F4A020Aull ^ eng::saturating_cast<std::uint64_t>(elapsed * 7717.0f)};

    thieves.each([&](eng::Entity e, Thief& thief, npc::Pedestrian& walker, characters::Character& character,
                     const eng::GlobalTransform& at, eng::LinearVelocity& velocity, const characters::Ragdoll* down,
                     const eng::Children* children) {
        thief.time_left -= dt;
        thief.taunt_in -= dt;
        const glm::vec3 t = at.translation();
        const float m = reference ? glm::distance(*reference, t) : std::numeric_limits<float>::max();
        thief.caught_for = m < kCatchReach && on_foot ? thief.caught_for + dt : 0.0f;

        if (thief.caught_for > kCatchFor || down) {
            commands.entity(e).remove<Thief>();
            if (children) {
                for (const eng::Entity child : *children)
                    if (bags.contains(child)) commands.entity(child).despawn();
            }
            walker.dodge_timer = 6.0f;
            walker.wander_timer = 0.0f;
            says.write(thief_line(e, SpeakerKind::Crook, Topic::GiveUp));
            if (transforms.contains(thief.victim)) says.write(thief_line(thief.victim, SpeakerKind::Victim, Topic::Thanks));
            earnings.write(economy::Earn{"STOPPED A THIEF", t, 45, false});
            stats->crooks += 1;
            posts.write(feed::Post{"somebody just caught a bag snatcher. an actual hero. in a hard hat maybe"});
            sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Success});
            eng::log_info("[crime] the thief was caught ({})", down ? "knocked over" : "on foot");
            return;
        }
        if (thief.time_left <= 0.0f || (m > kFarOff && thief.time_left < kFarAfter)) {
            commands.entity(e).remove<Thief>();
            walker.wander_timer = 0.0f;
            notices.write(common::Notify{"THE THIEF GOT AWAY", 1});
            eng::log_info("[crime] the thief got away");
            return;
        }

        const glm::vec2 first{thief.flee_dir.x, thief.flee_dir.z};
        const glm::vec2 away = reference ? thief_unit_or({t.x - reference->x, t.z - reference->z}, first) : first;
        const glm::vec2 w = thief_unit_or(0.3f * first + 0.7f * away, glm::vec2(1.0f, 0.0f));
        const float theta = kWeave * std::sin(static_cast<float>(e.bits() % 17) + 1.3f * elapsed);
        // Turned about +Y by theta.
        const glm::vec2 k{w.x * std::cos(theta) + w.y * std::sin(theta), -w.x * std::sin(theta) + w.y * std::cos(theta)};
        glm::vec2 delta = kRunSpeed * k - glm::vec2(velocity.value.x, velocity.value.z);
        const float most = kTurnRate * dt;
        if (glm::length(delta) > most) delta *= most / glm::length(delta);
        velocity.value.x += delta.x;
        velocity.value.z += delta.y;
        character.target_yaw = std::atan2(-k.x, -k.y);
        character.arms_up = 0.0f;
        walker.wander_timer = 6.0f;
        walker.dodge_timer = 0.0f;
        walker.target = {t.x, t.z};
        if (m < kTauntWithin && thief.taunt_in <= 0.0f) {
            thief.taunt_in = 2.5f + 1.5f * rng.next_unit();
            says.write(thief_line(e, SpeakerKind::Crook, Topic::Running));
        }
    });
}

}  // namespace crime
