// The top-left corner: the money rolling up as coins land, the resource chips, the rank
// with its XP bar, and the clock.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "hud/panels.h"
#include "noise/noise.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr std::array<std::string_view, 6> kResourceNames{"Wood", "Stone", "Iron", "Gold", "Alien Goo", "Stuff"};
constexpr std::array<std::string_view, 7> kWeekdays{"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
constexpr float kPulseGap = 0.2f;  // the money panel pulses at most five times a second
constexpr float kRollRate = 8.0f;  // of the gap closed per second
constexpr float kNightBelow = -0.05f;

ui_kit::Anim pulse() { return {ui_kit::AnimKind::Wobble, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f}; }

// Money minus what is still flying, kept in range whatever the save holds.
std::int64_t money_target(std::int64_t money, std::int64_t flying) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(money, flying, &out))
        return flying > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return out;
}

void pulse_money(float dt, std::int64_t target, TopLeftMemory& memory, Marked<MoneyPanel>& panels,
                 eng::Commands& commands) {
    memory.pulse_cooldown -= dt;
    if (memory.pulse_cooldown <= 0.0f && target > memory.last_money) {
        memory.pulse_cooldown = kPulseGap;
        panels.each([&](eng::Entity e) { commands.entity(e).insert(pulse()); });
    }
    memory.last_money = target;
}

void roll_money(float dt, std::int64_t target, TopLeftMemory& memory) {
    const double goal = double(target);
    memory.shown_money += (goal - memory.shown_money) * double(std::min(kRollRate * dt, 1.0f));
    if (std::abs(goal - memory.shown_money) < 1.0) memory.shown_money = goal;
}

}  // namespace

float rank_progress(std::int64_t xp, std::uint64_t rank) {
    const std::uint64_t next_rank = rank == std::numeric_limits<std::uint64_t>::max() ? rank : rank + 1;
    const double cur = double(economy::rank_start_xp(rank));
    const double span = double(economy::rank_start_xp(next_rank)) - cur;
    // Only the unreachable ranks have no span left.
    if (!(span > 0.0)) return double(xp) >= cur ? 1.0f : 0.0f;
    return std::clamp(float(double(xp) - cur) / float(span), 0.0f, 1.0f);
}

std::string next_rank_line(std::int64_t xp, std::uint64_t rank) {
    const std::uint64_t next_rank = rank == std::numeric_limits<std::uint64_t>::max() ? rank : rank + 1;
    return fmt::format("next rank: {}  ({} XP)", economy::rank_title(next_rank), format_thousands(xp));
}

std::int64_t money_figure(double shown) { return eng::saturating_cast<std::int64_t>(std::round(shown)); }

std::string clock_text(float time_of_day, std::uint32_t day) {
    float h = std::fmod(time_of_day * 24.0f + 24.0f, 24.0f);
    if (h < 0.0f) h += 24.0f;
    const int hour = std::clamp(eng::saturating_cast<int>(std::floor(h)), 0, 23);
    const int minute = std::clamp(eng::saturating_cast<int>(std::floor((h - float(hour)) * 60.0f)), 0, 59);
    const bool night = sky::sun_direction(time_of_day).y < kNightBelow;
    return fmt::format("{} {:02}:{:02}  {}", kWeekdays[day % kWeekdays.size()], hour, minute, night ? "night" : "day");
}

void update_top_left(eng::Res<eng::Time> time, std::optional<eng::Res<economy::Stats>> stats,
                     std::optional<eng::Res<common::CoinsInFlight>> coins,
                     std::optional<eng::Res<sky::TimeOfDay>> clock, eng::Local<TopLeftMemory> memory,
                     Marked<MoneyPanel> money_panels, Marked<TopLeftMoney> money_texts,
                     eng::Query<eng::Entity, const ResChip&, ui_kit::Calm&, const eng::ui::Node&> chips,
                     eng::Query<eng::Entity, const ResChipText&> chip_texts,
                     eng::Query<ui_kit::Calm&, eng::With<RankPanel>, eng::Without<ResChip>> rank_panels,
                     Marked<TopLeftRank> rank_texts, Marked<TopLeftNext> next_texts, Marked<TopLeftClock> clock_texts,
                     eng::Query<eng::Mut<ui::Node>, eng::With<TopLeftXpFill>, eng::Without<ResChip>> xp_fills,
                     Texts texts, eng::Commands commands) {
    const float dt = time->delta_secs();
    if (!stats) return;
    const economy::Stats& s = **stats;
    TopLeftMemory& mem = *memory;
    const std::int64_t target = money_target(s.money, coins ? (*coins)->dollars : 0);
    pulse_money(dt, target, mem, money_panels, commands);

    chips.each([&](eng::Entity e, const ResChip& chip, ui_kit::Calm& calm, const ui::Node& node) {
        if (chip.index >= s.resources.size()) return;
        const std::uint32_t n = s.resources[chip.index];
        if (mem.last_resources[chip.index] < n) commands.entity(e).insert(pulse());
        // A chip never seen stays away at 0; one on screen wakes on its way down to 0 too.
        // The tree flags its chips shown before they ever appear, so that they pop in:
        // only a chip laid out counts as shown.
        const bool on_screen = calm.shown && node.display != ui::Display::None;
        if (n != 0 || on_screen) ui_kit::wake(calm, n);
    });
    mem.last_resources = s.resources;
    chip_texts.each([&](eng::Entity e, const ResChipText& chip) {
        if (chip.index >= s.resources.size()) return;
        show_text(texts, e, fmt::format("{} {}", kResourceNames[chip.index], s.resources[chip.index]));
    });

    const float progress = rank_progress(s.xp, s.rank);
    const std::uint64_t rank_key = std::uint64_t(std::floor(progress * 10.0f)) + 100u * s.rank;
    rank_panels.each([&](ui_kit::Calm& calm) { ui_kit::wake(calm, rank_key); });
    if (mem.lines_for != std::pair(s.xp, s.rank)) {
        mem.title = economy::rank_title(s.rank);
        mem.next = next_rank_line(s.xp, s.rank);
        mem.lines_for = std::pair(s.xp, s.rank);
    }
    rank_texts.each([&](eng::Entity e) { show_text(texts, e, mem.title); });
    next_texts.each([&](eng::Entity e) { show_text(texts, e, mem.next); });

    roll_money(dt, target, mem);
    const std::string money = format_thousands(money_figure(mem.shown_money));
    money_texts.each([&](eng::Entity e) { show_text(texts, e, money); });

    if (clock) {
        const std::string shown = clock_text((*clock)->time, (*clock)->day);
        clock_texts.each([&](eng::Entity e) { show_text(texts, e, shown); });
    }
    set_width(xp_fills, progress);
}

}  // namespace hud
