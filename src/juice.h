#pragma once
// Feedback that crowns a happening: the big stamped words, one on screen at a time.
#include <cstddef>
#include <deque>
#include <string>

#include <glm/glm.hpp>

#include "engine/app.h"

namespace juice {

// A big word slammed onto the middle of the screen; it may be dropped when too many wait.
struct Stamp {
    std::string text;  // shown as written
    glm::vec4 color{1.0f};  // sRGB, straight alpha: the card; the letters take a dark shade of it
};

// The game's own stamp colours.
inline constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
inline constexpr glm::vec4 kSkyBlue{0.38f, 0.82f, 1.0f, 1.0f};
inline constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};
inline constexpr glm::vec4 kPurple{0.7f, 0.48f, 1.0f, 1.0f};
inline constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};
inline constexpr glm::vec4 kCoral{1.0f, 0.4f, 0.32f, 1.0f};

// Stamps waiting for the screen, oldest first: at most three, no two with the same text.
struct StampQueue {
    static constexpr std::size_t kMax = 3;
    std::deque<Stamp> pending;
};

// The root of the stamp on screen.
struct StampUi {
    float age = 0.0f;  // seconds on the real clock
    bool thumped = false;
};

// Queues a copy of `stamp` unless the queue is full or already holds its text; whether it went in.
bool take_in(StampQueue& queue, const Stamp& stamp);

// The stamp's scale `age` seconds after it appeared: it slams down from 2.8, shivers, swells
// and collapses to the 0.001 floor at 1.75 s.
float stamp_scale(float age);

// Spawns the stamp's three nodes: the full-width band (its root, returned), the tilted card
// and the text.
eng::Entity build_stamp_card(eng::Commands& commands, const Stamp& stamp);

struct JuicePlugin {
    void build(eng::App& app) const;
};

}  // namespace juice
