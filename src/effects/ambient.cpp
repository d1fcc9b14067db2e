#include "effects/ambient.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric.h"
#include "worldgen/rooms.h"

namespace effects {

using common::FxKind;
using common::SpawnFx;

namespace {

constexpr float kStreaksPerSec = 280.0f;  // at full rain
constexpr float kMinRain = 0.05f;
constexpr float kMinNorth = 0.6f;
constexpr float kMaxTunnel = 0.5f;

}  // namespace

bool rain_reaches(glm::vec3 eye) {
    // The levels below the island, their sides counted in: no sky there to rain from.
    if (eye.y >= worldgen::kRoomsBottom && eye.y <= worldgen::kRoomsTop)
        for (const worldgen::RoomBox& l : worldgen::kRoomBoxes)
            if (std::abs(eye.x - l.centre.x) <= l.half && std::abs(eye.z - l.centre.y) <= l.half) return false;
    // The north, from a little before it to a little beyond.
    return !(eye.x > 2922.0f && eye.x < 5370.0f);
}

std::uint32_t streaks_due(float& carried, float rain, float dt) {
    carried += rain * dt * kStreaksPerSec;
    const std::uint32_t n = eng::saturating_cast<std::uint32_t>(std::floor(carried));
    carried = std::isfinite(carried) && carried > 0.0f ? carried - std::floor(carried) : 0.0f;
    return std::min(n, kMaxStreaksPerFrame);
}

SplitMix64 rain_draws(float elapsed_secs) {
    return SplitMix64{0x9E3779B97F4A78B4ull ^ eng::saturating_cast<std::uint64_t>(elapsed_secs * 1000.0f)};
}

SpawnFx rain_streak(glm::vec3 eye, SplitMix64& rng) {
    const float u1 = rng.next_unit();
    const float u2 = rng.next_unit();
    const float u3 = rng.next_unit();
    // Slanted by a steady wind.
    return SpawnFx{eye + glm::vec3(48.0f * u1 - 24.0f, 18.0f * u2 + 4.0f, 48.0f * u3 - 24.0f),
                   glm::vec3(2.5f, -26.0f, 0.8f), 1, 1.0f, FxKind::Rain};
}

bool breath_shows(const sky::SkyTint& tint, bool in_vehicle) {
    return tint.north >= kMinNorth && tint.tunnel <= kMaxTunnel && !in_vehicle;
}

SpawnFx breath_puff(glm::vec3 at, glm::vec3 forward) {
    glm::vec2 f(forward.x, forward.z);
    const float len = glm::length(f);
    f = len > 1e-6f ? f / len : glm::vec2(0.0f, -1.0f);
    return SpawnFx{at + glm::vec3(0.3f * f.x, 0.72f, 0.3f * f.y), glm::vec3(0.5f * f.x, 0.1f, 0.5f * f.y), 3, 1.0f,
                   FxKind::Breath};
}

void spawn_rain(std::optional<eng::Res<sky::Weather>> weather, eng::Res<eng::Time> time,
                eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras, eng::Local<float> carried,
                eng::MessageWriter<SpawnFx> fx) {
    const float rain = weather ? (*weather)->rain : 0.0f;
    if (!(rain >= kMinRain)) return;
    const eng::GlobalTransform* cam = cameras.single();
    if (!cam) return;
    const glm::vec3 eye = cam->translation();
    if (!rain_reaches(eye)) return;
    const std::uint32_t n = streaks_due(*carried, rain, time->delta_secs());
    SplitMix64 rng = rain_draws(time->elapsed_secs());
    for (std::uint32_t i = 0; i < n; ++i) fx.write(rain_streak(eye, rng));
}

void spawn_breath(eng::Res<eng::Time> time, std::optional<eng::Res<sky::SkyTint>> tint,
                  std::optional<eng::Res<player::PlayerState>> state,
                  eng::Query<const eng::GlobalTransform&, const characters::Character*> bodies, eng::Local<float> timer,
                  eng::MessageWriter<SpawnFx> fx) {
    if (!tint || !state || !breath_shows(**tint, (*state)->vehicle.has_value())) return;
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = std::abs(std::sin(7.3f * time->elapsed_secs())) * 0.8f + 2.4f;
    if (!(*state)->body) return;
    auto found = bodies.get(*(*state)->body);
    if (!found) return;
    auto& [g, character] = *found;
    // A person's root stands upright; the facing is the character's own.
    const glm::vec3 forward = character ? glm::vec3(-std::sin(character->yaw), 0.0f, -std::cos(character->yaw))
                                        : g.rotation() * glm::vec3(0.0f, 0.0f, -1.0f);
    fx.write(breath_puff(g.translation(), forward));
}

}  // namespace effects
