// The wide views: dawn round the lighthouse, fireworks over the big wheel, the northern lights,
// the sunset pull-back, and the carnival float followed down its street.
#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "engine/transform.h"
#include "fireworks/fireworks.h"
#include "happenings_state/happenings_state.h"
#include "snow/snow.h"
#include "trailer/recipes.h"

namespace trailer::recipes {

namespace {

glm::vec3 vista_flat(glm::vec2 d) { return {d.x, 0.0f, d.y}; }

}  // namespace

void dawn_shot(eng::World& world, Director& director, float t) {
    const std::optional<landmarks::LandmarkSite> lighthouse = find_landmark(world, 0);
    const glm::vec3 c = (lighthouse ? lighthouse->position : glm::vec3(0.0f)) + glm::vec3(0.0f, 12.0f, 0.0f);
    const float a = ease(t / 4.0f);
    const float angle = 0.5f * a - 0.28f;
    const float dist = 180.0f - 50.0f * a;
    // The set-up keeps the way out to sea in `spot`.
    const float dx = director.spot.x;
    const float dz = director.spot.z;
    const glm::vec3 eye{c.x + dist * (dx * std::cos(angle) - dz * std::sin(angle)), 40.0f - 14.0f * a,
                        c.z + dist * (dx * std::sin(angle) + dz * std::cos(angle))};
    aim_camera(world, eye, c, 34.0f);
}

void fireworks_shot(eng::World& world, Director& director, float t) {
    if (auto* show = world.resource_mut<fireworks::Show>()) {
        // A show that never runs dry and fires at once.
        show->rockets_left = std::max(show->rockets_left, 30u);
        show->next_rocket = std::fmin(show->next_rocket, 0.32f);
    }
    const glm::vec3 s = director.spot;
    const glm::vec3 s2 = director.spot2;
    const glm::vec3 away = s - s2;
    const float len = glm::length(away);
    const glm::vec3 v = len > 0.0f && std::isfinite(len) ? away / len : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec2 p = flat_perp({v.x, v.z});
    const glm::vec3 eye = s2 + 6.0f * ease(t / 4.2f) * vista_flat(p);
    aim_camera(world, eye, s + glm::vec3(0.0f, 24.0f, 0.0f), 50.0f);
}

void aurora_shot(eng::World& world, Director& director, float t) {
    // A dusting, so the lights have snow to shine on.
    if (auto* snow = world.resource_mut<snow::Snowfall>()) snow->intensity = 0.12f;
    const glm::vec3 s = director.spot;
    const glm::vec3 s2 = director.spot2;
    glm::vec2 d{s.x - s2.x, s.z - s2.z};
    const float len = std::hypot(d.x, d.y);
    d = len > 0.0f && std::isfinite(len) ? d / len : glm::vec2(0.0f, -1.0f);
    const float angle = 0.12f - 0.24f * ease(t / 4.5f);
    const glm::vec3 r = glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)) * vista_flat(d);
    aim_camera(world, s2, s2 + 100.0f * r + glm::vec3(0.0f, 16.0f, 0.0f), 58.0f);
}

void sunset_shot(eng::World& world, Director& director, float t) {
    const float a = ease(t / 6.5f);
    const float dist = 200.0f - 70.0f * a;
    const glm::vec3 s = director.spot;
    const glm::vec3 h = director.heading;
    const glm::vec3 eye = s - dist * h + glm::vec3(0.0f, 70.0f - 12.0f * a, 0.0f);
    aim_camera(world, eye, s + 500.0f * h + glm::vec3(0.0f, 25.0f, 0.0f), 44.0f);
}

void karnaval_shot(eng::World& world, Director& director, float t) {
    // The head of the parade: the float with the least offset, the first met of equals.
    std::optional<eng::Entity> lead;
    float least = 0.0f;
    world.query<eng::Entity, const carnaval::Float&>().each([&](eng::Entity e, const carnaval::Float& f) {
        if (!lead || std::strong_order(f.offset, least) < 0) {
            lead = e;
            least = f.offset;
        }
    });
    const std::optional<Pose> pose = lead ? ground_pose(world, *lead) : std::nullopt;
    if (!pose) {
        const glm::vec3 s = director.spot;
        aim_camera(world, s + glm::vec3(0.0f, 3.0f, 0.0f), s + glm::vec3(10.0f, 2.0f, 0.0f), 50.0f);
        return;
    }
    const glm::vec3 f = vista_flat(pose->forward);
    const glm::vec3 p = vista_flat(flat_perp(pose->forward));
    const float a = ease(t / 4.0f);
    const glm::vec3 eye = pose->position + 3.0f * p + (10.5f - 2.0f * a) * f + glm::vec3(0.0f, 2.3f, 0.0f);
    const glm::vec3 look = pose->position - p + glm::vec3(0.0f, 2.2f, 0.0f);
    aim_camera_smoothed(world, director, eye, look, 42.0f, 0.15f);
}

}  // namespace trailer::recipes
