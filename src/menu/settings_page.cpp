#include "menu/settings_page.h"

#include <string>
#include <tuple>

#include "audio/audio_settings.h"
#include "engine/ui.h"
#include "menu/helpers.h"
#include "menu_widgets/menu_widgets.h"
#include "settings/settings.h"
#include "ui_kit/ui_kit.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

// A node that takes the row's free width, so the buttons line up at the right edge.
eng::Entity spawn_growing_text(eng::Commands& commands, eng::Entity row, std::string text, float size,
                               glm::vec4 colour) {
    ui::Node holder;
    holder.flex_grow = 1.0f;
    holder.min_width = ui::Val::px(0.0f);
    const eng::Entity grow = commands.spawn(holder, eng::ChildOf{row}).id();
    spawn_text(commands, grow, std::move(text), size, colour);
    return grow;
}

void spawn_section(eng::Commands& commands, eng::Entity panel, std::string_view section, bool first) {
    const eng::Entity heading = spawn_text(commands, panel, std::string(section), 13.0f, palette::kGold);
    ui::Node node;
    node.margin.left = ui::Val::px(4.0f);
    node.margin.top = ui::Val::px(first ? 2.0f : 10.0f);
    commands.entity(heading).insert(node);
}

void spawn_row(eng::Commands& commands, eng::Entity panel, const SettingsRow& row, std::size_t n,
               const PageInputs& page, const settings::Settings& values, const audio::AudioSettings& radio) {
    ui::Node node = centred_flex(ui::FlexDirection::Row, 10.0f);
    node.padding = ui::UiRect::axes(ui::Val::px(14.0f), ui::Val::px(6.0f));
    const Entrance in = entrance(page.screen_changed, 0.06f + 0.03f * static_cast<float>(n), kSlide);
    const eng::Entity line =
        commands
            .spawn(node, ui::BorderRadius::all(ui::Val::px(12.0f)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.05f}},
                   ui_kit::Anim{ui_kit::AnimKind::SlideIn, -30.0f, 0.0f, in.delay, in.elapsed, kSlide},
                   ui::UiTransform{}, eng::ChildOf{panel})
            .id();
    spawn_growing_text(commands, line, std::string(settings_row_label(row, page.difficulty)), 14.0f,
                       palette::kNearWhite);

    std::string value = settings::value_label(row.row, values, radio);
    if (is_toggle_row(row.row)) {
        spawn_button(commands, line, std::move(value), pack(MenuAction::adjust_setting(1, row.row)), true, 90.0f);
        return;
    }
    spawn_button(commands, line, "-", pack(MenuAction::adjust_setting(-1, row.row)), true, 44.0f);
    ui::Node box;
    box.width = ui::Val::px(72.0f);
    box.justify_content = ui::JustifyContent::Center;
    box.align_items = ui::AlignItems::Center;
    const eng::Entity shown = commands.spawn(box, eng::ChildOf{line}).id();
    spawn_text(commands, shown, std::move(value), 15.0f, palette::kGold);
    spawn_button(commands, line, "+", pack(MenuAction::adjust_setting(1, row.row)), true, 44.0f);
}

void spawn_privacy_line(eng::Commands& commands, eng::Entity panel) {
    ui::Node node = centred_flex(ui::FlexDirection::Row, 10.0f);
    node.padding = ui::UiRect::axes(ui::Val::px(14.0f), ui::Val::px(4.0f));
    const eng::Entity line = commands.spawn(node, eng::ChildOf{panel}).id();
    spawn_growing_text(commands, line, "What the game sends (nearly nothing), and the terms: on the website.", 13.0f,
                       palette::kMuted);
    spawn_button(commands, line, "PRIVACY & TERMS", pack({K::OpenPrivacyPage}), true, 190.0f);
}

void spawn_back(eng::Commands& commands, eng::Entity panel) {
    ui::Node node;
    node.margin.top = ui::Val::px(6.0f);
    node.justify_content = ui::JustifyContent::Center;
    const eng::Entity holder = commands.spawn(node, eng::ChildOf{panel}).id();
    spawn_button(commands, holder, "BACK (ESC)", pack({K::Back}), true, 200.0f);
}

}  // namespace

const std::array<SettingsRow, 17> kSettingsRows{{
    {0, "THIS WORLD", ""},
    {11, "GRAPHICS & SPEED",
     "Graphics (FAST: smoothest; PRETTY: shadows and trees all the way out; GORGEOUS: soft shading in every "
     "corner and smooth edges, for a strong graphics card)"},
    {15, "GRAPHICS & SPEED", "The look (a filter over everything: for photos, or just because)"},
    {12, "GRAPHICS & SPEED", "Traffic on the roads (less is smoother)"},
    {9, "GRAPHICS & SPEED", "Show FPS"},
    {1, "SOUND", "Master volume"},
    {2, "SOUND", "Music volume"},
    {3, "SOUND", "Sound effects"},
    {4, "MOUSE & CAMERA", "Mouse sensitivity"},
    {8, "MOUSE & CAMERA", "Invert mouse Y"},
    {5, "MOUSE & CAMERA", "Field of view"},
    {6, "COMFORT & HELP", "Screen shake"},
    {7, "COMFORT & HELP", "Reduced motion (no shake, hit-stop, slow-mo or speed lines)"},
    {10, "COMFORT & HELP", "Guide arrow (points at your next task)"},
    {13, "THE ISLAND", "Island memory (how soon what you break gets mended; FOREVER: never)"},
    {14, "THE ISLAND", "Seasons (Halloween and the like, when the calendar says so)"},
    {16, "PRIVACY", "Ask the website about a newer version (once, when the game starts; nothing about you is sent)"},
}};

bool is_toggle_row(std::uint8_t row) { return row < 32 && ((kToggleRows >> row) & 1u) != 0; }

std::string_view settings_row_label(const SettingsRow& row, std::uint8_t difficulty) {
    if (row.row != 0) return row.label;
    switch (difficulty) {
    case 0: return "Difficulty (this world): pays half as much again; the police are easily bored, and no helicopter";
    case 2: return "Difficulty (this world): the police as they always were, relentless; pays a bit less";
    default: return "Difficulty (this world): the police can be lost, and the helicopter isn't perfect";
    }
}

void build_settings_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const eng::Entity panel = spawn_column_page(commands, column, 760.0f, 7.0f, page);

    spawn_page_heading(commands, panel, "SETTINGS", 32.0f, 22.0f);
    spawn_text(commands, panel, "Make it yours. These are saved with your game.", 12.0f, palette::kMuted);
    if (page.software_renderer)
        spawn_text(commands, panel,
                   "This machine draws the game on a software renderer, which is slow: FAST suits it best.", 12.0f,
                   palette::kCoral);

    // A page built without the game's settings (a bare test app) shows the defaults.
    const settings::Settings defaults;
    const audio::AudioSettings quiet;
    const settings::Settings& values = page.settings ? *page.settings : defaults;
    const audio::AudioSettings& radio = page.radio ? *page.radio : quiet;

    std::string_view section;
    for (std::size_t n = 0; n < kSettingsRows.size(); ++n) {
        const SettingsRow& row = kSettingsRows[n];
        if (row.section != section) {
            spawn_section(commands, panel, row.section, n == 0);
            section = row.section;
        }
        spawn_row(commands, panel, row, n, page, values, radio);
    }
    spawn_privacy_line(commands, panel);
    spawn_back(commands, panel);
}

}  // namespace menu
