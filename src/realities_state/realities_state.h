#pragma once
// What the levels below the island leave for others to read: the level the camera is in
// and its hum (the audio plays it), and the parts of a level that move on their own.
#include <glm/glm.hpp>

#include <cstdint>
#include <string_view>

namespace realities {

inline constexpr std::uint8_t kNoRoom = 255;

// The level the main camera is in and the hum there.
struct Ambience {
    float volume = 0.0f;
    float speed = 0.0f;
    std::uint8_t room = kNoRoom;
};

// Bobs about `anchor` and turns at `spin` (rad/s about the world axes).
struct Floaty {
    glm::vec3 anchor{0.0f};
    float amplitude = 0.0f;
    float phase = 0.0f;
    glm::vec3 spin{0.0f};
};

// Something to find; pays `amount` when the player reaches it.
struct Prize {
    std::string_view label;
    std::uint64_t amount = 0;
};

// A fluorescent light on its last legs.
struct Flicker {
    float timer = 0.0f;  // s to the next toggle
    float on_intensity = 0.0f;
    bool on = true;
};

}  // namespace realities
