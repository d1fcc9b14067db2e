#pragma once
// Reading a captured picture in tests: pixels as linear 0..1 colours, and how much of a spot
// changed between two pictures.
#include <glm/glm.hpp>

#include <algorithm>
#include <cstddef>

#include "engine/render.h"

namespace test {

struct Picture {
    const eng::Screenshot& shot;
    glm::vec3 at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
        return glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f;
    }
    bool inside(glm::vec2 p) const { return p.x >= 0 && p.y >= 0 && p.x < float(shot.width) && p.y < float(shot.height); }
};

// Pixels within `radius` of `centre` that differ clearly between two pictures of one size.
inline std::size_t changed_near(const Picture& a, const Picture& b, glm::vec2 centre, int radius) {
    const int w = int(a.shot.width), h = int(a.shot.height);
    std::size_t changed = 0;
    for (int y = std::max(0, int(centre.y) - radius); y <= std::min(h - 1, int(centre.y) + radius); ++y)
        for (int x = std::max(0, int(centre.x) - radius); x <= std::min(w - 1, int(centre.x) + radius); ++x) {
            const glm::vec3 d = glm::abs(a.at(x, y) - b.at(x, y));
            changed += d.r + d.g + d.b > 0.25f;
        }
    return changed;
}

}  // namespace test
