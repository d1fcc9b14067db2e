#include "bounty/bounty.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <iterator>

#include "engine/numeric.h"
#include "noise/noise.h"

namespace bounty {
namespace {

constexpr std::array<std::string_view, kTitles> kTitleTexts = {
    "The Guy Who Honked",
    "Someone Who Replies All",
    "A Person Who Reclines On Planes",
    "Someone Who Says \"Actually\"",
    "The One Who Parked Across Two Spaces",
    "A Known Microwave Fish Reheater",
    "Someone Who Spoils Movies",
    "Whoever Leaves 1 Second On The Microwave",
    "The Shopping Cart Abandoner",
    "Someone Who Claps When The Plane Lands",
    "A Suspected Socks-With-Sandals Wearer",
    "The Person Who Took The Last Donut",
};

constexpr std::array<std::string_view, 6> kCaught = {
    "OW! FAIR ENOUGH.", "I'LL NEVER DO IT AGAIN!", "IT WAS WORTH IT.",
    "I REGRET NOTHING.", "OK OK I'M SORRY!",        "HOW DID YOU FIND ME?!",
};

constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;

// Draw k of the stream seeded with `seed`: the mix of seed + k × gamma.
std::uint64_t draw(std::uint64_t seed, std::uint64_t k) {
    SplitMix64 rng{seed + (k - 1) * kGamma};
    return rng.next_u64();
}

}  // namespace

std::string_view bounty_title(std::uint64_t index) { return kTitleTexts[index % kTitles]; }

std::string_view caught_line(std::uint32_t count) { return kCaught[count % kCaught.size()]; }

Draw draw_bounty(float elapsed_secs, std::uint64_t candidates, std::uint32_t count, std::uint64_t previous_title) {
    const std::uint64_t seed = std::uint64_t{std::bit_cast<std::uint32_t>(elapsed_secs)} ^ 0x9E3779B97F4A771Eull;
    Draw d;
    d.candidate = candidates == 0 ? 0 : draw(seed, 1) % candidates;
    const bool first = count == 0;
    d.title = first ? 0 : (previous_title + 1 + draw(seed, 2) % (kTitles - 1)) % kTitles;
    d.reward = (draw(seed, first ? 2 : 3) % 7) * 50 + 300;
    return d;
}

float next_after_collection(float elapsed_secs) {
    float m = std::fmod(13.0f * elapsed_secs, 240.0f);
    if (m < 0.0f) m += 240.0f;
    if (std::isnan(m)) m = 0.0f;
    return 300.0f + m;
}

float marker_height(float age) { return 3.0f + 0.15f * std::sin(3.0f * age); }

float marker_spin(float age) { return 2.5f * age; }

float marker_scale(float age) {
    const float t = std::min(2.0f * age, 1.0f) - 1.0f;
    return (1.0f + 2.9f * t * t * t + 1.9f * t * t) * 1.6f;
}

void chip_text(std::string& out, std::uint64_t title, std::uint64_t reward, float distance) {
    out.assign("WANTED: ");
    out.append(bounty_title(title));
    fmt::format_to(std::back_inserter(out), "   ${}   {} m", reward, eng::round_to<std::int64_t>(distance));
}

std::uint64_t chip_key(std::uint64_t title, std::uint64_t reward) { return title * 100000 + reward; }

}  // namespace bounty
