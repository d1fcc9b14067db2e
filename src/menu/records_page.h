#pragma once
// The journal's card of pastimes: the island passport, the photo profile with today's theme
// and its posts, and every pastime's counters and bests.
#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "economy/economy.h"
#include "engine/app.h"
#include "zerorivazi/zerorivazi.h"

namespace menu {

struct PastimeChip {
    std::string_view label;
    std::string value;
};

struct PastimeRow {
    std::string_view heading;
    glm::vec4 colour;
    std::vector<PastimeChip> chips;
};

// The pastimes in display order; `today` is the day number the wheel's last spin is held to.
std::vector<PastimeRow> pastime_rows(const economy::Stats& stats, std::uint64_t today);

// "cows", "the night", ...: the photo theme of the day `unix_seconds` falls on.
std::string_view theme_of_the_day(std::uint64_t unix_seconds);

// Into the records card: the passport, the profile and its posts (none without a profile),
// then the pastimes; `now` in seconds since 1970.
void build_records_page(eng::Commands& commands, eng::Entity card, const economy::Stats& stats,
                        const zerorivazi::Profile* profile, std::uint64_t now);

}  // namespace menu
