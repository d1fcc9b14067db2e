#include "hitrun/hitrun.h"

#include <glm/geometric.hpp>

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
    // Its systems come with the hit-and-run chase; the state is there from the start.
    app.insert_resource(HitRunState{});
}

}  // namespace hitrun
