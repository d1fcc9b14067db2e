// The combo meter: a praise word that grows with the chain, the chain's money and
// length, its multiplier and a bar that drains as the chain runs out of time.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "hud/panels.h"
#include "noise/noise.h"

namespace hud {
namespace {

namespace ui = eng::ui;

struct Tier {
    std::uint32_t from;
    ComboTierLook look;
};
// Highest first.
constexpr std::array<Tier, 5> kTiers{{
    {16, {"QUILLMOOR", common::palette::kMint}},
    {11, {"OUTRAGEOUS", common::palette::kPurple}},
    {7, {"ABSURD", common::palette::kPink}},
    {4, {"GREAT", common::palette::kSkyBlue}},
    {0, {"NICE", common::palette::kGold}},
}};

constexpr std::uint32_t kShownFrom = 2;
constexpr float kChainSecs = 3.2f;  // what the economy gives a chain at each happening

}  // namespace

ComboTierLook combo_tier(std::uint32_t n) {
    for (const Tier& t : kTiers)
        if (n >= t.from) return t.look;
    return kTiers.back().look;
}

float combo_multiplier(std::uint32_t n) {
    const std::uint32_t steps = std::max(n, 1u) - 1u;
    return 1.0f + std::min(float(steps) * 0.1f, 1.0f);
}

float combo_throb(std::uint32_t n, float t) {
    const float depth = std::min(float(n) / 5.0f, 1.5f);
    const float speed = float(std::min(n, 20u)) * 0.5f + 6.0f;
    return 1.0f + depth * std::abs(std::sin(speed * t)) * 0.035f;
}

void update_combo(eng::Res<eng::Time> time, std::optional<eng::Res<economy::Stats>> stats,
                  eng::Local<ComboLines> lines,
                  eng::Query<eng::Entity, eng::Mut<eng::Visibility>, ui::UiTransform&, const ui_kit::Anim*,
                             eng::With<ComboPanel>>
                      panels,
                  Marked<ComboTier> tiers, Marked<ComboText> chain_texts, Marked<ComboMult> mults,
                  eng::Query<eng::Mut<ui::TextColor>, eng::With<ComboTier>> tier_colours,
                  eng::Query<eng::Mut<ui::Node>, eng::With<ComboFill>> fills, Texts texts, eng::Commands commands) {
    if (!stats) return;
    const economy::Stats& s = **stats;
    const std::uint32_t n = s.combo;
    const bool shown = n >= kShownFrom;
    const ComboTierLook tier = combo_tier(n);
    const float elapsed = time->elapsed_secs();

    panels.each([&](eng::Entity e, eng::Mut<eng::Visibility> visibility, ui::UiTransform& tf,
                    const ui_kit::Anim* anim) {
        const bool was_hidden = visibility->mode == eng::Visibility::Hidden;
        visibility.write().mode = shown ? eng::Visibility::Inherited : eng::Visibility::Hidden;
        if (!shown) return;
        if (was_hidden)
            commands.entity(e).insert(ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, 0.0f, 0.0f, 0.45f});
        else if (tier.word != lines->last_word)
            commands.entity(e).insert(ui_kit::Anim{ui_kit::AnimKind::Wobble, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f});
        else if (!anim)
            tf.scale = glm::vec2(combo_throb(n, elapsed));
    });
    // A new chain always pops in rather than bumps.
    lines->last_word = shown ? tier.word : std::string_view();

    ComboLines& l = *lines;
    l.chain.clear();
    if (shown) fmt::format_to(std::back_inserter(l.chain), "+${}   chain x{}", format_thousands(s.combo_bank), n);
    chain_texts.each([&](eng::Entity e) { show_text(texts, e, l.chain); });
    l.word.clear();
    fmt::format_to(std::back_inserter(l.word), "{} COMBO", tier.word);
    tiers.each([&](eng::Entity e) { show_text(texts, e, l.word); });
    tier_colours.each([&](eng::Mut<ui::TextColor> colour) { colour.write().color = tier.colour; });
    l.mult.clear();
    fmt::format_to(std::back_inserter(l.mult), "x{:.2f}", combo_multiplier(n));
    mults.each([&](eng::Entity e) { show_text(texts, e, l.mult); });
    const float ratio = s.combo_timer / kChainSecs;
    const float fill = ratio > 0.0f ? std::min(ratio, 1.0f) : 0.0f;
    set_width(fills, fill);
}

}  // namespace hud
