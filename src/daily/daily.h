#pragma once
// The calendar day the daily things turn over on, and the day's absurd challenge: one row
// of a fixed table each UTC day, measured as the growth of a counter since it was set, paid
// more the more days in a row it is finished. A chip under the rank panel shows it, and a
// gold badge counts the double-money seconds down.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"

namespace daily {

// Whole days since 1970-01-01 of `unix_seconds`; 0 for a moment before 1970.
constexpr std::uint64_t day_number_at(std::int64_t unix_seconds) {
    return unix_seconds > 0 ? static_cast<std::uint64_t>(unix_seconds / 86400) : 0;
}

// Today's number by the system clock.
std::uint64_t day_number();

// A row of the table: the sentence with "{}" for the count, and the counter it measures.
struct Challenge {
    std::string_view text;
    double count;
    double (*value)(const economy::Stats&);
};
inline constexpr std::size_t kChallengeCount = 54;
extern const std::array<Challenge, kChallengeCount> CHALLENGES;

inline constexpr std::int64_t kBasePay = 250;
inline constexpr std::int64_t kPayPerDay = 60;
inline constexpr std::uint32_t kStreakCap = 20;

// The current value of `row`'s counter; 0 for a row outside the table.
double challenge_value(std::uint32_t row, const economy::Stats& stats);
// The count a row asks for (the table's row taken modulo its size).
double challenge_count(std::uint32_t row);
// Today's challenge as a sentence: "Launch 5 cows".
std::string challenge_text(const economy::DailyChallenge& state);

// The day's hash, before any row is refused.
std::uint32_t day_hash(std::uint64_t today);
// The first row from `h` on that may be set with these counters; `halloween` lets the
// pumpkins and the treats in.
std::uint32_t pick_row(std::uint32_t h, const economy::Stats& stats, bool halloween);
// Whether a streak ending on `last_done` still counts on `today`.
bool streak_alive(std::uint64_t last_done, std::uint64_t today);
// The pay for finishing with `streak` days.
std::int64_t streak_pay(std::uint32_t streak);

// What a frame of the challenge asks the rest of the game to do.
struct DailyOutput {
    std::vector<common::Notify> notices;
    std::optional<economy::Earn> earn;
    std::optional<feedback::Stamp> stamp;
    bool fanfare = false;
    void clear();
};

// One frame of the challenge on `today`: a new day sets a new one, the first frame of the
// run announces it, and growth past the count finishes it. `announced` lives for the run.
void step_daily(economy::Stats& stats, std::uint64_t today, bool halloween, bool& announced, DailyOutput& out);

// What the chip shows for these fields on `today`.
struct ChipView {
    std::uint64_t key = 0;  // wakes the chip when the whole progress moves or it is done
    float fill = 0.0f;      // percent
    bool done = false;
};
ChipView chip_view(const economy::Stats& stats);
// The chip's line, written into `out` so an unchanged line costs nothing.
void chip_text(const economy::Stats& stats, std::uint64_t today, std::string& out);
// The badge's line for `left` seconds of double money.
void buff_text(float left, std::string& out);

// The chip's parts.
struct DailyChip {};
struct DailyText {};
struct DailyFill {};
struct BuffChip {};
struct BuffText {};

struct DailyPlugin {
    void build(eng::App& app) const;
};

}  // namespace daily
