#pragma once
// Feedback that crowns a happening: the big stamped words, one on screen at a time; hit-stop
// and slow motion on the game clock; the vignette and the speed lines; the landing thump and
// chaos mode.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "feedback/feedback.h"

namespace juice {

using feedback::Stamp;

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

// The full-screen shade that darkens the corners.
struct Vignette {};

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
    // Taken off a coin that lands and put on one that flies again, so kept apart from its node.
    static constexpr eng::Storage storage = eng::Storage::Sparse;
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

// Hit-stop and slow motion. Its system alone sets the game clock's speed.
struct TimeFx {
    float hitstop = 0.0f;  // seconds of near standstill left
    float speed = 1.0f;    // the eased clock speed slow motion steers
    float slowmo = 1.6f;   // seconds of slow motion left for the current jump
};

// A speed in km/h for the speed lines to show instead of the vehicle's.
struct JuiceDebug {
    std::optional<float> speed_kmh;
};

// The root of the speed-line overlay.
struct SpeedLines {};

// One streak of the speed-line overlay.
struct SpeedLine {
    float angle = 0.0f;     // radians from the screen's middle, x right and y down
    float progress = 0.0f;  // along its run: 0 at the inner start, done above 1
    float length = 60.0f;   // pixels, before the intensity stretches it
};

// The game's unit hash: repeatable randomness in [0, 1) without stored state.
float unit_hash(std::uint32_t n);

// The hit-stop a crash at `kmh` asks for: none up to 90 km/h.
float crash_hitstop(float kmh);

// How strong the speed lines want to be at `kmh`: a smooth step from 95 to 200 km/h.
float speed_line_target(float kmh);

// Where the streak reborn as the `counter`-th comes back: near the middle, a new way out.
SpeedLine reborn_line(std::uint32_t counter);

// The happening stamps' combo tiers: 0 below 7, then 7, 11 and 16.
int combo_tier(std::uint32_t chain);

// The air-time record's and the top-speed record's stamp texts.
std::string air_record_text(float secs);
std::string top_speed_text(float kmh);

// The dust, shake and thump of a landing after `air_secs` in the air.
struct LandingFx {
    std::uint32_t dust = 0;
    float size = 1.0f;
    float shake = 0.0f;
    float volume = 0.0f;
};
LandingFx landing_fx(float air_secs);

struct JuicePlugin {
    void build(eng::App& app) const;
};

}  // namespace juice
