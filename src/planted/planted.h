#pragma once
// Where a felled tree stood, kept on the log so that the mending crews can plant it back. It
// stands apart so that the props, which the mending builds on, can write it.
#include <glm/glm.hpp>

namespace planted {

struct Planted {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};

}  // namespace planted
