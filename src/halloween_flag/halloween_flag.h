#pragma once
// Whether the island is in its Halloween season: one flag for the whole run, which the
// settings, the title and the pedestrians share without knowing of each other, and the
// calendar rule that sets it.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace halloween {

// Set when the seasons switch is on and the calendar says Halloween; read every frame.
inline std::atomic<bool> SEASON_ON{false};

// October, or the first of November (the morning after still counts).
inline bool in_season(std::chrono::year_month_day date) {
    return date.month() == std::chrono::October ||
           (date.month() == std::chrono::November && date.day() == std::chrono::day{1});
}

// The UTC civil date of `unix_seconds`; a clock before 1970 counts as 1970-01-01.
inline std::chrono::year_month_day civil_date(std::int64_t unix_seconds) {
    const std::int64_t days = unix_seconds > 0 ? unix_seconds / 86400 : 0;
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

// Today's UTC civil date by the system clock.
inline std::chrono::year_month_day today() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return civil_date(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace halloween

namespace menu {

// Whether the Halloween season is on: the switch `on` and a date in season.
inline bool halloween_season(bool on, std::chrono::year_month_day date) { return on && halloween::in_season(date); }

}  // namespace menu
