// Pedestrian talk: the yell at the player's car, chats between neighbours (with the odd
// rumour or squabble played out in the player's hearing, its later lines seconds apart) and
// a word for the player who walks past.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "npc/helpers.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"

namespace npc {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kHeight = 2.2f;
constexpr float kChatReachArrived = 4.0f;
constexpr float kChatReachWalking = 2.4f;
constexpr float kOverheardReach = 26.0f;
constexpr float kGreetReach = 6.0f;

void say(eng::MessageWriter<Say>& says, eng::Entity speaker, std::uint8_t kind, Topic topic) {
    says.write(chatter::say_line_ref(speaker, kind, chatter::code(topic), kHeight));
}

float facing(glm::vec3 from, glm::vec3 to) { return std::atan2(-(to.x - from.x), -(to.z - from.z)); }

// The nearest other pedestrian within reach; of equally near ones the first listed.
std::optional<WalkScratch::Person> partner_for(const TalkFrame& frame, eng::Entity me, glm::vec3 at, float reach) {
    std::optional<WalkScratch::Person> best;
    float best_d = reach;
    for (const WalkScratch::Person& other : frame.scratch.people) {
        if (other.entity == me || (frame.player_body && other.entity == frame.player_body->entity)) continue;
        const float d = glm::distance(other.position, at);
        if (d <= reach && (!best || d < best_d)) {
            best = other;
            best_d = d;
        }
    }
    return best;
}

void queue(TalkFrame& frame, eng::Entity speaker, float due, std::uint8_t kind, Topic topic) {
    frame.scratch.pending.push_back({speaker, due, kind, chatter::code(topic)});
}

// A rumour and its reply, or now and then a squabble that ends in apologies.
void play_overheard(TalkFrame& frame, eng::Entity me, eng::Entity partner) {
    SplitMix64& rng = frame.rng;
    const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
    frame.scratch.next_overheard_at = frame.now + 7.0f + 5.0f * u1;
    const float t0 = frame.now + 1.6f + 0.8f * u2;
    if (u3 < 0.15f) {
        say(frame.says, me, chatter::code(SpeakerKind::Brawler), Topic::Pretext);
        queue(frame, partner, t0, chatter::code(SpeakerKind::Brawler), Topic::PutEmUp);
        queue(frame, me, t0 + 1.8f + 0.6f * rng.next_unit(), kOwnKind, Topic::Sorry);
        queue(frame, partner, t0 + 4.2f + 0.6f * rng.next_unit(), kOwnKind, Topic::Reply);
        return;
    }
    say(frame.says, me, chatter::code(personality_kind(me)), Topic::Natter);
    queue(frame, partner, t0, kOwnKind, Topic::Reply);
    if (rng.next_unit() < 0.4f) queue(frame, me, t0 + 1.8f + 0.8f * rng.next_unit(), kOwnKind, Topic::Reply);
}

// What to say to the player: rain first, then the season, then the dark, else whatever
// comes to mind.
Topic greeting_topic(TalkFrame& frame) {
    if (frame.rain > kRaining && frame.rng.next_unit() < 0.6f) return Topic::Rain;
    if (frame.halloween && frame.rng.next_unit() < 0.35f) return Topic::Halloween;
    if (sky::sun_height(frame.day_fraction) < -0.05f && frame.rng.next_unit() < 0.45f) return Topic::Night;
    return Topic::Idle;
}

}  // namespace

void deliver_due_lines(WalkScratch& scratch, float now, Walkers& walkers, eng::MessageWriter<Say>& says) {
    scratch.due.clear();
    std::size_t kept = 0;
    for (const PendingLine& line : scratch.pending) {
        if (line.due <= now)
            scratch.due.push_back(line);
        else
            scratch.pending[kept++] = line;
    }
    scratch.pending.resize(kept);
    for (const PendingLine& line : scratch.due) {
        const auto speaker = walkers.get(line.speaker);
        if (!speaker || std::get<1>(*speaker).dodge_timer > 0.0f) continue;
        const std::uint8_t kind = line.kind == kOwnKind ? chatter::code(personality_kind(line.speaker)) : line.kind;
        says.write(chatter::say_line_ref(line.speaker, kind, line.topic, kHeight));
    }
}

void shout_at_car(eng::Entity person, Pedestrian& ped, eng::MessageWriter<Say>& says) {
    say(says, person, chatter::code(personality_kind(person)), Topic::Flee);
    ped.remark_cooldown = 6.0f;
}

void maybe_start_chat(TalkFrame& frame, eng::Entity person, glm::vec3 at, bool arrived, Pedestrian& ped, PedNav& nav,
                      characters::Character& character) {
    if (ped.dodge_timer > 0.0f || nav.chat_timer > 0.0f) return;
    // Standing still, people look for company four times as often as in passing.
    if (!((arrived ? 0.5f : 0.12f) * frame.dt > frame.rng.next_unit())) return;
    const std::optional<WalkScratch::Person> partner =
        partner_for(frame, person, at, arrived ? kChatReachArrived : kChatReachWalking);
    if (!partner) return;

    nav.chat_timer = 3.0f + 4.0f * frame.rng.next_unit();
    ped.wander_timer = std::max(ped.wander_timer, nav.chat_timer);
    ped.target = {at.x, at.z};
    frame.director.chats += 1;
    character.target_yaw = facing(at, partner->position);
    character.wave = 1.2f;
    frame.scratch.chats.push_back({partner->entity, at, nav.chat_timer});

    if (frame.player_body && glm::distance(frame.player_body->position, at) < kOverheardReach &&
        frame.now > frame.scratch.next_overheard_at && nav.chat_timer > 4.0f)
        play_overheard(frame, person, partner->entity);
}

void apply_chat_requests(WalkScratch& scratch, Walkers& walkers) {
    for (const WalkScratch::ChatRequest& r : scratch.chats) {
        const auto partner = walkers.get(r.partner);
        if (!partner) continue;
        auto& [e, ped, character, v, at, nav] = *partner;
        if (!nav || ped.dodge_timer > 0.0f || nav->chat_timer > 0.0f) continue;
        nav->chat_timer = r.duration;
        ped.wander_timer = std::max(ped.wander_timer, r.duration);
        const glm::vec3 here = at.translation();
        ped.target = {here.x, here.z};
        character.target_yaw = facing(here, r.from);
    }
}

void maybe_greet_player(TalkFrame& frame, eng::Entity person, glm::vec3 at, Pedestrian& ped,
                        characters::Character& character) {
    if (!frame.player_body || frame.player_driving || ped.remark_cooldown > 0.0f) return;
    if (!(glm::distance(frame.player_body->position, at) < kGreetReach)) return;
    ped.remark_cooldown = 12.0f + 13.0f * frame.rng.next_unit();
    character.wave = 1.5f;
    const Topic topic = greeting_topic(frame);
    say(frame.says, person, chatter::code(personality_kind(person)), topic);
}

}  // namespace npc
