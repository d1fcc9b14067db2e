// The small rules the park's systems share: how loud music is heard, who speaks as whom,
// when the band plays, where a jogger runs and where a bench's seats are.
#include <cmath>

#include "engine/numeric.h"
#include "noise/noise.h"
#include "park/park.h"

namespace park {
namespace {

constexpr float kSeatForward = 0.58f;
constexpr float kSeatTaken = 0.8f;
constexpr float kUpright = 0.85f;
constexpr float kTurnRate = 14.0f;  // m/s² a person's velocity changes by at most

constexpr std::string_view kSitLines[5] = {
    "You sit down. Nothing happens. It's lovely.",
    "You sit. A pigeon looks at you. You look at the pigeon. Gezellig.",
    "You take a seat. The island carries on without you for a bit.",
    "You sit on the bench. It's a very dorvel bench. Top.",
    "You sit down. Somewhere, something explodes. Not your problem right now.",
};

glm::vec2 scaled_to(glm::vec2 v, float length) {
    const float l = glm::length(v);
    return l > length ? v * (length / l) : v;
}

}  // namespace

float music_loudness(float d, float near, float span) { return 1.0f - smoothstep((d - near) / span); }

float raise_level(float level, float loudness) {
    if (std::isnan(level) || std::isnan(loudness)) return level;
    return std::max(level, loudness);
}

std::uint8_t random_speaker(std::uint32_t low_bits) {
    const std::uint32_t r = mix32(low_bits ^ 0x5EEDC4A7u);
    if (r % 100 < 45) return 0;
    return static_cast<std::uint8_t>(1 + (r / 100) % 11);
}

bool band_plays(float time, std::uint32_t day) {
    const float hour = time * 24.0f;
    if (hour >= 14.0f && hour < 17.0f) return true;
    return day % 7 == 6 && hour >= 10.0f && hour < 18.0f;
}

glm::vec2 band_place(float offset) {
    const float s = offset / std::sqrt(2.0f);
    return {7.6f + s, 7.6f - s};
}

float band_draw(float t, std::uint32_t salt) {
    std::uint32_t x = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(t * 97.0f));
    x = (x * 0x27d4eb2du) ^ salt;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return float((x >> 8) ^ (x >> 24)) * (1.0f / 16777216.0f);
}

std::uint8_t band_pose(std::uint8_t instrument) { return instrument == 6 ? 3 : instrument; }

PersonStep person_step(const Parkgoer& p, glm::vec3 at, glm::vec2 centre) {
    PersonStep step;
    const glm::vec2 q{at.x, at.z};
    if (p.kind == 0) {
        const glm::vec2 o = q - centre;
        const float r = std::max(glm::length(o), 0.1f);
        const glm::vec2 u = o / r;
        const glm::vec2 t{-u.y, u.x};
        step.wanted = scaled_to(3.4f * p.dir * t - 0.8f * (r - 5.9f) * u, 4.0f);
        step.look_at = at + glm::vec3(step.wanted.x, 0.0f, step.wanted.y);
    } else {
        const glm::vec2 o = glm::vec2(p.home.x, p.home.z) - q;
        const float l = glm::length(o);
        if (l > 0.6f) step.wanted = 1.4f * o / l;
        step.look_at = p.target;
    }
    return step;
}

glm::vec2 ease_velocity(glm::vec2 velocity, glm::vec2 wanted, float dt) {
    return velocity + scaled_to(wanted - velocity, kTurnRate * dt);
}

std::string_view sit_line(float elapsed) {
    const auto whole = eng::saturating_cast<std::uint64_t>(std::trunc(elapsed));
    return kSitLines[whole % 5];
}

std::array<glm::vec3, 2> offset_point(const eng::GlobalTransform& bench, glm::vec3 forward, glm::vec3 right, float a,
                                      float b) {
    const glm::vec3 t = bench.translation() + kSeatForward * forward;
    return {t + a * right, t + b * right};
}

std::optional<glm::vec3> free_seat(const std::vector<glm::vec3>& seats, const std::vector<glm::vec3>& occupants) {
    for (const glm::vec3 s : seats) {
        bool taken = false;
        for (const glm::vec3 o : occupants) taken |= std::hypot(o.x - s.x, o.z - s.z) <= kSeatTaken;
        if (!taken) return s;
    }
    return std::nullopt;
}

glm::vec3 bench_right(const eng::GlobalTransform& bench) { return glm::normalize(glm::vec3(bench.m[0])); }

bool bench_upright(const eng::GlobalTransform& bench) { return glm::normalize(glm::vec3(bench.m[1])).y > kUpright; }

}  // namespace park
