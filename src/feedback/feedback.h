#pragma once
// The big stamped word, a message any module may send; the juice module shows it. It stands
// apart so that modules the juice module builds on can send one too.
#include <string>

#include <glm/glm.hpp>

namespace feedback {

// A big word slammed onto the middle of the screen; it may be dropped when too many wait.
struct Stamp {
    std::string text;  // shown as written
    glm::vec4 color{1.0f};  // sRGB, straight alpha: the card; the letters take a dark shade of it
};

}  // namespace feedback
