#pragma once
// The island passport: sixteen stamps, one for each attraction, given the first time its
// counter moves, with a big word, a sound and $2,000 for a full card.
#include <array>
#include <cstdint>
#include <string_view>

#include "economy/economy.h"
#include "engine/app.h"

namespace passport {

inline constexpr std::size_t kStampCount = 16;
inline constexpr std::uint32_t kInitialised = 1u << 31;

// A stamp of the card: its name, where the attraction is, and the counter it waits for.
struct PassportStampDef {
    std::string_view name;
    std::string_view where;
    std::uint64_t (*value)(const economy::Stats&);
};
extern const std::array<PassportStampDef, kStampCount> kStamps;

// Bit i: the counter of stamp i has moved from 0.
std::uint16_t stamps_earned(const economy::Stats& stats);

struct PassportPlugin {
    void build(eng::App& app) const;
};

}  // namespace passport
