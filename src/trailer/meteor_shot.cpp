// The meteor shot: the falling rock is watched for a frame to learn where it will land, a
// stand with a clear view of that spot and no tree in the face is found, the shot's clock is
// moved so filming starts just before the hit, two cows are put in front, and then the impact.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "common/common.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "props/props.h"
#include "trailer/recipes.h"
#include "worldgen/queries.h"

namespace trailer::recipes {

namespace meteor_work {

glm::vec3 stand_for(eng::World& world, glm::vec3 impact, glm::vec2 fall);

namespace {

constexpr std::array<float, 14> kStandAngles{20, -20, 40, -40, 60, -60, 0, 90, -90, 120, -120, 150, -150, 180};
constexpr std::array<float, 6> kStandRadii{85, 105, 70, 130, 60, 150};
constexpr int kImpactSteps = 400;
constexpr float kImpactStep = 5.0f;
// Filming starts this long before the predicted hit.
constexpr float kLeadSeconds = 1.6f;
constexpr std::int32_t kLeastWarmup = 45;
constexpr float kImpactReach = 16.0f;

struct Pass {
    float clearance;
    std::array<float, 4> heights;
    std::size_t height_count;
};
constexpr std::array<Pass, 2> kPasses{Pass{13.0f, {1.5f, 6.0f, 30.0f, 70.0f}, 4}, Pass{9.0f, {6.0f, 30.0f, 70.0f, 0.0f}, 3}};

float ground_under(const worldgen::IslandLayout* layout, float x, float z) {
    return layout ? worldgen::height_at(*layout, x, z) : 0.0f;
}

glm::vec2 flat_dir_or_x(glm::vec2 d) {
    const float len = glm::length(d);
    return len > 0.0f && std::isfinite(len) ? d / len : glm::vec2(1.0f, 0.0f);
}

std::vector<glm::vec2> tree_spots(eng::World& world) {
    std::vector<glm::vec2> trees;
    world.query<const eng::GlobalTransform&, eng::With<props::Tree>>().each([&](const eng::GlobalTransform& g) {
        const glm::vec3 at = g.translation();
        trees.emplace_back(at.x, at.z);
    });
    return trees;
}

// Where the rock meets the ground, marching along its flight in 5 m steps.
glm::vec3 predict_impact(const worldgen::IslandLayout* layout, glm::vec3 m, glm::vec3 dir) {
    if (!(m.y > ground_under(layout, m.x, m.z))) return m;
    glm::vec3 p = m;
    for (int k = 1; k <= kImpactSteps; ++k) {
        p = m + static_cast<float>(k) * kImpactStep * dir;
        if (!(p.y > ground_under(layout, p.x, p.z))) break;
    }
    return p;
}

void burst(eng::World& world, glm::vec3 at, glm::vec3 velocity, std::uint32_t count, float size, common::FxKind kind) {
    if (auto* fx = world.resource_mut<eng::Messages<common::SpawnFx>>())
        fx->write(common::SpawnFx{at, velocity, count, size, kind});
}

// Frame of the choice: the stand, the retimed clock, the cows and the player out of the way.
void choose_stand(eng::World& world, Director& d, glm::vec3 m) {
    if (d.spot == glm::vec3(0.0f)) {
        d.spot = m;
        return;
    }
    const float dist = glm::distance(m, d.spot);
    if (!(dist > 0.5f)) return;
    const glm::vec3 dir = (m - d.spot) / dist;
    const float speed = dist * 30.0f;
    const glm::vec3 impact = predict_impact(world.resource<worldgen::IslandLayout>(), m, dir);
    const glm::vec3 stand = stand_for(world, impact, glm::vec2(dir.x, dir.z));

    const float flight = glm::distance(impact, m) / std::max(speed, 1.0f);
    const std::int32_t frames = eng::round_to<std::int32_t>((flight - kLeadSeconds) * 30.0f);
    // Once filming has begun the counter runs on: going back into warm-up would start the
    // shot's video a second time.
    if (d.frame < 0) d.frame = -std::max(frames, kLeastWarmup);
    d.spot = stand;
    d.spot2 = impact;
    d.road_s = 1.0f;

    // Two cows between the camera and the hit, looking at the camera.
    const glm::vec2 c{stand.x, stand.z};
    const glm::vec2 u = flat_dir_or_x(glm::vec2(impact.x, impact.z) - c);
    const glm::vec2 n{-u.y, u.x};
    if (world.resource<props::PropAssets>() && world.resource<worldgen::IslandLayout>()) {
        for (const glm::vec2 cow : {c + 11.0f * u - 3.0f * n, c + 14.0f * u + 3.5f * n})
            spawn_shot_cow(world, d, cow.x, cow.y, flat_dir_or_x(c - cow));
    }
    teleport_player(world, c.x - 15.0f * u.x, c.y - 15.0f * u.y);
}

void film_impact(eng::World& world, Director& d, float t, const std::optional<glm::vec3>& m) {
    const glm::vec3 impact = d.spot2;
    if (d.beat == 0 && m && glm::distance(*m, impact) < kImpactReach) {
        d.beat = static_cast<std::uint32_t>(std::max(d.frame, 1));
        eng::log_info("[trailer] meteor: impact {:.2f}s into the shot", t);
        burst(world, impact + glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f), 1, 3.0f, common::FxKind::Flash);
        burst(world, impact, glm::vec3(0.0f, 10.0f, 0.0f), 70, 3.2f, common::FxKind::Fire);
        burst(world, impact, glm::vec3(0.0f), 60, 1.8f, common::FxKind::Debris);
        burst(world, impact, glm::vec3(0.0f, 5.0f, 0.0f), 60, 3.5f, common::FxKind::BlackSmoke);
        burst(world, impact, glm::vec3(0.0f), 60, 5.0f, common::FxKind::Dust);
    }
    const float since =
        d.beat >= 1 ? static_cast<float>(static_cast<std::int64_t>(d.frame) - std::int64_t{d.beat}) / 30.0f : -1.0f;
    d.time_scale = since >= 0.0f && since < 1.0f ? 0.5f : 1.0f;
    const float k = since >= 0.0f ? std::max(0.0f, 1.0f - since / 0.8f) : 0.0f;

    glm::vec2 toward{impact.x - d.spot.x, impact.z - d.spot.z};
    const float len = glm::length(toward);
    toward = len > 0.0f && std::isfinite(len) ? toward / len : glm::vec2(1.0f, 0.0f);
    // The camera creeps 4 m toward the impact.
    glm::vec3 eye = d.spot + 4.0f * ease(t / 3.6f) * glm::vec3(toward.x, 0.0f, toward.y);
    if (k > 0.0f) eye += shake(t, k);
    // First up where the rock comes from, then down onto the crater.
    const glm::vec3 look = impact + glm::vec3(0.0f, 40.0f - 26.0f * ease(t / 1.6f), 0.0f);
    aim_camera(world, eye, look, 46.0f);
}

}  // namespace

glm::vec3 stand_for(eng::World& world, glm::vec3 impact, glm::vec2 fall) {
    const worldgen::IslandLayout* layout = world.resource<worldgen::IslandLayout>();
    const glm::vec2 v = flat_dir_or_x(fall);
    std::vector<glm::vec3> candidates;
    candidates.reserve(kStandAngles.size() * kStandRadii.size());
    for (const float degrees : kStandAngles) {
        const float a = glm::radians(degrees);
        const glm::vec2 w{v.x * std::cos(a) + v.y * std::sin(a), v.y * std::cos(a) - v.x * std::sin(a)};
        for (const float r : kStandRadii) {
            const glm::vec2 c = glm::vec2(impact.x, impact.z) + r * w;
            const float y = ground_under(layout, c.x, c.y) + 3.0f;
            // Not out over open water.
            if (y > 0.5f) candidates.emplace_back(c.x, y, c.y);
        }
    }
    const std::vector<glm::vec2> trees = tree_spots(world);
    const auto room_of = [&](glm::vec3 c) {
        float room = std::numeric_limits<float>::max();
        for (const glm::vec2 tree : trees) room = std::min(room, glm::distance(glm::vec2(c.x, c.z), tree));
        return room;
    };
    for (const Pass& pass : kPasses) {
        for (const glm::vec3 c : candidates) {
            if (!(room_of(c) > pass.clearance)) continue;
            bool seen = true;
            for (std::size_t i = 0; seen && i < pass.height_count; ++i)
                seen = line_of_sight_clear(world, c, impact + glm::vec3(0.0f, pass.heights[i], 0.0f), 1.0f);
            if (seen) return c;
        }
    }
    glm::vec3 best{impact.x + 85.0f, impact.y + 3.0f, impact.z};
    float best_room = 0.0f;
    for (const glm::vec3 c : candidates) {
        const float room = room_of(c);
        if (room > best_room) {
            best = c;
            best_room = room;
        }
    }
    eng::log_info("[trailer] meteor: no open spot; the one with most room ({} m to a tree)", best_room);
    return best;
}

void meteor(eng::World& world, Director& d, float t) {
    const std::optional<glm::vec3> m = find_meteor(world);
    if (d.road_s == 0.0f && m) choose_stand(world, d, *m);
    // Until a stand is chosen the set-up's view stays.
    if (d.road_s != 1.0f) return;
    film_impact(world, d, t, m);
}

}  // namespace meteor_work

glm::vec3 meteor_stand(eng::World& world, glm::vec3 impact, glm::vec2 fall) {
    return meteor_work::stand_for(world, impact, fall);
}
void meteor_shot(eng::World& world, Director& d, float t) { meteor_work::meteor(world, d, t); }

}  // namespace trailer::recipes
