#pragma once
// The happenings' shared state and marks: the director's resource, the mark on everything a
// happening spawns or enlists, and the marks of the carnival and the King's Day market. They
// stand apart so that the walkers and the traffic, which the happenings build on, can leave
// a happening's people and cars to it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"

namespace happenings {

// The happening kinds, the values of `current`, `forced` and `first_visit`.
inline constexpr std::uint8_t kWeddingConvoy = 0;
inline constexpr std::uint8_t kMarathon = 1;
inline constexpr std::uint8_t kStreetParty = 2;
inline constexpr std::uint8_t kTractorParade = 3;
inline constexpr std::uint8_t kCarnival = 4;
inline constexpr std::uint8_t kKingsDay = 5;
inline constexpr std::uint8_t kNone = 255;

// The director's state for the whole run of the program; never saved.
struct Happenings {
    std::uint64_t picks = 0;       // picks made; seeds each pick
    std::uint8_t current = kNone;  // the happening running
    float time_left = 0.0f;        // s until it ends
    float wait = 210.0f;           // s until the next pick
    std::uint8_t visited = 0;      // bit 0 a Caribbean village entered, bit 1 a Dutch one
    std::uint8_t forced = kNone;   // a kind other code asks for, taken at the next run
    std::uint8_t first_visit = kNone;
    bool wished = false;   // the running wedding convoy got its horn
    bool partied = false;  // the player was paid at the running street party
};

// While it stands, no first visit, countdown or drawn pick: only a `forced` kind comes. The
// game never puts it up; a world that must stay quiet (a test counting money and notices) does.
struct HeldBack {};

// On every entity a happening spawns or enlists; the end step lets go of or removes them.
struct Part {};

// On the cars of a wedding convoy and the lead tractor.
struct Convoy {
    float horn_timer = 0.0f;  // s until the next horn
    bool lead = false;        // only the lead honks, shouts and answers
    bool crashed = false;     // the player crashed into it; once
};

// On a marathon runner.
struct Runner {
    std::uint64_t road = 0;  // index into the layout's roads
    float along = 0.0f;      // m, where it aims along the road
    float dir = 1.0f;        // +1 in the road's point order, -1 against it
    float speed = 0.0f;      // m/s, its own
    float lateral = 0.0f;    // m right of the centre line, seen along the road
};

// On a street party's dancer.
struct Dancer {
    float phase = 0.0f;  // its own, 0.7 apart
};

// The street party's stage, its four circling lights and its mirror ball.
struct Stage {};
struct DiscoLight {
    std::uint8_t index = 0;
};
struct MirrorBall {};

}  // namespace happenings

namespace carnaval {

// On each float of the parade while it drives in it.
struct Float {
    float offset = 0.0f;      // m behind the parade head: 0, 19 or 38
    float stuck_time = 0.0f;  // s it has lagged standing still
    bool flag = false;        // always false: nothing reads it
};

// On each dancing reveller.
struct Reveller {
    float behind = 0.0f;   // m behind the head
    float lateral = 0.0f;  // m to the right of the route
    float phase = 0.0f;    // rad, the dancer's own
    float shout_timer = 0.0f;
    bool flag = false;  // always false: nothing reads it
};

}  // namespace carnaval

namespace koningsdag {

// The free market's state for the run of the program.
struct Market {
    std::string town;                          // of the last market
    std::vector<eng::Handle<eng::Mesh>> goods;  // the goods meshes, once built
    std::optional<glm::vec3> request;          // asked for by the director
};

struct Blanket {
    eng::Entity seller;
    std::uint32_t sold = 0;
};

struct Seller {
    float shout_timer = 0.0f;
};

struct Shopper {
    float shout_timer = 0.0f;
};

}  // namespace koningsdag
