// How busy the roads are: a pure rule of the clock, the world seed and world events.
#include <algorithm>
#include <cmath>

#include "noise/noise.h"
#include "npc/traffic.h"

namespace npc {
namespace {

constexpr float kJamRoll = 0.2f;
constexpr float kSleepyRoll = 0.34f;

float tri(float t, float centre, float width) { return std::max(0.0f, 1.0f - std::abs(t - centre) / width); }

float day_factor(std::uint64_t seed, std::uint32_t day) {
    if (day == 0) return 1.0f;
    const float u = day_roll(seed, day);
    return u < kJamRoll ? 2.6f : u < kSleepyRoll ? 0.45f : 1.0f;
}

}  // namespace

std::string_view level_label(float level) {
    if (level >= 3.2f) return "GRIDLOCK";
    if (level >= 2.0f) return "RUSH HOUR";
    if (level >= 1.4f) return "busy roads";
    if (level < 0.5f) return "quiet roads";
    return {};
}

float day_roll(std::uint64_t seed, std::uint32_t day) {
    std::uint64_t h = (seed ^ 0x7AFull) * 0x2545F4914F6CDD1Dull;
    h = h ^ 0x9E3779B97F4A7C15ull ^ (std::uint64_t{day} * 0x9E3779B9ull);
    h += 0x3C6EF372FE94F82Aull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return static_cast<float>(h >> 40) * (1.0f / 16777216.0f);
}

std::string_view day_label(std::uint64_t seed, std::uint32_t day) {
    if (day == 0) return {};
    const float u = day_roll(seed, day);
    return u < kJamRoll ? "JAM DAY" : u < kSleepyRoll ? "SLEEPY DAY" : std::string_view{};
}

TrafficLevel traffic_level(const sky::TimeOfDay& clock, std::uint64_t seed, bool event_active) {
    const float t = clock.time;
    const bool weekend = clock.day != 0 && (clock.day % 7 == 5 || clock.day % 7 == 6);
    // Weekdays have a morning and an evening rush; weekends a bump at midday instead.
    const float rush = weekend ? 0.6f * tri(t, 0.55f, 0.12f) : std::max(tri(t, 0.72f, 0.06f), tri(t, 0.34f, 0.05f));
    const float daylight = smoothstep((t - 0.17f) / 0.08f) * smoothstep((0.96f - t) / 0.08f);
    float level = (0.35f + 0.65f * daylight) * day_factor(seed, clock.day) * (1.0f + 1.3f * rush);
    if (event_active) level += 1.2f;
    return {level, level_label(level)};
}

glm::vec2 random_in_disc(SplitMix64& generator, float radius) {
    const float angle = 6.2831855f * generator.next_unit();
    const float distance = radius * std::sqrt(generator.next_unit());
    return {distance * std::cos(angle), distance * std::sin(angle)};
}

bool out_of_view(glm::vec3 point, const std::optional<Viewer>& viewer) {
    if (!viewer) return true;
    const glm::vec3 to = point - viewer->position;
    const float d = std::max(glm::length(to), 0.1f);
    return d > 220.0f || glm::dot(to / d, viewer->forward) < 0.3f;
}

}  // namespace npc
