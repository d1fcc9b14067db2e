// Bystanders who saw what the player just did: chatter remembers them, and the nearest may say so.
#include <limits>

#include "npc/npc.h"
#include "npc/reactions.h"

namespace npc {
namespace {

constexpr float kDeedReach = 60.0f;  // deeds farther from the player pass unnoticed
constexpr float kWitnessReach = 35.0f;
constexpr float kRemarkReach = 25.0f;
constexpr float kRemarkGap = 3.0f;  // s between two remarks on deeds
constexpr float kRemarkHeight = 2.3f;

}  // namespace

void note_witnesses(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                    eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                    Bystanders bystanders, eng::ResMut<chatter::ChatterState> chatter_state,
                    eng::MessageWriter<Say> says, eng::Local<WitnessClock> clock) {
    const float now = time->elapsed_secs();
    const std::optional<eng::Entity> tracked = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* where = tracked ? places.get(*tracked) : nullptr;
    for (const common::GameEvent& event : events.read()) {
        if (!where) continue;
        const std::optional<chatter::DeedAt> deed = chatter::deed_phrase_set(event);
        if (!deed || glm::distance(deed->at, where->translation()) > kDeedReach) continue;
        const std::uint8_t set = chatter::code(deed->deed);
        std::optional<eng::Entity> nearest;
        float nearest_distance = std::numeric_limits<float>::infinity();
        bystanders.each([&](eng::Entity e, const eng::GlobalTransform& at) {
            const float d = glm::distance(at.translation(), deed->at);
            if (!(d < kWitnessReach)) return;
            chatter_state->witnesses[e.bits()] = chatter::Witnessed{set, now};
            if (d < kRemarkReach && d < nearest_distance) {
                nearest = e;
                nearest_distance = d;
            }
        });
        if (nearest && now - clock->last_remark > kRemarkGap) {
            clock->last_remark = now;
            says.write(chatter::say_line_ref(*nearest, chatter::code(personality_kind(*nearest)),
                                             chatter::code(chatter::Topic::SawThat), kRemarkHeight));
        }
    }
}

}  // namespace npc
