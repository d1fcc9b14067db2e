// The parade's rules of the road and the dance: pedals, steering, the stuck watch, the lights
// on the beat and the dancing window, as plain functions of their numbers.
#include <algorithm>
#include <cmath>

#include "carnaval/carnaval.h"
#include "engine/render.h"

namespace carnaval {
namespace {

constexpr float kStuckLag = 1.0f;     // m behind its place
constexpr float kStandingStill = 0.4f;  // m/s
constexpr float kStuckLimit = 12.0f;   // s
constexpr float kUnseen = 40.0f;       // m from the player
constexpr float kCrashImpact = 6.0f;
constexpr float kCrashReach = 8.0f;  // m beyond the float's half length
constexpr float kLightPower = 450000.0f;  // lm

double frac(double x) { return x - std::floor(x); }

}  // namespace

Drive throttle_for(float wanted, float forward_speed) {
    const float d = wanted - forward_speed;
    Drive out;
    if (d > 0.3f)
        out.throttle = std::clamp(0.35f * d, 0.12f, 0.8f);
    else if (d < -0.5f)
        out.throttle = -std::clamp(-0.25f * d, 0.2f, 1.0f);
    if (std::abs(forward_speed) < 0.5f && wanted < 0.05f) {
        out.throttle = 0.0f;
        out.handbrake = true;
    }
    return out;
}

Steer steer_toward(glm::vec2 f, glm::vec2 to_aim) {
    const float l = glm::length(to_aim);
    const glm::vec2 u = l > 0.0f ? to_aim / l : f;
    // (x, z) pairs: f.z·u.x − f.x·u.z is positive when the aim lies to the left.
    const float a = std::atan2(f.y * u.x - f.x * u.y, glm::dot(f, u));
    return {std::clamp(a * -2.2f, -1.0f, 1.0f), a};
}

bool watch_stuck(float& stuck_time, float lag, float speed, float dt, std::optional<float> player_distance) {
    if (lag > kStuckLag && speed < kStandingStill)
        stuck_time += dt;
    else
        stuck_time = 0.0f;
    return stuck_time > kStuckLimit && (!player_distance || *player_distance > kUnseen);
}

bool crash_counts(float impact, float player_distance, float half_length) {
    return impact > kCrashImpact && player_distance <= half_length + kCrashReach;
}

std::string_view lead_shout(double elapsed) {
    const std::uint64_t seconds = elapsed > 0.0 ? std::uint64_t(std::floor(elapsed)) : 0;
    return kLeadShouts[(seconds / 7) % kLeadShouts.size()];
}

LightLook float_light(std::uint32_t float_index, double elapsed, bool night) {
    const double beat = elapsed / kBeatPeriod;
    const double pulse = std::exp(-5.0 * frac(beat));
    const double hue = frac(double(float_index) * 0.33 + std::floor(beat) * 0.37) * 360.0;
    const glm::vec4 c = eng::srgb_to_linear(eng::hsl_to_srgb(float(hue), 0.9f, 0.6f, 1.0f));
    return {glm::vec3(c), night ? float(pulse * 0.6 + 0.4) * kLightPower : 0.0f};
}

float music_level(std::optional<float> nearest) {
    if (!nearest) return 0.0f;
    const float t = std::clamp((*nearest - 15.0f) / 55.0f, 0.0f, 1.0f);
    return 1.0f - (3.0f - 2.0f * t) * t * t;
}

bool in_the_march(float head, float s, float off) { return head - 53.0f <= s && s < head + 3.0f && off < 7.0f; }

std::string_view reveller_shout(double elapsed, std::uint64_t entity_bits) {
    const std::uint64_t seconds = elapsed > 0.0 ? std::uint64_t(std::floor(elapsed)) : 0;
    return kRevellerShouts[(seconds + entity_bits) % kRevellerShouts.size()];
}

DanceNews dance_frame(Parade& parade, float dt) {
    DanceNews news;
    if (parade.danced) return news;
    if (!parade.joined_told) parade.joined_told = news.joined = true;
    parade.dance_time += dt;
    if (parade.dance_time > 7.5f && !parade.keep_dancing_told) parade.keep_dancing_told = news.keep_dancing = true;
    if (parade.dance_time > 15.0f) parade.danced = news.done = true;
    return news;
}

}  // namespace carnaval
