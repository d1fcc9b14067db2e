// The notices on screen: the banner slides in, the warning blinks, the log fades, and
// popups rise and vanish. All of it runs on the game clock.
#include <algorithm>
#include <cmath>
#include <string>

#include "hud/panels.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr glm::vec3 kLogColour{0.92f, 0.92f, 0.96f};
constexpr float kShadowAlpha = 0.55f;  // of the text's, so a faded line leaves no smudge
constexpr float kPopupLife = 2.4f;
constexpr float kPopupFadeIn = 0.1f;
constexpr float kPopupFadeOut = 0.6f;

void set_visible(eng::Query<eng::Mut<eng::Visibility>>& visibilities, eng::Entity e, bool shown) {
    if (auto v = visibilities.get(e)) v->write().mode = shown ? eng::Visibility::Inherited : eng::Visibility::Hidden;
}

// Ticks a timed notice down; gone once its time is up.
void count_down(std::optional<TimedText>& notice, float dt) {
    if (!notice) return;
    notice->seconds_left -= dt;
    if (notice->seconds_left <= 0.0f) notice.reset();
}

// Writes `text` onto the panel's text children; whether any of them changed.
bool fill_children(eng::Query<const eng::Children&>& children, Texts& texts, eng::Entity panel,
                   const std::string& text) {
    bool changed = false;
    if (const eng::Children* kids = children.get(panel))
        for (eng::Entity child : *kids) changed |= show_text(texts, child, text);
    return changed;
}

void fade_shadow(ui::TextShadow* shadow, float alpha) {
    if (shadow) shadow->color.a = kShadowAlpha * alpha;
}

}  // namespace

bool warning_lit(float seconds_left) { return std::sin(5.0f * seconds_left) > -0.3f; }

float log_alpha(std::span<const TimedText> log) {
    if (log.empty()) return 1.0f;
    return std::clamp(0.5f * log.back().seconds_left, 0.4f, 1.0f);
}

float popup_alpha(float age) {
    if (age > kPopupLife - kPopupFadeOut) return (kPopupLife - age) / kPopupFadeOut;
    return std::min(age / kPopupFadeIn, 1.0f);
}

bool show_text(Texts& texts, eng::Entity e, std::string_view text) {
    auto t = texts.get(e);
    if (!t || (*t)->text == text) return false;
    t->write().text.assign(text);  // into the room the old text had
    return true;
}

void show_notices(eng::Res<eng::Time> time, eng::ResMut<HudState> state, eng::Local<LogLines> log_lines,
                  Marked<Banner> banners,
                  Marked<Warning> warnings, Marked<LogPanel> log_panels, eng::Query<const eng::Children&> children,
                  eng::Query<eng::Mut<eng::Visibility>> visibilities, Texts texts,
                  eng::Query<eng::Mut<ui::Text>, ui::TextColor&, ui::TextShadow*, eng::With<LogText>> log_texts,
                  eng::Commands commands) {
    const float dt = time->delta_secs();
    HudState& hud = *state;
    count_down(hud.banner, dt);
    count_down(hud.warning, dt);

    banners.each([&](eng::Entity e) {
        set_visible(visibilities, e, hud.banner.has_value());
        // The texts stay while hidden, so the same banner again does not slide in again.
        if (hud.banner && fill_children(children, texts, e, hud.banner->text))
            commands.entity(e).insert(ui_kit::Anim{ui_kit::AnimKind::SlideIn, 0.0f, -90.0f, 0.0f, 0.0f, 0.55f});
    });
    warnings.each([&](eng::Entity e) {
        set_visible(visibilities, e, hud.warning && warning_lit(hud.warning->seconds_left));
        if (hud.warning) fill_children(children, texts, e, hud.warning->text);
    });

    for (TimedText& line : hud.log) line.seconds_left -= dt;
    std::erase_if(hud.log, [](const TimedText& line) { return !(line.seconds_left > 0.0f); });
    std::string& joined = log_lines->joined;
    joined.clear();
    for (const TimedText& line : hud.log) {
        if (!joined.empty()) joined += '\n';
        joined += line.text;
    }
    log_panels.each([&](eng::Entity e) { set_visible(visibilities, e, !joined.empty()); });
    const float alpha = log_alpha(hud.log);
    log_texts.each([&](eng::Mut<ui::Text> text, ui::TextColor& colour, ui::TextShadow* shadow) {
        if (text->text != joined) text.write().text.assign(joined);
        colour.color = glm::vec4(kLogColour, alpha);
        fade_shadow(shadow, alpha);
    });
}

void drop_swim_hint(std::optional<eng::Res<player::PlayerState>> player, eng::ResMut<HudState> state) {
    if (!player || !(*player)->vehicle) return;
    const auto swim_hint = [](const TimedText& line) { return line.text == player::kSwimHint; };
    if (std::any_of(state->log.begin(), state->log.end(), swim_hint)) std::erase_if(state->log, swim_hint);
}

void rise_popups(eng::Res<eng::Time> time,
                 eng::Query<eng::Entity, Popup&, eng::Mut<ui::Node>, ui::TextColor&, ui::TextShadow*> popups,
                 eng::Commands commands) {
    const float dt = time->delta_secs();
    popups.each([&](eng::Entity e, Popup& popup, eng::Mut<ui::Node> node, ui::TextColor& colour,
                    ui::TextShadow* shadow) {
        popup.age += dt;
        if (popup.age > kPopupLife) {
            commands.entity(e).despawn();
            return;
        }
        const ui::Val top = ui::Val::percent(popup.start_top - kPopupRise * popup.age);
        if (node->top != top) node.write().top = top;
        colour.color.a = popup_alpha(popup.age);
        fade_shadow(shadow, colour.color.a);
    });
}

void leave_popups_behind(std::optional<eng::Res<player::PlayerState>> player,
                         eng::Query<const eng::GlobalTransform&> places, eng::Local<std::optional<glm::vec3>> last,
                         eng::Query<eng::Entity, const Popup&> popups, eng::Commands commands) {
    std::optional<glm::vec3> now;
    if (player) {
        const std::optional<eng::Entity> who = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (who)
            if (const eng::GlobalTransform* g = places.get(*who)) now = g->translation();
    }
    const bool jumped = now && *last && glm::length(*now - **last) > kLeftBehind;
    if (now) *last = now;
    if (!jumped) return;
    // Those of this frame already speak of where the player is now.
    popups.each([&](eng::Entity e, const Popup& p) {
        if (p.age > 0.0f) commands.entity(e).despawn();
    });
}

}  // namespace hud
