#pragma once
// THE MOO-NAGER: a cow mentor who now and then slides a tip card in from the bottom left,
// announced by a moo. The tips come in an order that looks random but follows the cards
// shown and the play time; each shows once a run, some only when they fit (in a car, on foot,
// by a stunt ring), and two jump the queue while their thing is still undiscovered.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/app.h"

namespace moonager {

struct MooCard {
    float age = 0.0f;  // s on screen
};
// The card's cow face.
struct CowFace {};

inline constexpr std::size_t kTipCount = 36;
extern const std::array<std::string_view, kTipCount> kTips;
inline constexpr std::string_view kRadarTip =
    "There are 50 gnomes hiding on this island. When one's near, a little radar pops up top left. Moo.";
inline constexpr std::string_view kRingTip = "See that pink ring over the ramp? Hit the ramp fast and fly through it.";
inline constexpr int kRadarBit = 62;
inline constexpr int kRingBit = 63;

inline constexpr float kFirstWait = 70.0f;   // s into play
inline constexpr float kNextWait = 240.0f;   // s after a card
inline constexpr float kBusyWait = 8.0f;     // s while the player is busy
inline constexpr float kDoneWait = 600.0f;   // s once every tip was shown
inline constexpr float kCardSecs = 7.5f;

// What lasts of the mentor for the run (not saved); a resource, so a test can bring a card on.
struct Mentor {
    std::uint64_t shown = 0;  // bits 0..35 the list, 62 the radar tip, 63 the ring tip
    float countdown = kFirstWait;
    std::uint32_t cards = 0;
};

// What the tips look at.
struct Situation {
    bool in_vehicle = false;
    float speed = 0.0f;  // m/s, the vehicle's signed forward speed
    std::uint32_t combo = 0;
    bool gnome_found = false;
    bool stunt_landed = false;
    bool ring_near = false;  // an undone ring within 140 m
    float playtime = 0.0f;   // s
};

// The list's starting point for this card: the cards shown and the whole seconds played, mixed.
std::uint32_t tip_hash(std::uint32_t cards, float playtime);

// The k-th list index tried from hash h: (h + k) mod 36, without wrapping at 32 bits.
std::size_t tip_index(std::uint32_t h, std::uint32_t k);

// One frame's countdown and choice, `dt` already capped; the tip of the card to show now, if
// one is due (the moo and the card are the caller's).
std::optional<std::string_view> next_tip(Mentor& mentor, float dt, const Situation& now);

// The card's offset in px downwards from its resting place: it rises in with a little
// overshoot, sways, and drops out after 7 s.
float card_offset(float age);

struct MoonagerPlugin {
    void build(eng::App& app) const;
};

}  // namespace moonager
