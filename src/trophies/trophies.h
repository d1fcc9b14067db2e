#pragma once
// Trophies: 197 of them for things done all over the island, each paying $100 and sliding in
// as a card at the right edge of the screen.
#include <array>
#include <cstdint>
#include <span>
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

struct TrophiesPlugin {
    void build(eng::App& app) const;
};

}  // namespace trophies
