#include <string>

#include "engine/ui.h"
#include "flight/flight.h"

namespace flight {
namespace {

namespace ui = eng::ui;

constexpr glm::vec4 kReadout{0.97f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 kClimb{0.32f, 0.93f, 0.64f, 1.0f};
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
