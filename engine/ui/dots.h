#pragma once
// Many small boxes of one look over a node: a route's dots.
#include <glm/glm.hpp>

#include <vector>

namespace eng::ui {

// Each point is a box's top-left from the node's top-left, in px lengths. A hundred dots that
// move cost one node: write the points in place (their storage is kept) and only this node's
// shapes are built again, one box shape a dot, in the points' order.
struct DotMesh {
    std::vector<glm::vec2> points;
    glm::vec2 size{5.0f};  // px lengths
    float radius = 0.0f;   // px length, at most half the smaller side
    glm::vec4 color{1.0f};
};

}  // namespace eng::ui
