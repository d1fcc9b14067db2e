// Fishing's table, its roll and the line's frame; the detector's spots, its signal and what a
// dig turns up.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include "engine/log.h"
#include "engine/numeric.h"
#include "noise/noise.h"
#include "pastimes/helpers.h"
#include "pastimes/pastimes.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"

namespace pastimes {

constexpr std::array<FishKind, 16> FISH{{
    {"Dorvel Fish", 12, 30.0f, false, "It's a fish. It's dorvel."},
    {"Slightly Abdorvel Fish", 18, 16.0f, false, "It has opinions."},
    {"An Old Boot", 1, 10.0f, false, "Size 9. Left foot. Still damp."},
    {"Sardine", 10, 14.0f, false, "Alone, for once."},
    {"Mackerel", 16, 12.0f, false, "Holy mackerel."},
    {"Salmon", 30, 8.0f, false, "It was going upstream. You're upstream."},
    {"Pufferfish", 40, 5.0f, false, "Don't. Just don't."},
    {"A Goldfish (Escaped)", 35, 5.0f, false, "Somebody's pet. Now yours."},
    {"Catfish", 45, 4.0f, false, "It meowed."},
    {"Swordfish", 90, 2.5f, false, "En garde."},
    {"Octopus", 80, 2.5f, false, "It shook your hand. All of them."},
    {"A Rubber Duck", 25, 3.0f, false, "Squeak."},
    {"Jellyfish", 30, 8.0f, true, "It glows. You don't touch it."},
    {"Anglerfish", 120, 3.0f, true, "It brought its own lamp."},
    {"Shark", 250, 1.0f, false, "You let it go. It let you go. Everybody's happy."},
    {"The Legendary Dorvel Fish", 1000, 0.4f, false,
     "The most dorvel fish there has ever been. Fishermen will sing of this."},
}};

constexpr std::array<std::string_view, 8> BONES{"the skull",   "the jaw",      "a rib (the good one)", "the spine",
                                                "a tiny arm",  "a leg bone",   "the other leg bone",   "the tail"};
constexpr std::array<std::string_view, 8> JUNK{"a single sock",
                                               "a TV remote (for which TV?)",
                                               "somebody's car keys",
                                               "a message in a bottle (it says 'hi')",
                                               "a garden gnome's hat (no gnome)",
                                               "a time capsule from last Tuesday",
                                               "a spoon",
                                               "a very old sandwich"};

namespace {

constexpr float weights(bool night) {
    float sum = 0.0f;
    for (const FishKind& f : FISH)
        if (night || !f.night_only) sum += f.weight;
    return sum;
}
static_assert(weights(false) > kDayWeights - 0.001f && weights(false) < kDayWeights + 0.001f);
static_assert(weights(true) > kNightWeights - 0.001f && weights(true) < kNightWeights + 0.001f);

constexpr std::size_t kShark = 14;
constexpr float kStrayReach = 3.0f;
constexpr float kBiteWindow = 1.3f;
constexpr float kDigReach = 2.2f;
constexpr std::size_t kBones = 8;
const glm::vec4 kFishBlue{0.3f, 0.7f, 1.0f, 1.0f};
const glm::vec4 kBoneCream{0.9f, 0.85f, 0.7f, 1.0f};

bool bit(std::uint64_t set, std::size_t i) { return i < 64 && (set >> i & 1u) != 0; }

}  // namespace

std::size_t roll_fish(float u, bool night) {
    float r = u * (night ? kNightWeights : kDayWeights);
    for (std::size_t i = 0; i < FISH.size(); ++i) {
        if (FISH[i].night_only && !night) continue;
        if (r < FISH[i].weight) return i;
        r -= FISH[i].weight;
    }
    return 0;  // rounding ran the walk out
}

std::optional<Cast> find_cast(const worldgen::IslandLayout& layout, glm::vec3 p, float yaw) {
    const glm::vec2 ahead{-std::sin(yaw), -std::cos(yaw)};
    for (int k = 0; k < 16; ++k) {
        const float d = 4.0f + 0.5f * static_cast<float>(k);
        if (worldgen::height_at(layout, p.x + ahead.x * d, p.z + ahead.y * d) < -0.3f) {
            const float out = d + 2.0f;
            return Cast{{p.x + ahead.x * out, 0.2f, p.z + ahead.y * out}, false};
        }
    }
    if (north::on_frozen_lake(layout, p)) return Cast{{p.x + ahead.x * 1.6f, p.y - 0.8f, p.z + ahead.y * 1.6f}, true};
    return std::nullopt;
}

float bite_wait(double elapsed) {
    SplitMix64 rng{eng::saturating_cast<std::uint64_t>(elapsed * 997.0) ^ 0x9e3779b97f4a7c15ull};
    return 3.0f + 6.0f * rng.next_unit();
}

void FishOutput::clear() {
    earnings.clear();
    stamps.clear();
    notices.clear();
    effects.clear();
    sounds.clear();
    bite_said = false;
    reel_in = false;
}

void land_fish(economy::Stats& stats, glm::vec3 bobber, double elapsed, bool night, FishOutput& out) {
    SplitMix64 rng{std::uint64_t{stats.fishcaught} ^ eng::saturating_cast<std::uint64_t>(elapsed * 1000.0) ^
                   0x9e3779b97f4a7c15ull};
    const float u1 = rng.next_unit(), u2 = rng.next_unit();
    const std::size_t row = roll_fish(u1, night);
    const FishKind& fish = FISH[row];
    const float cm = (u2 * 48.0f + 12.0f) * (row == kShark ? 6.0f : 1.0f);
    const bool known = (stats.fishspecies >> row & 1u) != 0;
    stats.fishspecies |= 1u << row;
    stats.fishcaught += 1;
    char size[32];
    std::snprintf(size, sizeof size, "%.0f", static_cast<double>(cm));
    out.earnings.push_back({fmt::format("{} ({} CM)", fish.name, size), std::nullopt,
                            static_cast<std::int64_t>(fish.reward), false});
    out.stamps.push_back({fmt::format("{}{}", known ? "CAUGHT: " : "NEW! ", fish.name), kFishBlue});
    out.notices.push_back(
        {fmt::format("{}. {} ({} of {} kinds)", fish.name, fish.blurb, std::popcount(stats.fishspecies), FISH.size()), 2});
    out.effects.push_back({bobber + glm::vec3(0.0f, 0.2f, 0.0f), {0.0f, 4.0f, 0.0f}, 14, 1.0f, common::FxKind::Splash});
    out.sounds.push_back({bobber, 1.0f, 1.3f, common::Sfx::Splash});
}

void step_line(Pastimes& p, economy::Stats& stats, glm::vec3 player, bool strike, float dt, double elapsed, bool night,
               FishOutput& out) {
    p.fished_for += dt;
    if (glm::length(player - p.cast_from) > kStrayReach) {
        out.reel_in = true;
        return;
    }
    if (p.bite_window <= 0.0f) {
        p.bite_in -= dt;
        if (p.bite_in <= 0.0f) {
            // The press of the very frame it bites is too early to count.
            p.bite_window = kBiteWindow;
            out.sounds.push_back({p.bobber, 0.6f, 1.8f, common::Sfx::Splash});
            out.bite_said = true;
        } else if (strike) {
            out.notices.push_back({"NOTHING YET. THE FISH ARE LAUGHING AT YOU.", 1});
            out.reel_in = true;
        }
        return;
    }
    p.bite_window -= dt;
    if (strike) {
        land_fish(stats, p.bobber, elapsed, night, out);
        out.reel_in = true;
    } else if (p.bite_window <= 0.0f) {
        out.notices.push_back({"IT GOT AWAY. IT WAS THIS BIG.", 1});
        out.reel_in = true;
    }
}

std::vector<glm::vec3> place_dig_spots(const worldgen::IslandLayout& layout, std::uint64_t* tries_used) {
    SplitMix64 rng{layout.seed ^ 0x9e3779b97f9b1103ull};
    std::vector<glm::vec3> spots;
    std::uint64_t tries = 0;
    for (; spots.size() < 40 && tries < kDigTries; ++tries) {
        const float x = rng.next_unit() * 1740.8f - 870.4f;
        const float z = rng.next_unit() * 1740.8f - 870.4f;
        const worldgen::GroundKind kind = worldgen::ground_kind_at(layout, x, z);
        if (kind != worldgen::GroundKind::Grass && kind != worldgen::GroundKind::Sand &&
            kind != worldgen::GroundKind::Field)
            continue;
        const float h = worldgen::height_at(layout, x, z);
        if (!(h >= 0.8f)) continue;
        const bool apart = std::all_of(spots.begin(), spots.end(), [&](glm::vec3 s) {
            return glm::length(glm::vec2(s.x - x, s.z - z)) >= 60.0f;
        });
        if (apart) spots.push_back({x, h, z});
    }
    if (spots.size() < 40)
        eng::log_warn("[pastimes] only {} dig spots after {} tries; the rest stay unburied", spots.size(), tries);
    if (tries_used) *tries_used = tries;
    return spots;
}

void DigOutput::clear() {
    earnings.clear();
    stamps.clear();
    notices.clear();
    effects.clear();
    sounds.clear();
}

std::optional<std::size_t> dig_at(const std::vector<glm::vec3>& spots, economy::Stats& stats, glm::vec3 at,
                                  DigOutput& out) {
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < spots.size() && !hit; ++i)
        if (!bit(stats.dug, i) && glm::length(glm::vec2(spots[i].x - at.x, spots[i].z - at.z)) < kDigReach) hit = i;
    if (!hit) return std::nullopt;
    const std::size_t i = *hit;
    stats.dug |= std::uint64_t{1} << i;
    stats.treasure += 1;
    out.effects.push_back({at + glm::vec3(0.0f, 0.8f, 0.0f), glm::vec3(0.0f), 20, 1.0f, common::FxKind::Glitter});
    out.sounds.push_back({at, 1.0f, 1.2f, common::Sfx::Coin});
    if (i < kBones) {
        stats.fossils |= 1u << i;
        const int n = std::popcount(stats.fossils);
        out.earnings.push_back({"A DINOSAUR BONE", std::nullopt, 80, false});
        out.stamps.push_back({fmt::format("DINOSAUR BONE {}/8", n), kBoneCream});
        out.notices.push_back({fmt::format("You dug up {} of a dinosaur. ({} of 8)", BONES[i], n), 2});
        if (n == 8) {
            out.earnings.push_back({"A WHOLE DINOSAUR", std::nullopt, 2000, false});
            out.notices.push_back({"YOU ASSEMBLED A DINOSAUR. THE MUSEUM WOULD LIKE A WORD.", 0});
        }
        return hit;
    }
    SplitMix64 rng{(7u + 131u * std::uint64_t{i}) ^ 0x9e3779b97f4a7c15ull};
    const std::uint64_t h1 = rng.next_u64(), h2 = rng.next_u64();
    switch (h1 % 4) {
        case 0: {
            std::uint32_t& gold = stats.resources[3];
            gold = gold > std::numeric_limits<std::uint32_t>::max() - 2 ? std::numeric_limits<std::uint32_t>::max()
                                                                         : gold + 2;
            out.stamps.push_back({"GOLD! (+2)", kGold});
            break;
        }
        case 1:
            out.earnings.push_back({"BURIED JUNK", std::nullopt, 5, false});
            out.notices.push_back({fmt::format("You dug up {}. Treasure is subjective.", JUNK[h2 % 8]), 2});
            break;
        default:
            out.earnings.push_back({"BURIED TREASURE", std::nullopt, static_cast<std::int64_t>(h2 % 120) + 40, false});
            break;
    }
    return hit;
}

float detector_signal(const std::vector<glm::vec3>& spots, std::uint64_t dug, glm::vec3 p) {
    float d = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < spots.size(); ++i)
        if (!bit(dug, i)) d = std::min(d, glm::length(glm::vec2(spots[i].x - p.x, spots[i].z - p.z)));
    return std::clamp(1.0f - d / 40.0f, 0.0f, 1.0f);
}

std::string_view warmth_word(float signal) {
    if (signal > 0.93f) return "DIG HERE! PUNCH THE GROUND";
    if (signal > 0.6f) return "HOT";
    if (signal > 0.25f) return "WARMER";
    if (signal > 0.0f) return "COLD";
    return "NOTHING NEARBY";
}

void write_detector_line(std::string& out, float signal, std::uint64_t dug, std::uint32_t fossils) {
    const int left = std::max(0, 40 - std::popcount(dug));
    out.clear();
    fmt::format_to(std::back_inserter(out), "DETECTOR ({})  {} left, {}/8 bones", warmth_word(signal), left,
                   std::popcount(fossils));
}

std::string detector_line(float signal, std::uint64_t dug, std::uint32_t fossils) {
    std::string out;
    write_detector_line(out, signal, dug, fossils);
    return out;
}

}  // namespace pastimes
