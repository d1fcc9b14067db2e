// People thrown over by vehicles and punches.
#include <algorithm>
#include <cmath>

#include "engine/numeric.h"
#include "npc/helpers.h"
#include "npc/npc.h"
#include "npc/reactions.h"

namespace npc {
namespace {

constexpr float kPushCap = 25.0f;          // m/s of a blow that still count towards the shove
constexpr float kKnockCooldown = 1.0f;     // s before a pedestrian can be thrown again
constexpr float kPlayerThreshold = 7.0f;   // m/s a blow must beat to throw the player
constexpr float kHitThreshold = 3.5f;      // m/s a vehicle hit must beat to count
constexpr float kCryHeight = 2.3f;

const char* const kPlayerHitNotice = "YOU GOT HIT BY A CAR. YOU'RE FINE. PHYSICS SAYS SO.";

}  // namespace

void knock_down(KnockDown& context, eng::Entity person, glm::vec3 direction, float speed) {
    const float s = std::min(speed, kPushCap);
    const glm::vec3 d = direction;
    if (auto found = context.pedestrians.get(person)) {
        auto& [pedestrian, at, officer] = *found;
        if (pedestrian.knock_cooldown > 0.0f) return;
        pedestrian.knock_cooldown = kKnockCooldown;
        // The lift grows with the whole speed, so a fast car sends people high.
        const glm::vec3 push(0.8f * s * d.x, 0.8f * s * d.y + 0.3f * speed + 3.0f, 0.8f * s * d.z);
        characters::push_ragdoll(context.commands, person, push, 2.5f + 0.05f * speed);
        const chatter::SpeakerKind kind = officer ? chatter::SpeakerKind::Cop : personality_kind(person);
        context.says.write(
            chatter::say_line_ref(person, chatter::code(kind), chatter::code(chatter::Topic::Hurt), kCryHeight));
        const glm::vec3 p = at.translation();
        context.sounds.write(common::PlaySfx{p, 1.0f, 0.8f + 0.4f * context.generator.next_unit(), common::Sfx::Boing});
        context.effects.write(common::SpawnFx{p + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 6, 1.0f,
                                              common::FxKind::Glitter});
        return;
    }
    const auto tumbling = context.player.get(person);
    if (!tumbling || *tumbling || speed <= kPlayerThreshold || context.player_thrown) return;
    context.player_thrown = true;
    characters::push_ragdoll(context.commands, person, glm::vec3(0.8f * s * d.x, 0.8f * s * d.y + 5.0f, 0.8f * s * d.z),
                             2.5f);
    context.notices.write(common::Notify{kPlayerHitNotice, 1});
    context.sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Boing});
}

void knock_down_struck(eng::Res<eng::Time> time, eng::MessageReader<common::Hit> hits,
                       eng::MessageReader<common::Punch> punches, KnockablePedestrians pedestrians,
                       KnockablePlayer player, eng::Commands commands, eng::MessageWriter<Say> says,
                       eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                       eng::MessageWriter<common::Notify> notices) {
    SplitMix64 generator{eng::saturating_cast<std::uint64_t>(std::floor(time->elapsed_secs() * 997.0f)) ^ kGoldenGamma};
    KnockDown context{pedestrians, player, generator, commands, says, sounds, effects, notices};
    for (const common::Hit& hit : hits.read())
        if (hit.strength > kHitThreshold) knock_down(context, hit.target, hit.dir, hit.strength);
    for (const common::Punch& punch : punches.read())
        knock_down(context, punch.target, punch.dir, 9.0f + 0.3f * punch.strength);
}

}  // namespace npc
