// The top centre and the middle of the screen: compass, banner, warning, combo panel,
// the popup layer, crosshair, aim hint, and the message log.
#include <array>
#include <numbers>
#include <string_view>

#include "hud/build.h"

namespace hud {

using namespace build;

namespace {

constexpr std::array<std::string_view, 8> kHeadings{"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
constexpr std::array<glm::vec4, 6> kMarkColours{kGold, kRed, kGreen, kPurple, kPink, kBlue};

// Centred on the point its left offset names.
ui::UiTransform pulled_left() { return {pct(-50.0f), pct(0.0f), glm::vec2(1.0f), 0.0f}; }

void spawn_compass(eng::Commands& commands, eng::Entity root) {
    ui::Node n = sized(absolute(), 560, 44);
    n.left = pct(50.0f);
    n.top = px(10.0f);
    n.margin.left = px(-280.0f);
    n.overflow = ui::Overflow::clip();
    const eng::Entity compass = spawn_glass(commands, root, n, 14.0f, 0, Compass{}).id();

    ui::Node tick = sized(absolute(), 2, 8);
    tick.left = pct(50.0f);
    tick.top = px(0.0f);
    tick.margin.left = px(-1.0f);
    spawn_node(commands, compass, tick, ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.8f}});

    for (std::size_t i = 0; i < kHeadings.size(); ++i) {
        const bool cardinal = i % 2 == 0;
        ui::Node h = absolute();
        h.top = px(cardinal ? 12.0f : 14.0f);
        const glm::vec4 colour = i == 0 ? kRed : cardinal ? kTextWhite : kTextFaint;
        spawn_flat_text(commands, compass, std::string(kHeadings[i]), cardinal ? 15.0f : 11.0f, colour, h)
            .insert(CompassHeading{i}, pulled_left(), inherited());  // the strip hides the points behind
    }

    for (std::size_t i = 0; i < kMarkColours.size(); ++i) {
        ui::Node m = absolute();
        m.top = px(2.0f);
        m.flex_direction = ui::FlexDirection::Column;
        m.align_items = ui::AlignItems::Center;
        const eng::Entity mark = spawn_node(commands, compass, hidden(m), CompassMark{i}, pulled_left()).id();
        spawn_node(commands, mark, sized({}, 11, 11), ui::BackgroundColor{kMarkColours[i]},
                   ui::BorderColor::all({0.0f, 0.0f, 0.0f, 0.5f}),
                   ui::UiTransform{ui::Zero, ui::Zero, glm::vec2(1.0f), std::numbers::pi_v<float> / 4.0f});
        ui::Node label;
        label.margin.top = px(1.0f);
        label.padding = sides(5, 5, 1, 1);
        spawn_flat_text(commands, mark, "", 11.0f, kMarkColours[i], label)
            .insert(CompassMarkText{i}, corners(6.0f), ui::BackgroundColor{{0.04f, 0.04f, 0.1f, 0.72f}},
                    ui::UiTransform{});  // moves the label inwards at the strip's ends
    }
}

// A banner's or a warning's longest line: a time trial's, with both towns' names.
constexpr std::size_t kBannerRoom = 160;

void spawn_banner(eng::Commands& commands, eng::Entity root) {
    ui::Node n = centred(absolute());
    n.left = pct(50.0f);
    n.top = px(64.0f);
    n.width = px(640.0f);
    n.margin.left = px(-320.0f);
    n.padding = sides(18, 18, 10, 10);
    const eng::Entity banner = spawn_glass(commands, root, n, 24.0f, 0, Banner{}, ui::UiTransform{}, invisible()).id();
    spawn_text(commands, banner, ui::text_room(kBannerRoom), 24.0f, kGold)
        .insert(ui::TextLayoutOptions{ui::LineBreak::WordBoundary, ui::Justify::Center});
}

// Room either side of the middle pieces, short of the left column and the task cards.
constexpr float kMiddleMargin = 8.0f;
// A long warning wraps before the left column on the narrowest screen.
constexpr float kWarningWidest = kNarrowestUi - 2.0f * (kColumnLeft + kColumnWidest + kMiddleMargin);
// The aim hint, between the left column and the popups' leftmost spot on the narrowest screen.
constexpr float kAimHintWidest =
    kNarrowestUi * kPopupsLeftmost / 100.0f - 2.0f * kMiddleMargin - kColumnLeft - kColumnWidest;

void spawn_warning(eng::Commands& commands, eng::Entity root) {
    ui::Node n = centred(absolute());
    // Below the band where the reward stamps slam down.
    n.top = pct(35.0f);
    n.width = pct(100.0f);
    const eng::Entity warning = spawn_node(commands, root, n, Warning{}, invisible()).id();
    ui::Node text;
    text.max_width = px(kWarningWidest);
    spawn_text(commands, warning, ui::text_room(kBannerRoom), 32.0f, kRed, text)
        .insert(ui::TextLayoutOptions{ui::LineBreak::WordBoundary, ui::Justify::Center});
}

void spawn_combo(eng::Commands& commands, eng::Entity root) {
    ui::Node n = centred(absolute());
    n.left = px(0.0f);
    n.right = px(0.0f);
    n.top = px(124.0f);
    const eng::Entity row = spawn_node(commands, root, n).id();

    ui::Node p;
    p.min_width = px(300.0f);
    p.padding = sides(16, 16, 8, 10);
    p.flex_direction = ui::FlexDirection::Column;
    p.row_gap = px(4.0f);
    p.align_items = ui::AlignItems::Center;
    // The one panel of the HUD in the warm glass.
    const eng::Entity panel =
        spawn_glass(commands, row, p, 20.0f, 3, ComboPanel{}, ui::UiTransform{}, invisible()).id();

    ui::Node title_row;
    title_row.column_gap = px(10.0f);
    title_row.align_items = ui::AlignItems::Center;
    const eng::Entity title = spawn_node(commands, panel, title_row).id();
    spawn_text(commands, title, "NICE COMBO", 24.0f, kGold).insert(ComboTier{});
    ui::Node pill;
    pill.padding = sides(9, 9, 1, 1);
    const eng::Entity gold_pill = spawn_tinted(commands, title, pill, 12.0f, kGold).id();
    spawn_flat_text(commands, gold_pill, "x1.00", 18.0f, {glm::vec3(kGold) * glm::vec3(0.16f, 0.16f, 0.18f), 1.0f})
        .insert(ComboMult{});

    spawn_text(commands, panel, "", 14.0f, {1.0f, 0.82f, 0.6f, 1.0f}).insert(ComboText{});
    spawn_meter(commands, panel, 270.0f, 7.0f, kRed, ComboFill{});
}

void spawn_popup_layer(eng::Commands& commands, eng::Entity root) {
    ui::Node n = absolute();
    n.width = pct(100.0f);
    n.height = pct(100.0f);
    spawn_node(commands, root, n, PopupLayer{});
}

void spawn_crosshair(eng::Commands& commands, eng::Entity root) {
    ui::Node n = sized(absolute(), 10, 10);
    n.left = pct(50.0f);
    n.top = pct(50.0f);
    n.margin.left = n.margin.top = px(-5.0f);
    n.border = ui::UiRect::all(px(2.0f));
    spawn_node(commands, root, n, Crosshair{}, corners(kPill), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.95f}},
               ui::BorderColor::all({0.0f, 0.0f, 0.05f, 0.55f}));
}

void spawn_aim_hint(eng::Commands& commands, eng::Entity root) {
    // Below and left of the crosshair, clear of the popups rising from its middle rightwards,
    // and of the left column and the key help: a longer hint wraps.
    ui::Node n = absolute();
    n.right = pct(100.0f - kPopupsLeftmost);
    n.top = pct(50.0f);
    n.margin.right = px(kMiddleMargin);
    n.max_width = px(kAimHintWidest);
    n.margin.top = px(12.0f);
    n.padding = sides(10, 10, 4, 4);
    const eng::Entity hint = spawn_glass(commands, root, n, 12.0f, 0, AimHint{}, invisible()).id();
    spawn_text(commands, hint, "", 13.0f, kTextWhite).insert(AimHintText{});
}

void spawn_log(eng::Commands& commands, eng::Entity root) {
    ui::Node n = absolute();
    n.left = px(16.0f);
    // Above the shortcut strip's three rows, and narrow enough to end before the build panel
    // in the middle (860 px wide on the 1600 px wide UI).
    n.bottom = px(96.0f);
    n.max_width = px(350.0f);
    n.padding = sides(12, 12, 8, 8);
    const eng::Entity log = spawn_glass(commands, root, n, 14.0f, 0, LogPanel{}, invisible()).id();
    // Room for six long notices, taken as the log is made: the lines that come in play fit.
    spawn_text(commands, log, ui::text_room(kMaxLogLines * 100), 13.0f, kTextWhite).insert(LogText{});
}

}  // namespace

void build::spawn_centre(eng::Commands& commands, eng::Entity root) {
    spawn_compass(commands, root);
    spawn_banner(commands, root);
    spawn_warning(commands, root);
    spawn_combo(commands, root);
    spawn_popup_layer(commands, root);
    spawn_crosshair(commands, root);
    spawn_aim_hint(commands, root);
    spawn_log(commands, root);
}

}  // namespace hud
