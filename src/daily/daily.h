#pragma once
// The calendar day the daily things turn over on: whole UTC days by the system clock, so the
// theme of the day, the favours and the wheel agree on when a new day begins.
#include <cstdint>

namespace daily {

// Whole days since 1970-01-01 of `unix_seconds`; 0 for a moment before 1970.
constexpr std::uint64_t day_number_at(std::int64_t unix_seconds) {
    return unix_seconds > 0 ? static_cast<std::uint64_t>(unix_seconds / 86400) : 0;
}

// Today's number by the system clock.
std::uint64_t day_number();

}  // namespace daily
