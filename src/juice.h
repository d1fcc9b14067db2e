#pragma once
// Feedback that crowns a happening: the big stamped words, one on screen at a time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include <glm/glm.hpp>

#include "common.h"
#include "engine/app.h"

namespace juice {

// A big word slammed onto the middle of the screen; it may be dropped when too many wait.
struct Stamp {
    std::string text;  // shown as written
    glm::vec4 color{1.0f};  // sRGB, straight alpha: the card; the letters take a dark shade of it
};

// The stamp colours are the game's palette.
using common::palette::kCoral;
using common::palette::kGold;
using common::palette::kMint;
using common::palette::kPink;
using common::palette::kPurple;
using common::palette::kSkyBlue;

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

// Dollars paid but still flying towards the money counter.
using common::CoinsInFlight;

// A coin flying from where money was earned into the money counter; screen points are
// logical pixels from the top left.
struct Coin {
    glm::vec2 start{0.0f};    // the centre it starts from
    glm::vec2 control{0.0f};  // bends the path
    std::int64_t value = 0;   // dollars
    float t = 0.0f;           // 0 at the start, 1 on arrival
    float delay = 0.0f;       // seconds before it moves
    float duration = 0.0f;    // seconds of flight
};

// How a gain is shared out between its coins: 1 below $16, up to 10 from $400; the
// first coin also carries what does not divide.
struct CoinSplit {
    std::int64_t count = 0;
    std::int64_t each = 0;
    std::int64_t first = 0;
};
CoinSplit split_coins(std::int64_t gain);

// The k-th (1 … 5) random number of the coin made under `serial`, in [0, 1).
float coin_random(std::uint32_t serial, std::uint32_t k);

// The chime's pitch for the n-th arrival of a streak: it climbs, then holds from the 24th.
float coin_pitch(std::uint32_t streak);

struct JuicePlugin {
    void build(eng::App& app) const;
};

}  // namespace juice
