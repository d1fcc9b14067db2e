#pragma once
// Madame Dorvela's tent as the rest of the fairground reads it; the tent itself comes later and
// fills these in when it stands.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>

namespace fortune {

struct Prophecy {
    std::uint32_t index = 0;
    std::uint32_t baseline = 0;
    float time_left = 480.0f;
};

struct Fortune {
    std::optional<Prophecy> prophecy;
    std::optional<glm::vec3> teller_spot;
    std::optional<glm::vec3> tent;  // the tent's centre at floor height; none until it stands
    float wait = 0.0f;
    std::uint32_t told = 0;
    bool placed = false;
};

}  // namespace fortune
