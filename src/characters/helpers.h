#pragma once
// Small helpers and constants that several of the module's files share.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstring>

#include "engine/transform.h"

namespace characters {

inline glm::quat rx(float a) { return glm::angleAxis(a, glm::vec3(1.0f, 0.0f, 0.0f)); }

// Writes a part's transform only when a bit of it differs: a part that kept still leaves its
// subtree's global transforms unwalked and unmarked.
inline void set_transform(eng::Mut<eng::Transform>& part, const eng::Transform& value) {
    if (std::memcmp(&*part, &value, sizeof(eng::Transform)) != 0) part.write() = value;
}

}  // namespace characters
