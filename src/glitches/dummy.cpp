// The developer room's test dummy: drifts about the hall in its T pose and, when the player
// comes near, says what it knows about the room.
#include <cmath>

#include "glitches/trips.h"

namespace glitches {

const std::array<std::string_view, 5> kDummyLines{
    "Please don't tell anyone about this room.",
    "I'm a placeholder. They were going to replace me in beta.",
    "Have you seen my animations? They were right here.",
    "The build server is down there somewhere.",
    "Leave through the ring. Don't look at the cow.",
};

std::uint64_t dummy_seed(double elapsed_secs) { return clock_seed(elapsed_secs, 0x9E3779B97F4AACC5ull); }

void move_dev_dummy(eng::Res<eng::Time> time, Opt<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> placed,
                    eng::Query<eng::Entity, DevDummy&, const eng::GlobalTransform&, eng::LinearVelocity&,
                               characters::Character&, eng::Without<characters::Ragdoll>>
                        dummies,
                    eng::MessageWriter<npc::Say> says) {
    const float dt = time->delta_secs();
    const std::optional<glm::vec3> focus = player ? player::driven_or_body_position(**player, placed) : std::nullopt;
    const float k = 1.0f - std::exp(-4.0f * dt);
    ::SplitMix64 rng{dummy_seed(time->elapsed_secs_f64())};
    dummies.each([&](eng::Entity e, DevDummy& dummy, const eng::GlobalTransform& at, eng::LinearVelocity& velocity,
                     characters::Character& character) {
        const glm::vec3 p = at.translation();
        dummy.wander_timer -= dt;
        dummy.talk_cooldown -= dt;
        if (dummy.wander_timer <= 0.0f) {
            const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
            dummy.wander_timer = 3.0f + 4.0f * u1;
            const float a = 2.0f * glm::pi<float>() * u2, r = 20.0f * std::sqrt(u3);
            dummy.target = {r * std::cos(a), r * std::sin(a)};
        }
        const glm::vec2 offset = dummy.target - glm::vec2(p.x, p.z);
        const float d = glm::length(offset);
        const glm::vec2 w = d > 1.0f ? offset / d * 1.4f : glm::vec2(0.0f);
        velocity.value.x += (w.x - velocity.value.x) * k;
        velocity.value.z += (w.y - velocity.value.z) * k;
        if (w != glm::vec2(0.0f)) character.target_yaw = std::atan2(-w.x, -w.y);
        if (!focus || !(glm::distance(*focus, p) < 7.0f) || dummy.talk_cooldown > 0.0f) return;
        dummy.talk_cooldown = 9.0f;
        says.write(npc::Say{std::string(kDummyLines[rng.next_u64() % kDummyLines.size()]), e, 2.3f});
    });
}

}  // namespace glitches
