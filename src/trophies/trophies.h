#pragma once
// Trophies: 197 of them for things done all over the island, each paying $100 and sliding in
// as a card at the right edge of the screen.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "economy/economy.h"
#include "engine/app.h"

namespace trophies {

inline constexpr std::uint64_t kTrophyCount = 197;
inline constexpr std::uint64_t kCompletionist = 31;
inline constexpr std::int64_t kTrophyPay = 100;

struct Trophy {
    std::string_view name;
    std::string_view description;
};
// The catalogue: the row's position is the trophy's id.
std::span<const Trophy> trophy_table();
inline const Trophy& trophy(std::uint64_t id) { return trophy_table()[id]; }

using EarnedSet = std::array<unsigned __int128, 2>;
bool is_earned(const EarnedSet& set, std::uint64_t id);
void set_earned(EarnedSet& set, std::uint64_t id);
std::uint64_t earned_count(const EarnedSet& set);

// Whether trophy `id`'s condition holds now.
bool trophy_earned(std::uint64_t id, const economy::Stats& stats, std::uint32_t miners);

// Walks [next, end) past the Completionist and the Halloween trophies to the first id not
// earned: leaves `next` one past it and answers true; with none, `next` = end and false.
struct IdRange {
    std::uint64_t next = 0;
    std::uint64_t end = 0;
};
bool next_missing_trophy(IdRange& range, const EarnedSet& set);

// The sixteen passport stamps as the counters show them, not as the card holds them.
std::uint16_t passport_stamps(const economy::Stats& stats);

// Ids earned and waiting for their card, oldest first.
struct TrophyQueue {
    std::vector<std::uint64_t> ids;
};

// On the root of a trophy card.
struct TrophyToast {
    float age = 0.0f;
};

// How long a card rests before it leaves, by the ids still waiting.
float toast_hold(std::size_t waiting);
// The card's horizontal offset at `age`: in from the right, resting at 0, out to the right.
float toast_offset(float age, float hold);

// ---- the welcome back ----

inline constexpr std::uint64_t kLeastAway = 90;       // s away before a world greets you
inline constexpr std::uint64_t kLongestAway = 28800;  // the miners stop counting after eight hours
inline constexpr std::int64_t kFlatWelcome = 50;

// What the miners kept doing while the game was shut, as the industry left them.
struct MinerCrew {
    std::uint32_t miners = 0;
    std::uint32_t efficiency = 0;
    bool logistics = false;  // units sell at 13 rather than 9
};

// The panel a return after `saved_at` gives at `now` (both seconds since 1970), or none.
struct WelcomeOffer {
    std::int64_t amount = 0;  // at least 1
    std::string duration;
    std::string body;
};
std::optional<WelcomeOffer> welcome_offer(std::uint64_t saved_at, std::uint64_t now, const MinerCrew& crew);

// The card's scale at `age`: a pop in, a rest and a swell before it shrinks away.
float welcome_scale(float age);

// On the welcome panel's root, and on the fill of its bar.
struct WelcomeCard {
    std::int64_t amount = 1;
    float age = 0.0f;
    bool paid = false;
};
struct WelcomeFill {};

struct TrophiesPlugin {
    void build(eng::App& app) const;
};

}  // namespace trophies
