// Pedestrians who notice a spectacle near them: a long jump or a roll-over startles up to
// three, a hard crash, an explosion or a burn-out makes up to three gasp.
#include <cmath>

#include "chatter/chatter.h"
#include "fun/systems.h"
#include "npc/pedestrians.h"

namespace fun {
namespace {

constexpr float kLongJump = 1.5f;   // seconds of airtime
constexpr float kHardCrash = 80.0f;  // km/h
constexpr float kStartleReach = 45.0f, kGaspReach = 35.0f;
constexpr int kSpeakers = 3;  // per event
constexpr float kStartled = 2.5f;
constexpr float kGaspRest = 4.0f;
constexpr float kBubble = 2.2f;

std::optional<glm::vec3> startling(const common::GameEvent& e) {
    if (const auto* jump = std::get_if<common::event::Airtime>(&e)) {
        if (jump->secs > kLongJump) return jump->at;
    } else if (const auto* flip = std::get_if<common::event::Flip>(&e)) {
        return flip->at;
    }
    return std::nullopt;
}

std::optional<glm::vec3> gasping(const common::GameEvent& e) {
    if (const auto* crash = std::get_if<common::event::Crash>(&e)) {
        if (crash->speed_kmh > kHardCrash) return crash->at;
    } else if (const auto* blast = std::get_if<common::event::Exploded>(&e)) {
        return blast->at;
    } else if (const auto* burnt = std::get_if<common::event::TotalLoss>(&e)) {
        return burnt->at;
    }
    return std::nullopt;
}

npc::Say line(eng::Entity person, chatter::Topic topic) {
    return npc::Say{chatter::line_ref_text(speaker_group(person), chatter::code(topic)), person, kBubble};
}

}  // namespace

std::uint8_t speaker_group(eng::Entity person) {
    const std::uint32_t x = npc::entity_hash(person, kSpeakerSalt);
    if (x % 100u < 45u) return 0;
    return static_cast<std::uint8_t>(1u + (x / 100u) % 11u);
}

void startle_bystanders(
    eng::MessageReader<common::GameEvent> events,
    eng::Query<eng::Entity, eng::Mut<characters::Character>, const eng::GlobalTransform&, eng::With<npc::Pedestrian>>
        people,
    eng::MessageWriter<npc::Say> says) {
    for (const common::GameEvent& e : events.read()) {
        const std::optional<glm::vec3> at = startling(e);
        if (!at) continue;
        int reacted = 0;
        people.each([&](eng::Entity person, eng::Mut<characters::Character> character, const eng::GlobalTransform& g) {
            if (reacted >= kSpeakers || !(glm::distance(g.translation(), *at) < kStartleReach)) return;
            ++reacted;
            character.write().startle = kStartled;
            says.write(line(person, chatter::Topic::Cheer));
        });
    }
}

void gasp_bystanders(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                     eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> people,
                     eng::Local<float> rest, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<common::SpawnFx> fx) {
    *rest -= time->delta_secs();
    std::optional<glm::vec3> at;
    // What comes while it rests is never reacted to later.
    for (const common::GameEvent& e : events.read())
        if (!at && !(*rest > 0.0f)) at = gasping(e);
    if (!at) return;
    *rest = kGaspRest;
    int reacted = 0;
    people.each([&](eng::Entity person, const eng::GlobalTransform& g) {
        const glm::vec3 q = g.translation();
        if (reacted >= kSpeakers || !(glm::distance(q, *at) < kGaspReach)) return;
        ++reacted;
        says.write(line(person, chatter::Topic::Selfie));
        glm::vec2 u{at->x - q.x, at->z - q.z};
        const float l = glm::length(u);
        u = l > 0.0f ? u / l : glm::vec2(1.0f, 0.0f);
        fx.write({{q.x + 0.4f * u.x, q.y + 1.7f, q.z + 0.4f * u.y}, glm::vec3(0.0f), 1, 0.12f, common::FxKind::Flash});
    });
}

}  // namespace fun
