// The door to nowhere: step through its frame on foot and come out somewhere else on the island.
#include <cmath>

#include "engine/numeric.h"
#include "player/player.h"
#include "secrets/secrets.h"

namespace secrets {
namespace {

constexpr std::uint64_t kDoorSeed = 0x9E3779B97F4A7C15ull;
constexpr int kTries = 60;
constexpr float kHalfSpan = 819.2f;
constexpr float kAway = 400.0f;
constexpr float kCooldown = 3.0f;
constexpr float kArrivalLift = 1.5f;

}  // namespace

bool in_doorway(glm::vec3 local) {
    return std::fabs(local.x) < 0.5f && std::fabs(local.z) < 0.35f && local.y >= 0.0f && local.y < 2.2f;
}

std::optional<glm::vec3> door_destination(const worldgen::IslandLayout& layout, glm::vec3 from, double elapsed) {
    SplitMix64 rng{eng::saturating_cast<std::uint64_t>(elapsed * 1000.0) ^ kDoorSeed};
    for (int i = 0; i < kTries; ++i) {
        const float x = rng.next_unit() * (2.0f * kHalfSpan) - kHalfSpan;
        const float z = rng.next_unit() * (2.0f * kHalfSpan) - kHalfSpan;
        const float h = worldgen::height_at(layout, x, z);
        if (h > 1.0f && glm::length(glm::vec2(x - from.x, z - from.z)) > kAway && flatness(layout, x, z) > 0.9f)
            return glm::vec3(x, h, z);
    }
    return std::nullopt;
}

void use_portal(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::GlobalTransform&> bodies,
                eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Portal>> doors,
                eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<common::Notify> notices, eng::Local<float> cooldown) {
    *cooldown -= time->delta_secs();
    if (!player || !layout || !(*player)->body || (*player)->vehicle || *cooldown > 0.0f) return;
    const eng::Entity body = *(*player)->body;
    const eng::GlobalTransform* placed = bodies.get(body);
    if (!placed) return;
    const glm::vec3 from = placed->translation();
    bool sent = false;
    doors.each([&](eng::Entity, const eng::GlobalTransform& door) {
        if (sent) return;
        const glm::vec3 local = glm::vec3(glm::inverse(door.m) * glm::vec4(from, 1.0f));
        if (!in_doorway(local)) return;
        const std::optional<glm::vec3> to = door_destination(**layout, from, time->elapsed_secs_f64());
        if (!to) return;
        player::move_body(commands, body, *to + glm::vec3(0.0f, kArrivalLift, 0.0f));
        effects.write(common::SpawnFx{from + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 1, 1.0f, common::FxKind::Flash});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Glitch});
        notices.write(common::Notify{"THE DOOR OPENED ONTO SOMEWHERE ELSE ENTIRELY.", 1});
        *cooldown = kCooldown;
        sent = true;
    });
}

}  // namespace secrets
