// The clouds' drift.
#include "sky/clouds.h"

namespace sky {
namespace {

// One period per call, not a modulo: after a teleport the clouds catch up over a few frames.
float wrap(float x, float centre) {
    if (x - centre > cloud_reach) return x - 2.0f * cloud_reach;
    if (x - centre < -cloud_reach) return x + 2.0f * cloud_reach;
    return x;
}

}  // namespace

glm::vec3 drift_cloud(glm::vec3 at, glm::vec3 velocity, float dt, glm::vec2 camera) {
    at += velocity * dt;
    return {wrap(at.x, camera.x), at.y, wrap(at.z, camera.y)};
}

}  // namespace sky
