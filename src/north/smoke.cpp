// The north's chimneys smoke near the player, two puffs every 0.07 s whatever their number;
// and the firsts: reaching the north, and a second's drive by the ski slope.
#include <cmath>

#include "north/north.h"
#include "north/systems.h"

namespace north {
namespace {

constexpr float kPuffEvery = 0.07f;
constexpr float kSmokeReach = 180.0f;
constexpr float kNorthBegins = 3072.0f;
constexpr float kReachedX = 3472.0f;

// The n-th chimney within reach, in list order.
glm::vec3 nth_near(const std::vector<glm::vec3>& points, glm::vec3 from, std::size_t n) {
    for (const glm::vec3& p : points)
        if (glm::distance(p, from) < kSmokeReach && n-- == 0) return p;
    return from;
}

}  // namespace

std::pair<std::size_t, std::size_t> smoke_pair(std::uint32_t& index, std::size_t count) {
    const std::size_t i = (static_cast<std::size_t>(index) + 1) % count;
    const std::size_t j = i + 1 == count ? 0 : i + 1;
    index = static_cast<std::uint32_t>(j);
    return {i, j};
}

float segment_distance_2d(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + t * ab));
}

bool near_ski_slope(const SkiSlope& slope, glm::vec2 at) {
    const glm::vec3 down = slope.bottom - slope.middle;
    const float len = glm::length(down);
    const glm::vec3 D = len > 0.0f && std::isfinite(1.0f / len) ? down / len : glm::vec3{0.0f};
    const glm::vec2 end{slope.bottom.x + 40.0f * D.x, slope.bottom.z + 40.0f * D.z};
    return segment_distance_2d(at, {slope.middle.x, slope.middle.z}, end) < 30.0f;
}

bool slope_time(float& timer, bool driving_near, float dt) {
    if (!driving_near) {
        timer = 0.0f;
        return false;
    }
    timer += dt;
    return timer > 1.0f;
}

void chimney_smoke(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                   eng::Query<const eng::GlobalTransform&> transforms, std::optional<eng::Res<voxel::Chimneys>> chimneys,
                   std::optional<eng::Res<snow::Snowfall>> snowfall, eng::MessageWriter<common::SpawnFx> puffs,
                   eng::Local<SmokeClock> smoke) {
    if (!chimneys || (*chimneys)->points.empty()) return;
    const std::optional<glm::vec3> at = player_position(*player, transforms);
    if (!at || at->x < kNorthBegins) return;
    smoke->timer -= clock->delta_secs();
    if (smoke->timer > 0.0f) return;
    smoke->timer = kPuffEvery;
    const std::vector<glm::vec3>& points = (*chimneys)->points;
    std::size_t near = 0;
    for (const glm::vec3& p : points) near += glm::distance(p, *at) < kSmokeReach;
    if (near == 0) return;
    const float l = 2.0f * (snowfall ? (*snowfall)->intensity : 0.0f) + 0.6f;
    const glm::vec3 drift{0.35f * l, 0.4f, 0.9f * l};
    const auto [i, j] = smoke_pair(smoke->index, near);
    puffs.write(common::SpawnFx{nth_near(points, *at, i), drift, 1, 0.55f, common::FxKind::Smoke});
    puffs.write(common::SpawnFx{nth_near(points, *at, j), drift, 1, 0.55f, common::FxKind::Smoke});
}

void note_north_firsts(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> transforms,
                       eng::Query<const vehicles::Vehicle&> vehicles, eng::ResMut<economy::Stats> stats,
                       eng::Local<float> slope_timer) {
    const std::optional<glm::vec3> at = player_position(*player, transforms);
    if (!at) return;
    // Read first: the save and the HUD watch the stats for changes.
    if (at->x > kReachedX && !(stats.read().north & kFirstReached)) stats->north |= kFirstReached;
    const bool driving = player->vehicle && vehicles.contains(*player->vehicle);
    const std::optional<SkiSlope> slope = SKI_SLOPE.copy();
    if (!slope) {
        *slope_timer = 0.0f;
        return;
    }
    const bool near = near_ski_slope(*slope, {at->x, at->z});
    if (slope_time(*slope_timer, driving && near, clock->delta_secs()) && !(stats.read().north & kFirstSlope))
        stats->north |= kFirstSlope;
}

}  // namespace north
