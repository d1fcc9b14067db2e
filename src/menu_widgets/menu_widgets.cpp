#include "menu_widgets/menu_widgets.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/ui.h"
#include "ui_kit/ui_kit.h"

namespace menu {
namespace {

namespace ui = eng::ui;

constexpr float kRound = std::numeric_limits<float>::max();

// Menu texts sit on one line height and carry the menu's soft shadow.
void spawn_text(eng::Commands& commands, eng::Entity parent, std::string_view text, float size, glm::vec4 colour,
                bool shadow) {
    auto e = commands.spawn(ui::Node{}, ui::Text{std::string(text)}, ui::TextFont{nullptr, size, 1.0f},
                            ui::TextColor{colour}, eng::ChildOf{parent});
    if (shadow) e.insert(ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}});
}

void spawn_eye(eng::Commands& commands, eng::Entity parent, float a) {
    ui::Node eye;
    eye.width = ui::Val::px(a);
    eye.height = ui::Val::px(a);
    // Small eyes keep a visible rim.
    eye.border = ui::UiRect::all(ui::Val::px(std::max(1.0f, 0.07f * a)));
    const eng::Entity white =
        commands
            .spawn(eye, ui::BorderRadius::all(ui::Val::px(kRound)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 1.0f}},
                   ui::BorderColor::all({0.12f, 0.12f, 0.16f, 1.0f}),
                   ui::BoxShadow{{ui::ShadowStyle{{0.0f, 0.0f, 0.0f, 0.3f}, ui::Val::px(0.0f), ui::Val::px(1.5f),
                                                  ui::Val::px(0.0f), ui::Val::px(3.0f)}}},
                   eng::ChildOf{parent})
            .id();
    ui::Node pupil;
    pupil.position_type = ui::PositionType::Absolute;
    pupil.left = ui::Val::px(0.2f * a);
    pupil.top = ui::Val::px(0.2f * a);
    pupil.width = ui::Val::px(0.46f * a);
    pupil.height = ui::Val::px(0.46f * a);
    commands.spawn(pupil, ui::BorderRadius::all(ui::Val::px(kRound)), ui::BackgroundColor{{0.05f, 0.05f, 0.07f, 1.0f}},
                   ui_kit::GooglyPupil{{}, {}, a}, eng::ChildOf{white});
}

}  // namespace

void spawn_icon_tile(eng::Commands& commands, eng::Entity parent, float a) {
    spawn_eye(commands, parent, a);
    spawn_eye(commands, parent, a);
}

void spawn_label_value_row(eng::Commands& commands, eng::Entity parent, std::string_view key,
                           std::string_view caption) {
    ui::Node cap;
    cap.min_width = ui::Val::px(20.0f);
    cap.padding = {ui::Val::px(6.0f), ui::Val::px(6.0f), ui::Val::px(1.0f), ui::Val::px(3.0f)};
    cap.border = {ui::Val::px(0.0f), ui::Val::px(0.0f), ui::Val::px(0.0f), ui::Val::px(2.5f)};
    cap.justify_content = ui::JustifyContent::Center;
    cap.align_items = ui::AlignItems::Center;
    const eng::Entity keycap =
        commands
            .spawn(cap, ui::BorderRadius::all(ui::Val::px(6.0f)), ui::BackgroundColor{{0.96f, 0.96f, 0.99f, 1.0f}},
                   ui::BorderColor::all({0.62f, 0.64f, 0.72f, 1.0f}), eng::ChildOf{parent})
            .id();
    spawn_text(commands, keycap, key, 11.0f, {0.12f, 0.12f, 0.18f, 1.0f}, false);
    spawn_text(commands, parent, caption, 11.0f, {0.9f, 0.92f, 1.0f, 0.72f}, true);
}

}  // namespace menu
