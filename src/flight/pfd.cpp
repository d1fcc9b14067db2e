// The flight display: its panel, built once and hidden, and every frame shown or hidden and
// redrawn from the flight: the horizon's cells, the readouts and the blinking warning.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "engine/ui.h"
#include "flight/flight.h"
#include "ui_kit/ui_kit.h"

namespace flight {
namespace {

namespace ui = eng::ui;

constexpr glm::vec4 kReadout{0.97f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 kClimb{0.32f, 0.93f, 0.64f, 1.0f};
constexpr glm::vec4 kDescend{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kHeading{0.9f, 0.92f, 1.0f, 0.72f};
constexpr glm::vec4 kWarning{1.0f, 0.4f, 0.32f, 1.0f};
constexpr glm::vec4 kLabel{0.9f, 0.92f, 1.0f, 0.45f};
constexpr glm::vec4 kSky{0.25f, 0.55f, 0.95f, 1.0f};
constexpr glm::vec4 kGround{0.45f, 0.28f, 0.12f, 1.0f};
constexpr glm::vec4 kFrameGround{0.35f, 0.22f, 0.1f, 1.0f};
constexpr glm::vec4 kFrameBorder{1.0f, 1.0f, 1.0f, 0.6f};
constexpr glm::vec4 kSymbol{1.0f, 0.83f, 0.26f, 1.0f};
constexpr float kPane = 146.0f;
constexpr float kBorder = 2.0f;
constexpr float kHalfPane = 73.0f;
constexpr float kPitchScale = 3.0f;  // px per degree
constexpr float kPitchLimit = 40.0f;
constexpr float kLevel = 0.001f;     // |sin roll| below this draws the horizon flat

ui::TextShadow shadow() { return ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}}; }

void label(eng::Commands& commands, eng::Entity parent, const char* text) {
    commands.spawn(ui::Node{}, ui::Text{text}, ui::TextFont{nullptr, 10.0f}, ui::TextColor{kLabel}, shadow(),
                   eng::ChildOf{parent});
}

void readout(eng::Commands& commands, eng::Entity parent, std::uint8_t kind, std::string text, float size,
             glm::vec4 colour) {
    commands.spawn(ui::Node{}, ui::Text{std::move(text)}, ui::TextFont{nullptr, size}, ui::TextColor{colour}, shadow(),
                   PfdText{kind}, eng::ChildOf{parent});
}

eng::Entity column(eng::Commands& commands, eng::Entity parent, float width) {
    ui::Node n;
    n.width = ui::Val::px(width);
    n.flex_direction = ui::FlexDirection::Column;
    n.align_items = ui::AlignItems::Center;
    n.justify_content = ui::JustifyContent::Center;
    n.row_gap = ui::Val::px(2.0f);
    return commands.spawn(n, eng::ChildOf{parent}).id();
}

void mark(eng::Commands& commands, eng::Entity frame, float left, float top, float w, float h) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(left);
    n.top = ui::Val::px(top);
    n.width = ui::Val::px(w);
    n.height = ui::Val::px(h);
    commands.spawn(n, ui::BackgroundColor{kSymbol}, ui::BorderRadius::all(ui::Val::px(2.0f)), eng::ChildOf{frame});
}

void horizon(eng::Commands& commands, eng::Entity parent) {
    ui::Node f;
    f.width = f.height = ui::Val::px(150.0f);
    f.border = ui::UiRect::all(ui::Val::px(kBorder));
    f.overflow = ui::Overflow::clip();
    const eng::Entity frame =
        commands
            .spawn(f, ui::BorderColor::all(kFrameBorder), ui::BorderRadius::all(ui::Val::px(12.0f)),
                   ui::BackgroundColor{kFrameGround}, eng::ChildOf{parent})
            .id();
    ui::Node p;
    p.width = p.height = ui::Val::px(kPane);
    p.flex_direction = ui::FlexDirection::Column;
    const eng::Entity pane = commands.spawn(p, eng::ChildOf{frame}).id();
    const float row_height = kPane / static_cast<float>(kHorizonRows);
    for (std::uint8_t r = 0; r < kHorizonRows; ++r) {
        ui::Node rn;
        rn.width = ui::Val::px(kPane);
        rn.height = ui::Val::px(row_height);
        rn.flex_shrink = 0.0f;
        const eng::Entity row = commands.spawn(rn, eng::ChildOf{pane}).id();
        ui::Node sky;
        sky.width = ui::Val::px(0.0f);
        sky.height = ui::Val::percent(100.0f);
        commands.spawn(sky, ui::BackgroundColor{kSky}, HorizonCell{r, false}, eng::ChildOf{row});
        ui::Node ground;
        ground.flex_grow = 1.0f;
        ground.height = ui::Val::percent(100.0f);
        commands.spawn(ground, ui::BackgroundColor{kGround}, HorizonCell{r, true}, eng::ChildOf{row});
    }
    // The aircraft symbol, over the pane, placed from the frame's outer corner: absolute
    // nodes are placed inside the border.
    mark(commands, frame, 33.0f - kBorder, 74.0f - kBorder, 34.0f, 4.0f);
    mark(commands, frame, 83.0f - kBorder, 74.0f - kBorder, 34.0f, 4.0f);
    mark(commands, frame, 72.0f - kBorder, 72.0f - kBorder, 6.0f, 8.0f);
}

}  // namespace

void fill_pfd(eng::Commands& commands, eng::Entity root) {
    const eng::Entity speed = column(commands, root, 92.0f);
    label(commands, speed, "SPEED");
    readout(commands, speed, 0, "0", 22.0f, kReadout);
    label(commands, speed, "km/h");

    horizon(commands, root);

    const eng::Entity altitude = column(commands, root, 120.0f);
    label(commands, altitude, "ALTITUDE");
    readout(commands, altitude, 1, "0 m", 20.0f, kReadout);
    readout(commands, altitude, 2, "", 12.0f, kClimb);
    readout(commands, altitude, 3, "HDG 000", 12.0f, kHeading);
    readout(commands, altitude, 4, "", 13.0f, kWarning);
}

}  // namespace flight

namespace flight {

HorizonPaint horizon_cell(float pitch, float roll, std::uint8_t row, bool filler) {
    const float r = glm::radians(roll);
    const float s = std::sin(r);
    const float c = std::cos(r);
    const float t = std::clamp(pitch, -kPitchLimit, kPitchLimit) * kPitchScale;
    // The row centre's offset from the box centre, downwards positive; row 24 lies on it.
    const float y = ((static_cast<float>(row) + 0.5f) * kPane / static_cast<float>(kHorizonRows) - kHalfPane) * c;
    HorizonPaint p;
    if (std::abs(s) < kLevel) {
        p.width = t < y ? 0.0f : kPane;
        p.ground = filler;
    } else {
        p.width = std::clamp((t - y) / s + kHalfPane, 0.0f, kPane);
        p.ground = (s > 0.0f) == filler;
    }
    if (!std::isfinite(p.width)) p.width = 0.0f;
    return p;
}

std::string_view cockpit_warning(const Flight& f) {
    if (f.height_agl < 60.0f && f.vertical_speed < -9.0f) return "PULL UP";
    if (f.height_agl > 5.0f && f.speed_kmh < 50.0f) return "STALL";
    if (std::abs(f.roll) > 60.0f) return "BANK ANGLE";
    return {};
}

void write_pfd_text(std::uint8_t kind, const Flight& f, std::string_view warning, std::string& out) {
    out.clear();
    auto to = std::back_inserter(out);
    switch (kind) {
        case 0:
            fmt::format_to(to, "{}", eng::round_to<std::int64_t>(f.speed_kmh));
            break;
        case 1:
            // Above the ground or the sea, as the vehicle panel's ALT: a world height of 71 m
            // over a runway at 64 m read as a climb the player never made.
            fmt::format_to(to, "{} m", eng::round_to<std::int64_t>(f.height_agl));
            break;
        case 2:
            fmt::format_to(to, "{} {:.1f} m/s", f.vertical_speed >= 0.0f ? "UP" : "DOWN", std::abs(f.vertical_speed));
            break;
        case 3:
            fmt::format_to(to, "HDG {:03}", eng::round_to<std::int64_t>(f.heading));
            break;
        default:
            out.append(warning);
            break;
    }
}

void spawn_pfd(eng::Commands commands, eng::Query<eng::Entity, eng::With<Pfd>> existing) {
    if (existing.count() > 0) return;
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(50.0f);
    n.margin.left = ui::Val::px(-205.0f);
    n.bottom = ui::Val::px(118.0f);
    n.width = ui::Val::px(410.0f);
    n.padding = ui::UiRect::all(ui::Val::px(10.0f));
    n.flex_direction = ui::FlexDirection::Row;
    n.column_gap = ui::Val::px(12.0f);
    n.display = ui::Display::None;
    const eng::Entity root = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., Pfd{}, ui::GlobalZIndex{5}).id(); },
        ui_kit::glass_panel(n, 18.0f, 0));
    fill_pfd(commands, root);
}

void update_pfd(eng::Res<eng::Time> time, eng::Res<Flight> flight, std::optional<eng::Res<common::UiFocus>> focus,
                std::optional<eng::Res<hud::HudState>> hud, eng::Query<eng::Mut<ui::Node>, eng::With<Pfd>> roots,
                eng::Query<const HorizonCell&, eng::Mut<ui::Node>, eng::Mut<ui::BackgroundColor>, eng::Without<Pfd>> cells,
                eng::Query<const PfdText&, eng::Mut<ui::Text>, eng::Mut<ui::TextColor>> texts,
                eng::Local<std::string> scratch) {
    const Flight& f = *flight;
    const bool shown = f.flying && !(focus && (*focus)->ui_open) && !(hud && (*hud)->hidden);
    const ui::Display display = shown ? ui::Display::Flex : ui::Display::None;
    roots.each([&](eng::Mut<ui::Node> node) {
        if (node->display != display) node.write().display = display;
    });
    if (!shown) return;

    cells.each([&](const HorizonCell& cell, eng::Mut<ui::Node> node, eng::Mut<ui::BackgroundColor> background) {
        const HorizonPaint p = horizon_cell(f.pitch, f.roll, cell.row, cell.ground);
        const glm::vec4 colour = p.ground ? kGround : kSky;
        if (background->color != colour) background.write().color = colour;
        if (!cell.ground && node->width != ui::Val::px(p.width)) node.write().width = ui::Val::px(p.width);
    });

    // About 0.79 s on, 0.79 s off.
    const bool blink_on = std::sin(time->elapsed_secs_f64() * 4.0) > 0.0;
    const std::string_view warning = blink_on ? cockpit_warning(f) : std::string_view{};
    std::string& text = *scratch;
    texts.each([&](const PfdText& kind, eng::Mut<ui::Text> shown_text, eng::Mut<ui::TextColor> colour) {
        write_pfd_text(kind.kind, f, warning, text);
        if (shown_text->text != text) shown_text.write().text = text;
        if (kind.kind == 2) {
            const glm::vec4 c = f.vertical_speed >= 0.0f ? kClimb : kDescend;
            if (colour->color != c) colour.write().color = c;
        }
    });
}

}  // namespace flight
