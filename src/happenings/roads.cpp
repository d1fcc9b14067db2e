#include "happenings/roads.h"

#include <algorithm>
#include <cmath>

#include "worldgen/queries.h"

namespace happenings {
namespace {

constexpr float kFar = 5.0f;            // the lead's nearest start to the road's start
constexpr float kSideOffset = 2.3f;     // m right of the centre line
constexpr float kAboveRoad = 1.3f;
constexpr float kHonkReach = 40.0f;
constexpr float kCrashImpact = 6.0f;
constexpr float kCrashReach = 8.0f;     // m beyond the limo's half length
constexpr float kPackBehind = 60.0f;
constexpr float kResync = 12.0f;
constexpr float kAimAhead = 3.0f;
constexpr float kRunnerAccel = 20.0f;  // m/s²
constexpr double kShoutEvery = 9.0;

glm::vec2 flat_unit(glm::vec3 d) {
    const glm::vec2 f{d.x, d.z};
    const float len = glm::length(f);
    return len > 0.0f && std::isfinite(len) ? f / len : glm::vec2{0.0f};
}

}  // namespace

Column column_starts(float s, float length, float ahead, float gap, std::size_t count) {
    const float tail = gap * static_cast<float>(count > 0 ? count - 1 : 0);
    Column c;
    float lead = 0.0f;
    if (length > s + ahead) {
        c.direction = -1.0f;
        lead = std::min(s + ahead, length - kRoadEnd - tail);
    } else {
        c.direction = 1.0f;
        lead = std::max({s - ahead, kFar, kRoadEnd + tail});
    }
    for (std::size_t i = 0; i < count; ++i) c.along.push_back(lead - gap * static_cast<float>(i) * c.direction);
    return c;
}

Column wedding_column(float s, float length) { return column_starts(s, length, 170.0f, 14.0f, 3); }
Column tractor_column(float s, float length) { return column_starts(s, length, 120.0f, 9.0f, 6); }

RoadPose road_pose(const worldgen::Road& road, float along, float direction) {
    const float length = worldgen::total_length(road);
    const float s = std::clamp(along, kRoadEnd, std::max(kRoadEnd, length - kRoadEnd));
    const worldgen::RoadPoint at = worldgen::road_point_at(road, s);
    const glm::vec2 f = flat_unit(at.direction * direction);
    const glm::vec3 position = at.point + kSideOffset * glm::vec3(-f.y, 0.0f, f.x) + glm::vec3(0.0f, kAboveRoad, 0.0f);
    return RoadPose{position, std::atan2(-f.x, -f.y), s};
}

bool horn_due(Convoy& c, float dt, bool wedding, bool wrecked) {
    c.horn_timer -= dt;
    if (!(c.horn_timer <= 0.0f) || !c.lead || wrecked) return false;
    c.horn_timer = wedding ? 2.2f : 4.0f;
    return true;
}

bool honk_answers(bool wished, glm::vec3 lead, std::span<const glm::vec3> honks) {
    if (wished) return false;
    return std::any_of(honks.begin(), honks.end(), [&](glm::vec3 h) { return glm::distance(h, lead) < kHonkReach; });
}

bool crash_counts(const Convoy& c, float impact, std::optional<glm::vec3> player, glm::vec3 lead, float half_length) {
    return !c.crashed && impact > kCrashImpact && player && glm::distance(*player, lead) < half_length + kCrashReach;
}

float marathon_direction(float s, float length) { return length / 2.0f > s ? 1.0f : -1.0f; }

std::vector<float> marathon_starts(float s, float length, float direction) {
    const float lo = kRoadEnd, hi = std::max(kRoadEnd, length - kRoadEnd);
    const float span = kRunnerGap * static_cast<float>(kRunners - 1);
    // The last runner's place, moved back onto the road so the pack keeps its spacing.
    float last = s - (kPackBehind + span) * direction;
    last = std::clamp(last, direction > 0.0f ? lo : lo + span, direction > 0.0f ? hi - span : hi);
    std::vector<float> starts;
    starts.reserve(kRunners);
    for (std::size_t i = 0; i < kRunners; ++i) {
        const float back = kRunnerGap * static_cast<float>(kRunners - 1 - i);
        starts.push_back(std::clamp(last + back * direction, lo, hi));
    }
    return starts;
}

Stride runner_stride(const worldgen::Road& road, Runner r, glm::vec2 at, glm::vec2 velocity, float dt) {
    const float length = worldgen::total_length(road);
    const worldgen::RoadDistance near = worldgen::road_nearest(road, at.x, at.y);
    if (std::abs(near.s - r.along) > kResync) r.along = near.s;
    r.along += r.dir * r.speed * dt;
    if (r.along < kRoadEnd || r.along >= length - kRoadEnd) {
        r.dir = -r.dir;
        r.along = std::clamp(r.along, kRoadEnd, std::max(kRoadEnd, length - kRoadEnd));
    }
    const worldgen::RoadPoint aim = worldgen::road_point_at(road, r.along + kAimAhead * r.dir);
    const glm::vec2 d = flat_unit(aim.direction);
    const glm::vec2 target = glm::vec2(aim.point.x, aim.point.z) + r.lateral * glm::vec2(-d.y, d.x);
    const glm::vec2 w = target - at;
    const float wl = glm::length(w);
    const glm::vec2 v = wl > 0.0f ? r.speed * std::clamp(wl * 0.5f, 0.3f, 1.3f) * (w / wl) : glm::vec2{0.0f};
    glm::vec2 dv = v - velocity;
    const float limit = kRunnerAccel * dt;
    const float dl = glm::length(dv);
    if (dl > limit) dv *= limit / dl;
    Stride out{r, dv, std::nullopt};
    if (glm::dot(v, v) > 0.1f) out.facing = std::atan2(-v.x, -v.y);
    return out;
}

std::optional<std::size_t> runner_shout(double elapsed, std::uint64_t id, float dt) {
    if (!std::isfinite(elapsed)) return std::nullopt;
    double p = std::fmod(elapsed + static_cast<double>(id % 50), kShoutEvery);
    if (p < 0.0) p += kShoutEvery;
    if (!(p < static_cast<double>(dt))) return std::nullopt;
    const double whole = std::floor(elapsed);
    const std::uint64_t t = whole > 0.0 ? static_cast<std::uint64_t>(whole) : 0;
    return static_cast<std::size_t>((id + t) % 6);
}

}  // namespace happenings
