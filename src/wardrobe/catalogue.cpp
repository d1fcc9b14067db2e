// The catalogue's rules: what an unlock says and when an item may be worn.
#include <algorithm>
#include <bit>
#include <limits>

#include "noise/noise.h"
#include "wardrobe/wardrobe.h"

namespace wardrobe {
namespace {

// The rank titles run to 14; higher ranks show the last one.
constexpr std::uint64_t kTopTitledRank = 14;

std::uint32_t trophy_count(const economy::Stats& stats) {
    std::uint32_t n = 0;
    for (const unsigned __int128 word : stats.trophies)
        n += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint64_t>(word)) +
                                        std::popcount(static_cast<std::uint64_t>(word >> 64)));
    return n;
}

}  // namespace

std::string unlock_text(const Unlock& unlock) {
    switch (unlock.kind) {
        case UnlockKind::Free: return "free";
        case UnlockKind::Price:
            return "$" + format_thousands(static_cast<std::int64_t>(std::min<std::uint64_t>(unlock.amount, std::numeric_limits<std::int64_t>::max())));
        case UnlockKind::Gnomes: return "find " + std::to_string(unlock.count) + " gnomes";
        case UnlockKind::Rank: return "rank: " + economy::rank_title(std::min(unlock.amount, kTopTitledRank));
        case UnlockKind::Trophies: return std::to_string(unlock.count) + " trophies";
        case UnlockKind::KnownIssues: return "find " + std::to_string(unlock.count) + " Known Issues";
        case UnlockKind::GranMarcha: return "dance in the Gran Marcha";
    }
    return "free";
}

bool is_available(const Unlock& unlock, std::size_t row, std::uint32_t owned, const economy::Stats& stats) {
    if (owned & (1u << (row % 32))) return true;
    switch (unlock.kind) {
        case UnlockKind::Free: return true;
        case UnlockKind::Price: return false;
        case UnlockKind::Gnomes: return static_cast<std::uint32_t>(std::popcount(stats.gnomes)) >= unlock.count;
        case UnlockKind::Rank: return stats.rank >= unlock.amount;
        case UnlockKind::Trophies: return trophy_count(stats) >= unlock.count;
        case UnlockKind::KnownIssues:
            return static_cast<std::uint32_t>(std::popcount(stats.features[0])) >= unlock.count;
        case UnlockKind::GranMarcha: return stats.carnaval > 0;
    }
    return false;
}

}  // namespace wardrobe
