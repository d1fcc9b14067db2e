// The settings screen's rows: the text of each value and its change by one step.
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "difficulty/difficulty.h"
#include "halloween_flag/halloween_flag.h"
#include "settings/settings.h"

namespace settings {
namespace {

// The middle choice of every row is the island's own word, as the difficulty row says it.
constexpr std::array<std::string_view, 3> kTraffic{"LIGHT", "DORVEL", "BUSY"};
constexpr std::array<std::string_view, 3> kMemory{"SHORT", "DORVEL", "FOREVER"};
constexpr std::array<std::string_view, 6> kRowsLooks{"DORVEL", "GOLDEN HOUR", "POSTCARD", "NOIR", "OLD PHOTO", "TOY BOX"};

std::string percent(float v) { return fmt::format("{}%", std::lround(v * 100.0f)); }
std::string on_off(bool b) { return b ? "ON" : "OFF"; }

template <std::size_t N>
std::string named(const std::array<std::string_view, N>& names, std::uint8_t v) {
    return std::string(names[std::min<std::size_t>(v, N - 1)]);
}

// Steps in hundredths, so that 0.9 + 0.1 lands on 1 and not a hair beside it.
float stepped(float value, float increment, float lo, float hi) {
    const float hundredths = std::round((value + increment) * 100.0f);
    return std::clamp(hundredths, std::round(lo * 100.0f), std::round(hi * 100.0f)) / 100.0f;
}

std::uint8_t level_step(std::uint8_t value, int step, int highest) {
    return static_cast<std::uint8_t>(std::clamp(int{value} + step, 0, highest));
}

// The island's own word for the middle level, as the pause and worlds pages say it.
std::string difficulty_label() {
    switch (difficulty::level()) {
        case 0: return "EASY";
        case 2: return "HARD";
        default: return "DORVEL";
    }
}

}  // namespace

std::string value_label(std::uint8_t row, const Settings& s, const audio::AudioSettings& a) {
    switch (row) {
        case 1: return percent(a.master_volume);
        case 2: return percent(a.music_volume);
        case 3: return percent(a.effects_volume);
        case 4: return fmt::format("{:.1f}x", s.mouse_sensitivity);
        case 5: return fmt::format("{} deg", std::lround(s.field_of_view));
        case 6: return percent(s.screen_shake);
        case 7: return on_off(s.reduced_motion);
        case 8: return on_off(s.invert_mouse_y);
        case 9: return on_off(s.show_fps);
        case 10: return on_off(s.guide_arrow);
        case 11: return std::string(graphics_level(s.graphics).label);
        case 12: return named(kTraffic, s.traffic);
        case 13: return named(kMemory, s.island_memory);
        case 14: return on_off(s.seasons);
        case 15: return std::string(kRowsLooks[s.look % kRowsLooks.size()]);
        case 16: return on_off(s.ask_for_updates);
        default: return difficulty_label();
    }
}

void adjust_setting(std::uint8_t row, std::int8_t step, Settings& s, audio::AudioSettings& a) {
    const float n = step;
    switch (row) {
        case 1: a.master_volume = stepped(a.master_volume, 0.1f * n, 0.0f, 1.0f); break;
        case 2: a.music_volume = stepped(a.music_volume, 0.1f * n, 0.0f, 1.0f); break;
        case 3: a.effects_volume = stepped(a.effects_volume, 0.1f * n, 0.0f, 1.0f); break;
        case 4: s.mouse_sensitivity = stepped(s.mouse_sensitivity, 0.1f * n, 0.2f, 3.0f); break;
        case 5: s.field_of_view = std::clamp(s.field_of_view + 5.0f * n, 55.0f, 110.0f); break;
        case 6: s.screen_shake = stepped(s.screen_shake, 0.25f * n, 0.0f, 1.0f); break;
        case 7: s.reduced_motion = !s.reduced_motion; break;
        case 8: s.invert_mouse_y = !s.invert_mouse_y; break;
        case 9: s.show_fps = !s.show_fps; break;
        case 10: s.guide_arrow = !s.guide_arrow; break;
        case 11: s.graphics = level_step(s.graphics, step, 3); break;
        case 12: s.traffic = level_step(s.traffic, step, 2); break;
        case 13: s.island_memory = level_step(s.island_memory, step, 2); break;
        case 14:
            s.seasons = !s.seasons;
            halloween::SEASON_ON = menu::halloween_season(s.seasons, halloween::today());
            break;
        case 15: s.look = static_cast<std::uint8_t>(((int{s.look} + step) % 6 + 6) % 6); break;
        case 16: s.ask_for_updates = !s.ask_for_updates; break;
        default: difficulty::step_level(step); break;
    }
}

}  // namespace settings
