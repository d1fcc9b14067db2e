// Who a person is when they speak.
#include "npc/npc.h"

namespace npc {

chatter::SpeakerKind personality_kind(eng::Entity person) {
    std::uint32_t h = static_cast<std::uint32_t>(person.bits()) ^ 0x5EEDC4A7u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    if (h % 100 < 45) return chatter::SpeakerKind::Local;
    return static_cast<chatter::SpeakerKind>(1 + (h / 100) % 11);
}

}  // namespace npc
