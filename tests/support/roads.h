#pragma once
// Roads of our own for the traffic tests: straight lines, bends and loops through given points.
#include <glm/glm.hpp>

#include <cstddef>
#include <utility>
#include <vector>

#include "worldgen/worldgen.h"

namespace test {

// A road through `points`, its lengths measured along them.
inline worldgen::Road road(std::vector<glm::vec3> points, float half_width = 4.0f, bool pavement = false) {
    worldgen::Road r;
    float along = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) along += glm::distance(points[i - 1], points[i]);
        r.lengths.push_back(along);
    }
    r.points = std::move(points);
    r.half_width = half_width;
    r.has_pavement = pavement ? 1 : 0;
    return r;
}

}  // namespace test
