#pragma once
// Where a wanted driver can shake off the police: the paint shop the HUD's arrows, the satnav
// and the guide point at. Kept apart from the paint shops so that those readers need nothing else.
#include <glm/vec3.hpp>

#include <optional>

namespace spray {

// The nearest standing station's front while the player is wanted and driving; empty otherwise.
struct Escape {
    std::optional<glm::vec3> front;
};

}  // namespace spray
