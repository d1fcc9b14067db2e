#include "hitrun/hitrun.h"

#include <glm/geometric.hpp>

#include "hitrun/systems.h"

namespace hitrun {
namespace {

constexpr float kNoHeading = 1e-6f;

}  // namespace

float flat_z_axis_dot(glm::vec3 v, const eng::GlobalTransform& transform) {
    const glm::vec3 a{transform.m * glm::vec4{0.0f, 0.0f, 1.0f, 0.0f}};
    const float length = glm::length(a);
    if (!(length > 0.0f) || !std::isfinite(length)) return 0.0f;
    const glm::vec3 b = a / length;
    // A rotation that stands the axis up leaves rounding dust, not a heading.
    const float flat = std::hypot(b.x, b.z);
    if (!(flat > kNoHeading) || !std::isfinite(flat)) return 0.0f;
    return (b.x / flat) * v.x + (b.z / flat) * v.z;
}

void HitRunPlugin::build(eng::App& app) const {
    app.insert_resource(HitRunState{});
    app.add_message<feed::Post>().add_message<npc::Say>().add_message<economy::Earn>();
    // Chained so that a culprit caught or arrested in a frame is seen so by the dots.
    app.add_systems(eng::Update, eng::systems<start_hit_and_run, stop_getaway_car, police_catch_runner, distract_driver,
                                              build_runner_dot, move_runner_dot>()
                                     .chain()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace hitrun
