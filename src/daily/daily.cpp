#include "daily/daily.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/numeric.h"

namespace daily {
namespace {

using economy::Stats;

double jobs(const Stats& s) {
    return double(s.jobmedic) + double(s.jobicecream) + double(s.jobtaxi) + double(s.jobfire) + double(s.jobcop) +
           double(s.jobbus) + double(s.jobpizza) + double(s.jobfarm) + double(s.jobwreck) + double(s.jobpilot) +
           double(s.jobroad);
}

// A saved 2^64 - 1 must not wrap round to yesterday.
std::uint64_t next_day(std::uint64_t day) { return day == std::numeric_limits<std::uint64_t>::max() ? day : day + 1; }

// Rows whose activity the island does not have: there is no arcade to play at.
bool not_on_the_island(std::uint32_t row) { return row % kChallengeCount == 38; }

bool refused(std::uint32_t row, const Stats& s, bool halloween) {
    if (not_on_the_island(row)) return true;
    switch (row) {
        case 7:
            return std::popcount(s.gnomes) >= 50;
        case 14:
            return std::popcount(s.postcards) >= 17;
        case 21:
            return s.secretsfound >= 30;
        case 22:
            return s.explored > 95;
        case 36:
        case 37:
            return !halloween;
        case 43:
            return s.glider == 0;
        case 44:
            return s.kite == 0;
        default:
            return false;
    }
}

}  // namespace

#define DAILY_COUNTER(name) [](const Stats& s) { return double(s.name); }

const std::array<Challenge, kChallengeCount> CHALLENGES{{
    {"Launch {} cows", 5, DAILY_COUNTER(cows)},
    {"Fell {} trees", 25, DAILY_COUNTER(trees)},
    {"Destroy {} blocks of building", 400, DAILY_COUNTER(voxels)},
    {"Finish {} tasks", 4, DAILY_COUNTER(tasks)},
    {"Land {} flips", 3, DAILY_COUNTER(flips)},
    {"Crash {} times", 15, DAILY_COUNTER(crashes)},
    {"Travel {} km", 5, [](const Stats& s) { return double(s.distance) / 1000.0; }},
    {"Find {} Dorvel Gnome", 1, [](const Stats& s) { return double(std::popcount(s.gnomes)); }},
    {"Make {} deliveries", 3, DAILY_COUNTER(deliveries)},
    {"Mine {} resources", 30, DAILY_COUNTER(mined)},
    {"Place {} things", 15, DAILY_COUNTER(placed)},
    {"Blow up {} things", 5, DAILY_COUNTER(explosions)},
    {"Get fired out of a cannon {} times", 2, DAILY_COUNTER(personal_records.cannon_shots)},
    {"Collect {} bounty", 1, DAILY_COUNTER(personal_records.bounties)},
    {"Take {} new postcard", 1, [](const Stats& s) { return double(std::popcount(s.postcards)); }},
    {"Win {} fist fight", 1, DAILY_COUNTER(fights)},
    {"Escape the police {} time", 1, DAILY_COUNTER(escapes)},
    {"Survive {} road ragers", 2, DAILY_COUNTER(roadrage)},
    {"Put out {} burning trees", 5, DAILY_COUNTER(firesout)},
    {"Start {} stampede", 1, DAILY_COUNTER(stampedes)},
    {"Answer {} phone calls", 2, DAILY_COUNTER(calls)},
    {"Find {} secret", 1, DAILY_COUNTER(secretsfound)},
    {"Explore {}% more of the island", 3, DAILY_COUNTER(explored)},
    {"Give {} people a lift", 2, DAILY_COUNTER(rides)},
    {"Do {} favour for a stranger", 1, DAILY_COUNTER(errands)},
    {"Set off {} car alarms", 3, DAILY_COUNTER(caralarms)},
    {"Ride {} burst fire hydrant", 1, DAILY_COUNTER(geysers)},
    {"Answer {} work calls", 3, jobs},
    {"Catch {} fish", 3, DAILY_COUNTER(fishcaught)},
    {"Do {} favour for a regular", 1, DAILY_COUNTER(favours)},
    {"Wear {} cone hat", 1, DAILY_COUNTER(conehats)},
    {"Knock {} mailboxes flying", 3, DAILY_COUNTER(mail)},
    {"Fill {} holes as Road Crew", 2, DAILY_COUNTER(jobroad)},
    {"Put {} things back where they stood", 3, DAILY_COUNTER(putback)},
    {"Finish {} contract off a town's noticeboard", 1, DAILY_COUNTER(contracts)},
    {"Overhear {} conversations between passers-by", 2, DAILY_COUNTER(conversations)},
    {"Smash {} pumpkins", 5, DAILY_COUNTER(pumpkins)},
    {"Hand out {} treats to trick-or-treaters", 3, DAILY_COUNTER(treats)},
    {"Play {} games at the arcade", 3, DAILY_COUNTER(arcade_plays)},
    {"Sink {} putts at mini golf", 6, DAILY_COUNTER(golf_holes)},
    {"Get {} likes on Zerorivazi (P takes a photo)", 300, DAILY_COUNTER(dg_likes)},
    {"Dig up {} pirate treasure (bottles wash up on the beaches)", 1, DAILY_COUNTER(chests)},
    {"Find {} kids at hide and seek (by the park)", 5, DAILY_COUNTER(kids_found)},
    {"Glide {} metres on a paraglider", 600, DAILY_COUNTER(glide_m)},
    {"Keep a kite up for {} seconds", 120, DAILY_COUNTER(kite_secs)},
    {"Ride the Zorereduda {} times (the roller coaster)", 2, DAILY_COUNTER(coaster_rides)},
    {"Ring the High Striker's bell {} time (the fair, by the Ferris wheel)", 1, DAILY_COUNTER(striker_bells)},
    {"Build {} sandcastles (G on any sand)", 2, DAILY_COUNTER(sandcastles)},
    {"Harvest {} crops at the volkstuin (the big town's edge)", 3, DAILY_COUNTER(garden_harvests)},
    {"Grab {} rings riding the Cow-rousel (by the fair)", 3, DAILY_COUNTER(carousel_rings)},
    {"Land {} flips off the trampolines (Q in the air)", 5, DAILY_COUNTER(tramp_flips)},
    {"Back {} winning snail at the Slakkenrace (the Dutch village)", 1, DAILY_COUNTER(snail_wins)},
    {"Make {} of Madame Dorvela's prophecies come true (by the fair)", 1, DAILY_COUNTER(fortunes_true)},
    {"Dunk the Mayor {} times (the dunk tank by the fair)", 2, DAILY_COUNTER(dunks)},
}};

#undef DAILY_COUNTER

std::uint64_t day_number() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return day_number_at(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

double challenge_value(std::uint32_t row, const Stats& stats) {
    return row < kChallengeCount ? CHALLENGES[row].value(stats) : 0.0;
}

double challenge_count(std::uint32_t row) { return CHALLENGES[row % kChallengeCount].count; }

std::string challenge_text(const economy::DailyChallenge& state) {
    const Challenge& c = CHALLENGES[state.row % kChallengeCount];
    const std::string count = fmt::format("{:.0f}", c.count);
    std::string out;
    const std::size_t at = c.text.find("{}");
    out.append(c.text.substr(0, at)).append(count).append(c.text.substr(at + 2));
    return out;
}

std::uint32_t day_hash(std::uint64_t today) {
    std::uint32_t h = static_cast<std::uint32_t>(today);
    h = (h ^ (h >> 16) ^ 0xDA11u) * 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

std::uint32_t pick_row(std::uint32_t h, const Stats& stats, bool halloween) {
    // At most nine rows refuse, so a walk of the whole table always ends on one.
    for (std::size_t tries = 0; tries < kChallengeCount; ++tries, ++h) {
        const std::uint32_t row = h % kChallengeCount;
        if (!refused(row, stats, halloween)) return row;
    }
    return h % kChallengeCount;
}

bool streak_alive(std::uint64_t last_done, std::uint64_t today) { return next_day(last_done) >= today; }

std::int64_t streak_pay(std::uint32_t streak) {
    return kBasePay + kPayPerDay * std::int64_t(std::min(streak, kStreakCap));
}

void DailyOutput::clear() {
    notices.clear();
    earn.reset();
    stamp.reset();
    fanfare = false;
}

void step_daily(Stats& stats, std::uint64_t today, bool halloween, bool& announced, DailyOutput& out) {
    economy::DailyChallenge& d = stats.daily;
    // A save may carry today's challenge from a row that can never be done: it is set anew.
    if (d.day != today || not_on_the_island(d.row)) {
        const std::uint32_t row = pick_row(day_hash(today), stats, halloween);
        if (!streak_alive(d.last_done, today)) d.streak = 0;
        d.day = today;
        d.baseline = challenge_value(row, stats);
        d.row = row;
        d.done = false;
        announced = false;
    }
    if (!announced) {
        announced = true;
        if (!d.done) {
            const std::uint32_t alive = streak_alive(d.last_done, today) ? d.streak : 0;
            std::string line = "Today's absurd challenge: " + challenge_text(d) + ".";
            if (alive > 0) line += fmt::format(" (Streak: {} days. Don't break it.)", alive);
            out.notices.push_back(common::Notify{std::move(line), 2});
        }
    }
    const double value = challenge_value(d.row % kChallengeCount, stats);
    // A save can carry a baseline that is no number; it would never be beaten, so the
    // challenge starts over from here, with nothing paid for what came before.
    if (!std::isfinite(d.baseline)) {
        d.baseline = value;
        return;
    }
    const double progress = std::max(value - d.baseline, 0.0);
    if (d.done || !(progress >= challenge_count(d.row))) return;
    d.done = true;
    const std::uint32_t streak = next_day(d.last_done) == today ? d.streak + 1 : 1;
    d.streak = streak;
    d.last_done = today;
    out.earn =
        economy::Earn{fmt::format("DAILY CHALLENGE (STREAK x{})", streak), std::nullopt, streak_pay(streak), false};
    out.stamp = feedback::Stamp{fmt::format("DAILY DONE!  STREAK x{}", streak), {1.0f, 0.83f, 0.26f, 1.0f}};
    out.fanfare = true;
    out.notices.push_back(
        common::Notify{"Daily challenge done! Come back tomorrow for a new one (and a bigger streak bonus).", 2});
}

namespace {

struct Progress {
    double shown = 0.0;
    double count = 1.0;
};

Progress progress_of(const Stats& stats) {
    const economy::DailyChallenge& d = stats.daily;
    const double count = challenge_count(d.row);
    const double value = std::max(challenge_value(d.row % kChallengeCount, stats) - d.baseline, 0.0);
    return {std::isfinite(value) ? std::min(value, count) : 0.0, count};
}

}  // namespace

ChipView chip_view(const Stats& stats) {
    const Progress p = progress_of(stats);
    const std::uint64_t whole = eng::saturating_cast<std::uint64_t>(std::floor(p.shown));
    ChipView v;
    v.done = stats.daily.done;
    v.key = whole * 2 + (v.done ? 1 : 0);
    v.fill = float(std::clamp(100.0 * (p.shown / p.count), 0.0, 100.0));
    return v;
}

void chip_text(const Stats& stats, std::uint64_t today, std::string& out) {
    const economy::DailyChallenge& d = stats.daily;
    out.clear();
    const auto suffix = [&] {
        if (d.streak > 0 && streak_alive(d.last_done, today))
            fmt::format_to(std::back_inserter(out), "   streak x{}", d.streak);
    };
    if (d.done) {
        out += "DAILY DONE!";
        suffix();
        out += "  (new one tomorrow)";
        return;
    }
    const Challenge& c = CHALLENGES[d.row % kChallengeCount];
    out += "DAILY  ";
    const std::size_t at = c.text.find("{}");
    out.append(c.text.substr(0, at));
    fmt::format_to(std::back_inserter(out), "{:.0f}", c.count);
    out.append(c.text.substr(at + 2));
    if (c.count > 1.0)
        fmt::format_to(std::back_inserter(out), "  {:.0f}/{:.0f}", std::floor(progress_of(stats).shown), c.count);
    suffix();
}

void buff_text(float left, std::string& out) {
    out.clear();
    fmt::format_to(std::back_inserter(out), "DOUBLE MONEY  {}s", eng::saturating_cast<std::int64_t>(std::ceil(left)));
}

}  // namespace daily
