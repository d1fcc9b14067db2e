#pragma once
// The HUD's live panels: the notices shown, the rising popups, the top-left money, rank,
// XP and clock panel and the combo meter. Their rules stand apart from the systems so
// that they can be checked without an app.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <glm/glm.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "ui_kit/ui_kit.h"

namespace hud {

// ---- notices ----

// A warning blinks: shown while sin(5 × seconds left) is above −0.3.
bool warning_lit(float seconds_left);
// The log's text alpha: opaque until its newest line has 2 s left, then down to 0.4.
float log_alpha(std::span<const TimedText> log);
// A popup's alpha at `age` seconds: in over 0.1 s, out over its last 0.6 s.
float popup_alpha(float age);

// Marker queries hand out entities; one writer per component reaches them, so the
// systems' queries never overlap.
using Texts = eng::Query<eng::Mut<eng::ui::Text>, eng::Without<LogText>, eng::Without<HelpText>>;
template <typename Marker>
using Marked = eng::Query<eng::Entity, eng::With<Marker>>;

// Counts the banner, warning and log down and mirrors them onto their panels.
// The log's lines joined as last shown, kept so a frame joins them into the same room.
struct LogLines {
    std::string joined;
};

void show_notices(eng::Res<eng::Time> time, eng::ResMut<HudState> state, eng::Local<LogLines> log_lines,
                  Marked<Banner> banners,
                  Marked<Warning> warnings, Marked<LogPanel> log_panels, eng::Query<const eng::Children&> children,
                  eng::Query<eng::Mut<eng::Visibility>> visibilities, Texts texts,
                  eng::Query<eng::Mut<eng::ui::Text>, eng::ui::TextColor&, eng::ui::TextShadow*, eng::With<LogText>>
                      log_texts,
                  eng::Commands commands);

// Floats the popups up 6 % of the layer a second, fades them and removes them after 2.4 s.
// How to swim is no news at the wheel: the line goes from the log as the player drives.
void drop_swim_hint(std::optional<eng::Res<player::PlayerState>> player, eng::ResMut<HudState> state);

void rise_popups(eng::Res<eng::Time> time,
                 eng::Query<eng::Entity, Popup&, eng::Mut<eng::ui::Node>, eng::ui::TextColor&, eng::ui::TextShadow*>
                     popups,
                 eng::Commands commands);

// A jump across the island (a shift's start, a charter, I'M STUCK) leaves behind the popups of
// where the player was: "OFF TO the hospital (66 m)" is wrong on a runway 720 m away. A move
// of more than this in one frame is no drive: a frame brings at most 0.05 s of game time.
inline constexpr float kLeftBehind = 50.0f;  // m
void leave_popups_behind(std::optional<eng::Res<player::PlayerState>> player,
                         eng::Query<const eng::GlobalTransform&> places, eng::Local<std::optional<glm::vec3>> last,
                         eng::Query<eng::Entity, const Popup&> popups, eng::Commands commands);

// ---- top left ----

// How far `xp` has come from the start of `rank` towards the next, 0 … 1.
float rank_progress(std::int64_t xp, std::uint64_t rank);
// "next rank: <title>  (<xp> XP)".
std::string next_rank_line(std::int64_t xp, std::uint64_t rank);
// The shown money figure as a whole number: halves away from zero, saturating, NaN 0.
std::int64_t money_figure(double shown);
// "TUE 18:40  day".
std::string clock_text(float time_of_day, std::uint32_t day);

// What the top-left panel remembers between frames.
struct TopLeftMemory {
    std::int64_t last_money = 0;
    std::array<std::uint32_t, 6> last_resources{};
    float pulse_cooldown = 0.0f;
    double shown_money = 0.0;
    // The rank's lines, written again only when the rank or the XP changes.
    std::optional<std::pair<std::int64_t, std::uint64_t>> lines_for;  // xp, rank
    std::string title, next;
};

// Rolls the money up, pulses and wakes the panels, and fills rank, XP and the clock.
void update_top_left(eng::Res<eng::Time> time, std::optional<eng::Res<economy::Stats>> stats,
                     std::optional<eng::Res<common::CoinsInFlight>> coins,
                     std::optional<eng::Res<sky::TimeOfDay>> clock, eng::Local<TopLeftMemory> memory,
                     Marked<MoneyPanel> money_panels, Marked<TopLeftMoney> money_texts,
                     eng::Query<eng::Entity, const ResChip&, ui_kit::Calm&, const eng::ui::Node&> chips,
                     eng::Query<eng::Entity, const ResChipText&> chip_texts,
                     eng::Query<ui_kit::Calm&, eng::With<RankPanel>, eng::Without<ResChip>> rank_panels,
                     Marked<TopLeftRank> rank_texts, Marked<TopLeftNext> next_texts, Marked<TopLeftClock> clock_texts,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::With<TopLeftXpFill>, eng::Without<ResChip>> xp_fills,
                     Texts texts, eng::Commands commands);

// ---- combo ----

struct ComboTierLook {
    std::string_view word;
    glm::vec4 colour;  // sRGB
};
// The praise word of a chain of `n`.
ComboTierLook combo_tier(std::uint32_t n);
// The chain's multiplier, 1.00 … 2.00; a chain of 0 counts as 1.
float combo_multiplier(std::uint32_t n);
// The panel's gentle throb at game time `t` seconds.
float combo_throb(std::uint32_t n, float t);

// Shows the economy's combo: praise word, chain, multiplier and the draining bar.
// The combo panel's last word and its lines, written over in their room every frame.
struct ComboLines {
    std::string_view last_word;  // a tier's, from a fixed list
    std::string chain, word, mult;
    ComboLines() {
        chain.reserve(64);
        word.reserve(32);
        mult.reserve(16);
    }
};
void update_combo(eng::Res<eng::Time> time, std::optional<eng::Res<economy::Stats>> stats,
                  eng::Local<ComboLines> lines,
                  eng::Query<eng::Entity, eng::Mut<eng::Visibility>, eng::ui::UiTransform&, const ui_kit::Anim*,
                             eng::With<ComboPanel>>
                      panels,
                  Marked<ComboTier> tiers, Marked<ComboText> chain_texts, Marked<ComboMult> mults,
                  eng::Query<eng::Mut<eng::ui::TextColor>, eng::With<ComboTier>> tier_colours,
                  eng::Query<eng::Mut<eng::ui::Node>, eng::With<ComboFill>> fills, Texts texts, eng::Commands commands);

// Writes `text` onto `e` only when it differs from what is shown; whether it did.
bool show_text(Texts& texts, eng::Entity e, std::string_view text);

// Sets a meter's fill to `fraction` of its track. An unchanged width is left alone, so
// that a still bar asks for no new layout.
template <typename Q>
void set_width(Q& fills, float fraction) {
    const eng::ui::Val width = eng::ui::Val::percent(fraction * 100.0f);
    fills.each([&](eng::Mut<eng::ui::Node> node) {
        if (node->width != width) node.write().width = width;
    });
}

}  // namespace hud
