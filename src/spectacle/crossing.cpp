// Cow crossing: ten cows in a line beside the road nearest the player walk across it one after
// another, then go back to grazing; in the north they come dressed as moose.
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "spectacle/helpers.h"
#include "spectacle/spectacle.h"
#include "worldgen/queries.h"

namespace spectacle {
namespace {

constexpr float kRoadReach = 250.0f;
constexpr float kAhead = 45.0f;
constexpr float kEndMargin = 5.0f;
constexpr int kHerd = 10;
constexpr float kStagger = 0.35f;  // s between one cow's start and the next's
constexpr float kWalkSecs = 17.0f;
constexpr float kWalkSpeed = 1.2f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

}  // namespace

bool spawn_cow_crossing(eng::Commands& commands, const props::PropAssets& cow, const worldgen::IslandLayout& layout,
                        glm::vec3 point) {
    const worldgen::Road* road = nullptr;
    float best = kRoadReach, along = 0.0f;
    for (const worldgen::Road& r : layout.roads) {
        const worldgen::RoadDistance near = worldgen::road_nearest(r, point.x, point.z);
        if (!(near.d < best)) continue;
        best = near.d;
        along = near.s;
        road = &r;
    }
    if (!road) return false;
    const float s = std::min(along + kAhead, worldgen::total_length(*road) - kEndMargin);
    const worldgen::RoadPoint at = worldgen::road_point_at(*road, s);
    const glm::vec3 p = at.point, d = at.direction;
    glm::vec2 n(1.0f, 0.0f);
    const float across = std::sqrt(d.x * d.x + d.z * d.z);
    if (across > 0.0f && std::isfinite(across)) n = glm::vec2(-d.z, d.x) / across;
    if (!std::isfinite(n.x) || !std::isfinite(n.y)) n = glm::vec2(1.0f, 0.0f);
    const glm::vec3 dir(n.x, 0.0f, n.y);
    const float yaw = std::atan2(-n.x, -n.y);
    for (int i = 0; i < kHerd; ++i) {
        const float a = (static_cast<float>(i) - 4.5f) * 2.2f;
        const float w = i % 2 == 0 ? 9.0f : 11.5f;
        const float x = p.x + d.x * a - n.x * w;
        const float z = p.z + d.z * a - n.y * w;
        const float y = worldgen::height_at(layout, x, z) + 0.2f;
        const eng::Entity e = props::spawn_cow(commands, cow, {x, y, z}, yaw).id();
        commands.entity(e).remove<props::Cow>().insert(Crossing{dir, -kStagger * static_cast<float>(i)});
        if (props::moose_country(x)) worldgen::spawn_moose(commands, cow, e);
    }
    return true;
}

void crossing_walk(eng::Res<eng::Time> time,
                   eng::Query<eng::Entity, Crossing&, const eng::Transform&, eng::LinearVelocity*, eng::AngularVelocity*>
                       herd,
                   eng::Commands commands) {
    const float dt = time->delta_secs();
    herd.each([&](eng::Entity e, Crossing& c, const eng::Transform& at, eng::LinearVelocity* linear,
                  eng::AngularVelocity* angular) {
        c.timer += dt;
        if (c.timer < 0.0f) return;
        const bool upright = (at.rotation * glm::vec3(0.0f, 1.0f, 0.0f)).y >= 0.5f;
        if (c.timer <= kWalkSecs && upright) {
            if (linear) {
                linear->value.x = kWalkSpeed * c.dir.x;
                linear->value.z = kWalkSpeed * c.dir.z;
            }
            const glm::vec3 forward = at.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
            // A remainder wraps any error into [-pi, pi] in one step.
            const float error = std::remainder(heading_of(c.dir) - heading_of(forward), kTwoPi);
            if (angular) angular->value.y = 2.0f * error;
            return;
        }
        props::Cow grazing;
        grazing.wander = 3.0f;
        grazing.heading = heading_of(c.dir);
        grazing.moo = 4.0f;
        commands.entity(e).remove<Crossing>().insert(grazing);
    });
}

}  // namespace spectacle
