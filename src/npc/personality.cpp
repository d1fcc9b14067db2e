// Who a person is when they speak.
#include "npc/npc.h"
#include "npc/pedestrians.h"

namespace npc {

chatter::SpeakerKind personality_kind(eng::Entity person) {
    const std::uint32_t h = entity_hash(person, 0x5EEDC4A7u);
    if (h % 100 < 45) return chatter::SpeakerKind::Local;
    return static_cast<chatter::SpeakerKind>(1 + (h / 100) % 11);
}

}  // namespace npc
