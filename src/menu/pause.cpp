#include "menu/pause.h"

#include <bit>
#include <span>
#include <tuple>

#include <fmt/format.h>

#include "audio/radio.h"
#include "engine/ui.h"
#include "menu/helpers.h"
#include "menu_widgets/menu_widgets.h"
#include "noise/noise.h"
#include "settings/settings.h"
#include "ui_kit/ui_kit.h"
#include "updates/updates.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

struct Control {
    std::string_view key;
    std::string_view caption;
};

struct ControlGroup {
    std::string_view heading;
    std::span<const Control> rows;
};

constexpr Control kOnFoot[] = {
    {"WASD", "walk"},  {"Mouse", "look"},          {"Shift", "sprint"}, {"Space", "jump"},
    {"LMB", "punch / mine"}, {"RMB", "place"},     {"E", "grab"},       {"G", "talk to people"},
    {"F", "get in"},   {"R", "flop"},              {"1-9", "hold an item"}, {"Ctrl", "dive (swimming)"},
};
constexpr Control kDriving[] = {
    {"W / S", "go / brake"}, {"A / D", "steer"},          {"Space", "handbrake"}, {"Shift", "boost"},
    {"R", "flip over"},      {"H", "horn"},               {"Q / E", "roll in the air"},
    {"K", "scenic camera"},  {"F", "get out"},
};
constexpr Control kEverythingElse[] = {
    {"O", "things to do"}, {"Q", "your phone"},  {"H", "dance (on foot): a conga"}, {"Tab", "garage"},
    {"B", "toys"},         {"J", "journal"},     {"M", "map"},                      {"P", "photo"},
    {"Y", "radio"},        {"T", "skip a task"}, {"F1", "help"},                    {"F2", "hide HUD"},
    {"F3", "live counts"}, {"I (hold)", "give up to the police"},       {"Arrows", "menus, no mouse"},
};
constexpr ControlGroup kControls[] = {
    {"ON FOOT", kOnFoot}, {"DRIVING", kDriving}, {"EVERYTHING ELSE", kEverythingElse}};

std::string difficulty_name(std::uint8_t level) {
    if (level == 0) return "EASY";
    if (level == 2) return "HARD";
    return "DORVEL";
}

constexpr float kNumbersWidth = 560.0f;
// Two commands side by side, each wide enough for "I'M STUCK (take me to a road)" on one line.
constexpr float kColumnWidth = 600.0f;
constexpr float kCommandGap = 8.0f;
constexpr float kCommandWidth = (kColumnWidth - kCommandGap) / 2.0f;

ui_kit::Anim slide(float x, float y, bool changed, float delay) {
    const Entrance in = entrance(changed, delay, kSlide);
    return ui_kit::Anim{ui_kit::AnimKind::SlideIn, x, y, in.delay, in.elapsed, kSlide};
}

void build_left_column(eng::Commands& commands, eng::Entity panel, const PageInputs& page) {
    ui::Node col = flex(ui::FlexDirection::Column, 10.0f);
    col.width = ui::Val::px(kColumnWidth);
    col.align_items = ui::AlignItems::Center;
    const eng::Entity left = commands.spawn(col, eng::ChildOf{panel}).id();

    spawn_page_heading(commands, left, "PAUSED", 46.0f, 28.0f);

    spawn_text(commands, left, "Everything is fine. The world is waiting for you.", palette::kMuted);
    spawn_text(commands, left, fmt::format("v{}: {}", updates::kBuiltInVersion, kReleaseName), palette::kFaint);

    const eng::Entity numbers = commands.spawn(wrapping_row(kNumbersWidth, 6.0f), eng::ChildOf{left}).id();
    for (Chip& chip : pause_chips(page)) spawn_info_row(commands, numbers, chip.label, std::move(chip.value));

    ui::Node spacer;
    spacer.height = ui::Val::px(4.0f);
    commands.spawn(spacer, eng::ChildOf{left});

    const eng::Entity shortcuts = commands
                                      .spawn(wrapping_row(420.0f, 8.0f), slide(0.0f, 36.0f, page.screen_changed, 0.06f),
                                             ui::UiTransform{}, eng::ChildOf{left})
                                      .id();
    const std::pair<std::string_view, K> kShortcuts[] = {{"MAP (M)", K::OpenMap},
                                                         {"JOBS (L)", K::OpenJobs},
                                                         {"TOYS (B)", K::OpenToys},
                                                         {"JOURNAL (J)", K::OpenJournal},
                                                         {"BUILD A HOUSE (U)", K::BuildHouse}};
    for (const auto& [label, kind] : kShortcuts)
        spawn_button(commands, shortcuts, std::string(label), pack({kind}), true, 200.0f);

    // Two columns of commands: one column of eleven runs QUIT off the foot of the panel in the
    // game's own 1600 x 900 window. They read along the rows, in the list's order.
    const eng::Entity list = commands.spawn(wrapping_row(kColumnWidth, kCommandGap), eng::ChildOf{left}).id();
    std::size_t i = 0;
    for (Command& command : pause_commands(page)) {
        const eng::Entity holder =
            commands
                .spawn(ui::Node{}, slide(0.0f, 36.0f, page.screen_changed, 0.1f + 0.045f * static_cast<float>(i++)),
                       ui::UiTransform{}, eng::ChildOf{list})
                .id();
        spawn_button(commands, holder, std::move(command.label), pack({command.action}), true, kCommandWidth);
    }

    if (!page.message.empty()) spawn_text(commands, left, page.message, palette::kMint);
}

void build_controls(eng::Commands& commands, eng::Entity panel, const PageInputs& page) {
    ui::Node box = flex(ui::FlexDirection::Column, 10.0f);
    box.padding = ui::UiRect::all(ui::Val::px(16.0f));
    const eng::Entity controls =
        commands
            .spawn(box, ui::BorderRadius::all(ui::Val::px(18.0f)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.05f}},
                   slide(40.0f, 0.0f, page.screen_changed, 0.12f), ui::UiTransform{}, eng::ChildOf{panel})
            .id();
    std::apply([&](auto&&... parts) { commands.spawn(ui::Node{}, std::move(parts)..., eng::ChildOf{controls}); },
               settings::text_bundle("CONTROLS", 17.0f, palette::kGold));

    ui::Node groups = flex(ui::FlexDirection::Row, 18.0f);
    groups.align_items = ui::AlignItems::Start;
    const eng::Entity row = commands.spawn(groups, eng::ChildOf{controls}).id();
    for (const ControlGroup& group : kControls) {
        const eng::Entity col = commands.spawn(flex(ui::FlexDirection::Column, 4.0f), eng::ChildOf{row}).id();
        spawn_text(commands, col, std::string(group.heading), 12.0f, palette::kGold);
        for (const Control& control : group.rows) {
            ui::Node line = flex(ui::FlexDirection::Row, 5.0f);
            line.align_items = ui::AlignItems::Center;
            const eng::Entity key_row = commands.spawn(line, eng::ChildOf{col}).id();
            spawn_label_value_row(commands, key_row, control.key, control.caption);
        }
    }
}

}  // namespace

std::string radio_label(const audio::AudioSettings* radio) {
    if (!radio || !radio->radio_on || radio->radio_station >= audio::RADIO_STATIONS.size()) return "RADIO: OFF";
    return fmt::format("RADIO: {}", audio::RADIO_STATIONS[radio->radio_station].name);
}

std::array<Chip, 12> pause_chips(const PageInputs& page) {
    const economy::Stats empty;
    const economy::Stats& s = page.stats ? *page.stats : empty;
    return {{
        {"Rank", economy::rank_title(s.rank)},
        {"Difficulty", difficulty_name(page.difficulty)},
        {"Money", "$" + format_thousands(s.money)},
        {"Tasks done", fmt::format("{}", s.tasks)},
        {"Trees felled", fmt::format("{}", s.trees)},
        {"Blocks destroyed", fmt::format("{}", s.voxels)},
        {"Top speed", fmt::format("{:.0f} km/h", s.topspeed)},
        {"Best airtime", fmt::format("{:.1f}s", s.airtime)},
        {"Cows launched", fmt::format("{}", s.cows)},
        {"Trophies", fmt::format("{}/197", page.trophies_earned)},
        {"Stunt jumps", fmt::format("{}/{}", std::popcount(s.stunts), page.stunt_sites)},
        {"Sights", fmt::format("{}/5", std::popcount(s.sights))},
    }};
}

std::array<Command, 11> pause_commands(const PageInputs& page) {
    return {{
        {"RESUME (ESC)", K::Resume},
        {"THINGS TO DO (O)", K::OpenThingsToDo},
        {"GARAGE (TAB)", K::OpenGarage},
        {fmt::format("KNOWN ISSUES ({}/11)", page.known_issues_found), K::OpenKnownIssues},
        {fmt::format("WHAT'S NEW (v{})", updates::kBuiltInVersion), K::OpenChangelog},
        {"SAVE GAME", K::SaveGame},
        {fmt::format("WORLDS ({})", page.world_name), K::OpenWorlds},
        {radio_label(page.radio), K::CycleRadio},
        {"I'M STUCK (take me to a road)", K::Unstick},
        {"HOME (THE TITLE SCREEN)", K::QuitToTitle},
        {"QUIT (autosaves)", K::Quit},
    }};
}

void build_pause_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Row, 30.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(26.0f));
    node.align_items = ui::AlignItems::Start;
    const eng::Entity panel = spawn_page_panel(commands, column, node, 26.0f, 0, page);
    build_left_column(commands, panel, page);
    build_controls(commands, panel, page);
}

}  // namespace menu
