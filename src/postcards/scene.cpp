#include "postcards/scene.h"

#include "sky/sky.h"

namespace postcards {

float ground_at(const PhotoScene& scene, float x, float z) {
    return scene.layout ? worldgen::height_at(*scene.layout, x, z) : 0.0f;
}

bool in_cone(const PhotoScene& scene, glm::vec3 point, float near, float far, float cone) {
    const glm::vec3 to = point - scene.camera;
    const float d = glm::length(to);
    if (!(d > near && d < far)) return false;
    return glm::dot(to / d, scene.forward) > cone;
}

float sun_elevation(float time_of_day) { return sky::sun_direction(time_of_day).y; }

}  // namespace postcards
