// Known issues: the first sighting of each glitch is recorded, paid and shown on a card while
// coloured bars flicker over the screen.
#include <algorithm>
#include <bit>
#include <cmath>

#include "glass/glass.h"
#include "glitches/systems.h"
#include "known_issues/known_issues.h"
#include "ui_kit/ui_kit.h"

namespace glitches {
namespace {

namespace ui = eng::ui;

constexpr float kCardWidth = 620.0f;
constexpr float kCardMargin = -kCardWidth / 2.0f;
constexpr float kJitterTime = 0.55f;
constexpr float kMostPerFrame = 0.05f;  // s, the game clock's own cap
constexpr std::size_t kDarkGlass = 0;
constexpr std::size_t kMagentaGlass = 2;
constexpr std::uint32_t kBarCount = 9;
constexpr glm::vec4 kPink{1.0f, 0.15f, 1.0f, 1.0f};
constexpr glm::vec4 kCyan{0.2f, 1.0f, 1.0f, 1.0f};

void hide(eng::Mut<eng::Visibility>& v) {
    if (v->mode != eng::Visibility::Hidden) v.write().mode = eng::Visibility::Hidden;
}
void show(eng::Mut<eng::Visibility>& v) {
    if (v->mode != eng::Visibility::Inherited) v.write().mode = eng::Visibility::Inherited;
}

glm::vec4 line_colour(std::uint8_t role, float t, std::uint32_t k) {
    switch (role) {
        case 0: return kPink;
        case 1: return t < kJitterTime && k % 6 < 2 ? kCyan : glm::vec4(1.0f);
        case 2: return {0.78f, 0.8f, 0.88f, 1.0f};
        default: return kCyan;
    }
}

}  // namespace

void record_found_issues(eng::MessageReader<FeatureSeen> seen, eng::ResMut<economy::Stats> stats,
                         eng::ResMut<Glitches> glitches, eng::MessageWriter<economy::Earn> earnings,
                         eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices) {
    for (const FeatureSeen& f : seen.read()) {
        if (f.id >= 32 || (features_seen(stats.read()) >> f.id) & 1u) continue;
        features_seen(*stats) |= 1u << f.id;
        glitches->issue_queue.push_back(f.id);
        glitches->glitch_flash = std::max(glitches->glitch_flash, 0.45f);
        earnings.write(economy::Earn{"KNOWN ISSUE #" + issue_number(f.id), std::nullopt, 150, false});
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::Glitch});
        sounds.write(common::PlaySfx{std::nullopt, 0.7f, 1.0f, common::Sfx::NoticeChime});
        const std::uint32_t found = features_seen(stats.read());
        if ((found & kAllFeatures) == kAllFeatures) {
            earnings.write(economy::Earn{"100% FEATURE COMPLETE", std::nullopt, 5000, false});
            notices.write(common::Notify{"EVERY KNOWN ISSUE FOUND. YOU ARE NOW HEAD OF QA.", 0});
        } else if (std::popcount(found) == 1) {
            notices.write(
                common::Notify{"Found a bug? No you didn't. It's a feature. (Pause menu > Known Issues)", 2});
        }
    }
}

void show_issue_cards(eng::Res<eng::RealTime> real, eng::ResMut<Glitches> glitches,
                      eng::Res<economy::Stats> stats, Opt<menu::MenuState> menu,
                      eng::Query<eng::Mut<eng::Visibility>, eng::Mut<ui::Node>, eng::Mut<ui::BorderColor>,
                                 eng::Mut<ui::UiTransform>, eng::With<ToastRoot>, eng::Without<GlitchBar>>
                          cards,
                      eng::Query<const ToastLine&, eng::Mut<ui::Text>, eng::Mut<ui::TextColor>> lines,
                      eng::Query<const GlitchBar&, eng::Mut<eng::Visibility>, eng::Mut<ui::Node>,
                                 eng::Mut<ui::BackgroundColor>, eng::Without<ToastRoot>>
                          bars,
                      eng::Local<std::uint32_t> frame) {
    const std::uint32_t k = ++*frame;
    Glitches& g = *glitches;
    g.glitch_flash = std::max(0.0f, g.glitch_flash - real->delta_secs());

    bars.each([&](const GlitchBar& bar, eng::Mut<eng::Visibility> shown, eng::Mut<ui::Node> node,
                  eng::Mut<ui::BackgroundColor> colour) {
        const BarLook look = g.glitch_flash > 0.0f && bar.index < kBarCount ? glitch_bar(bar.index, k) : BarLook{};
        if (!look.shown) return hide(shown);
        show(shown);
        ui::Node& n = node.write();
        n.top = ui::Val::percent(look.top_percent);
        n.height = ui::Val::px(look.height_px);
        n.left = ui::Val::px(look.left_px);
        colour.write().color = look.colour;
    });

    const std::uint8_t screen = menu ? (*menu)->screen : 0;
    const bool screen_allows = screen == menu::MenuState::Closed || screen == menu::MenuState::Console;
    auto hide_cards = [&] {
        cards.each([](eng::Mut<eng::Visibility> v, eng::Mut<ui::Node>, eng::Mut<ui::BorderColor>,
                      eng::Mut<ui::UiTransform>) { hide(v); });
    };
    if (g.issue_queue.empty() || !screen_allows) return hide_cards();

    const std::uint8_t id = g.issue_queue.front();
    const float t0 = g.issue_card_time;
    const float duration = g.issue_queue.size() == 1 ? 5.0f : 2.6f;
    // On the real clock: an open console stops the game's, and the card must still play out there.
    // Capped as the game's clock is, so a stall does not skip a card.
    g.issue_card_time += std::min(real->delta_secs(), kMostPerFrame);
    const float t = g.issue_card_time;
    if (t > duration) {
        g.issue_queue.pop_front();
        g.issue_card_time = 0.0f;
        return hide_cards();
    }

    const std::uint32_t found = static_cast<std::uint32_t>(std::popcount(features_seen(*stats)));
    const float alpha = card_alpha(t, duration);
    lines.each([&](const ToastLine& line, eng::Mut<ui::Text> text, eng::Mut<ui::TextColor> colour) {
        if (t0 == 0.0f) {
            const auto& row = known_issues::KNOWN_ISSUES[std::min<std::size_t>(id, known_issues::kIssueCount - 1)];
            switch (line.role) {
                // Written over the lines' kept texts, which take a card's longest once.
                case 0: write_card_header(text.write().text, id, found); break;
                case 1: text.write().text.assign(row.name); break;
                case 2: text.write().text.assign(row.description); break;
                default: write_card_status(text.write().text, id); break;
            }
        }
        glm::vec4 c = line_colour(line.role, t, k);
        c.a = alpha;
        if (colour->color != c) colour.write().color = c;
    });

    const bool jitter = t < kJitterTime;
    const float v = static_cast<float>(mix32(k) >> 8) * (1.0f / 16777216.0f);
    const float margin = jitter ? (v - 0.5f) * 34.0f + kCardMargin : kCardMargin;
    const glm::vec4 border = jitter && (k & 2u) == 0 ? kCyan : kPink;
    const float scale = card_scale(t, duration);
    cards.each([&](eng::Mut<eng::Visibility> shown, eng::Mut<ui::Node> node, eng::Mut<ui::BorderColor> edge,
                   eng::Mut<ui::UiTransform> transform) {
        show(shown);
        if (node->margin.left != ui::Val::px(margin)) node.write().margin.left = ui::Val::px(margin);
        if (edge->top != border) edge.write() = ui::BorderColor::all(border);
        if (transform->scale != glm::vec2(scale)) transform.write().scale = glm::vec2(scale);
    });
}

void spawn_glitch_ui(eng::Commands commands) {
    // The developer console along the bottom, growing upward with its text.
    ui::Node panel;
    panel.position_type = ui::PositionType::Absolute;
    panel.left = ui::Val::px(16.0f);
    panel.right = ui::Val::px(16.0f);
    panel.bottom = ui::Val::px(16.0f);
    panel.padding = ui::UiRect{ui::Val::px(16.0f), ui::Val::px(16.0f), ui::Val::px(12.0f), ui::Val::px(12.0f)};
    panel.border = ui::UiRect::all(ui::Val::px(1.5f));
    const eng::Entity console =
        commands
            .spawn(ConsoleRoot{}, panel, eng::Visibility{eng::Visibility::Hidden},
                   ui::BorderColor::all({0.3f, 1.0f, 0.4f, 0.7f}), ui::BorderRadius::all(ui::Val::px(16.0f)),
                   ui::MaterialNode{glass::style_material(kDarkGlass)},
                   ui::BoxShadow{{ui::ShadowStyle{{0.0f, 0.05f, 0.0f, 0.5f}, ui::Val::px(0.0f), ui::Val::px(6.0f),
                                                  ui::Val::px(0.0f), ui::Val::px(20.0f)}}},
                   ui::GlobalZIndex{70}, ui::Pickable::ignore(), eng::Name{"Developer console"})
            .id();
    commands.spawn(ConsoleText{}, ui::Node{}, ui::Text{}, ui::TextFont{nullptr, 15.0f},
                   ui::TextColor{glm::vec4(0.35f, 1.0f, 0.45f, 1.0f)}, ui::Pickable::ignore(), eng::ChildOf{console});

    ui::Node card;
    card.position_type = ui::PositionType::Absolute;
    card.left = ui::Val::percent(50.0f);
    card.margin.left = ui::Val::px(kCardMargin);
    card.top = ui::Val::px(150.0f);
    card.width = ui::Val::px(kCardWidth);
    card.padding = ui::UiRect{ui::Val::px(18.0f), ui::Val::px(18.0f), ui::Val::px(14.0f), ui::Val::px(14.0f)};
    card.row_gap = ui::Val::px(3.0f);
    card.flex_direction = ui::FlexDirection::Column;
    card.border = ui::UiRect::all(ui::Val::px(2.0f));
    // The card is a piece of the HUD: it stands on a layer that hides with it (F2, a photo),
    // while the card's own visibility says whether a card is up.
    const eng::Entity layer =
        commands.spawn(ui_kit::whole_screen(), eng::Visibility{}, ui::Pickable::ignore(), common::HudPiece{}, eng::Name{"Known-issue layer"})
            .id();
    const eng::Entity root =
        commands
            .spawn(ToastRoot{}, card, eng::Visibility{eng::Visibility::Hidden},
                   ui::BorderColor::all({1.0f, 0.1f, 1.0f, 1.0f}), ui::BorderRadius::all(ui::Val::px(20.0f)),
                   ui::MaterialNode{glass::style_material(kMagentaGlass)},
                   ui::BoxShadow{{ui::ShadowStyle{{0.1f, 0.0f, 0.1f, 0.5f}, ui::Val::px(0.0f), ui::Val::px(8.0f),
                                                  ui::Val::px(0.0f), ui::Val::px(22.0f)}}},
                   ui::UiTransform{}, ui::GlobalZIndex{40}, ui::Pickable::ignore(), eng::Name{"Known-issue card"},
                   eng::ChildOf{layer})
            .id();
    constexpr float kSizes[] = {13.0f, 28.0f, 14.0f, 12.0f};
    constexpr std::size_t kLineRoom = 160;
    for (std::uint8_t role = 0; role < 4; ++role)
        commands.spawn(ToastLine{role}, ui::Node{}, ui::Text{ui::text_room(kLineRoom)},
                       ui::TextFont{nullptr, kSizes[role]},
                       ui::TextColor{glm::vec4(1.0f)}, ui::TextShadow{}, ui::Pickable::ignore(), eng::ChildOf{root});
    for (std::uint8_t i = 0; i < kBarCount; ++i) {
        ui::Node bar;
        bar.position_type = ui::PositionType::Absolute;
        bar.width = ui::Val::percent(100.0f);
        bar.height = ui::Val::px(8.0f);
        commands.spawn(GlitchBar{i}, bar, eng::Visibility{eng::Visibility::Hidden}, ui::BackgroundColor{},
                       ui::GlobalZIndex{45}, ui::Pickable::ignore());
    }
}

}  // namespace glitches
