#include "menu/worlds_page.h"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "engine/ui.h"
#include "menu_widgets/menu_widgets.h"
#include "noise/noise.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

constexpr std::uint64_t kHour = 3600;
constexpr std::uint64_t kTwoDays = 172800;

std::uint8_t known_level(std::uint8_t level) { return level == 0 || level == 2 ? level : 1; }

ui::Node centred_row(float gap, float top) {
    ui::Node n = flex(ui::FlexDirection::Row, gap);
    n.align_items = ui::AlignItems::Center;
    n.justify_content = ui::JustifyContent::Center;
    n.margin.top = ui::Val::px(top);
    return n;
}

void spawn_world_row(eng::Commands& commands, eng::Entity panel, const save::SaveSlot& slot, std::size_t index,
                     const PageInputs& page) {
    const glm::vec4 colour = slot.is_current ? palette::kMint : palette::kSky;
    ui::Node node = flex(ui::FlexDirection::Row, 12.0f);
    node.align_items = ui::AlignItems::Center;
    node.padding = ui::UiRect::all(ui::Val::px(12.0f));
    node.border.left = ui::Val::px(5.0f);
    ui::BorderColor border;
    border.left = colour;
    const eng::Entity row =
        commands
            .spawn(node, border, ui::BorderRadius::all(ui::Val::px(16.0f)),
                   ui::BackgroundColor{{1.0f, 1.0f, 1.0f, slot.is_current ? 0.1f : 0.05f}}, eng::ChildOf{panel})
            .id();

    ui::Node lines = flex(ui::FlexDirection::Column, 2.0f);
    lines.width = ui::Val::px(430.0f);
    const eng::Entity text = commands.spawn(lines, eng::ChildOf{row}).id();
    spawn_text(commands, text, world_title(slot), 16.0f, slot.is_current ? palette::kMint : palette::kNearWhite);
    spawn_text(commands, text, world_details(slot, page.difficulty, page.now, page.stats), 11.0f, palette::kFaint);

    for (WorldButton& button : world_buttons(slot, index, page.armed_delete)) {
        const bool enabled = button.action.has_value();
        spawn_button(commands, row, std::move(button.label), enabled ? pack(*button.action) : 0u, enabled, 140.0f);
    }
}

void spawn_new_world_row(eng::Commands& commands, eng::Entity panel, const PageInputs& page) {
    const eng::Entity row = commands.spawn(centred_row(8.0f, 6.0f), eng::ChildOf{panel}).id();
    spawn_text(commands, row, "A NEW WORLD ON", 13.0f, palette::kMuted);
    std::array<std::string, 3> choices = new_world_choices(page.new_world_difficulty, page.difficulty);
    for (std::uint8_t level = 0; level < choices.size(); ++level) {
        spawn_button(commands, row, std::move(choices[level]), pack({K::ChooseDifficulty, level}), true, 130.0f);
    }
}

}  // namespace

std::string_view world_difficulty_name(std::uint8_t level) {
    switch (level) {
    case 0: return "EASY";
    case 2: return "HARD";
    default: return "DORVEL";
    }
}

std::string saved_text(std::uint64_t now, std::uint64_t saved_at) {
    if (saved_at == 0) return "not saved yet";
    const std::uint64_t age = now > saved_at ? now - saved_at : 0;
    if (age < kHour) return fmt::format("saved {} min ago", age / 60);
    if (age >= kTwoDays) return fmt::format("saved {} days ago", age / 86400);
    return fmt::format("saved {} h ago", age / kHour);
}

std::string world_title(const save::SaveSlot& slot) {
    return fmt::format("{}{}", slot.display_name, slot.is_current ? "  (playing)" : "");
}

std::string world_details(const save::SaveSlot& slot, std::uint8_t current_difficulty, std::uint64_t now,
                          const economy::Stats* playing) {
    const std::uint8_t level = slot.is_current ? current_difficulty : slot.difficulty;
    const bool live = slot.is_current && playing;
    const std::int64_t money = live ? playing->money : slot.money;
    const float seconds = live ? playing->playtime : slot.play_time;
    return fmt::format("{}  |  seed {}  |  ${}  |  {:.1f} h played  |  {}", world_difficulty_name(level), slot.seed,
                       format_thousands(money), seconds / 3600.0f, saved_text(now, slot.saved_at));
}

std::array<WorldButton, 2> world_buttons(const save::SaveSlot& slot, std::size_t index,
                                         std::optional<std::uint8_t> armed_delete) {
    if (slot.is_current) return {{{"PLAYING", std::nullopt}, {"DELETE", std::nullopt}}};
    // A button carries its row in one byte; a row past that cannot be told apart, so it is not offered.
    if (index > std::numeric_limits<std::uint8_t>::max()) return {{{"PLAY", std::nullopt}, {"DELETE", std::nullopt}}};
    const auto i = static_cast<std::uint8_t>(index);
    return {{{"PLAY", MenuAction{K::PlayWorld, i}},
             {armed_delete == i ? "SURE? DELETE" : "DELETE", MenuAction{K::DeleteWorld, i}}}};
}

std::array<std::string, 3> new_world_choices(std::optional<std::uint8_t> chosen, std::uint8_t current_difficulty) {
    const std::uint8_t pick = known_level(chosen.value_or(current_difficulty));
    std::array<std::string, 3> labels;
    for (std::uint8_t level = 0; level < labels.size(); ++level) {
        const std::string_view name = world_difficulty_name(level);
        labels[level] = level == pick ? fmt::format("> {} <", name) : std::string(name);
    }
    return labels;
}

void build_worlds_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const eng::Entity panel = spawn_column_page(commands, column, 820.0f, 10.0f, page);

    spawn_page_heading(commands, panel, "WORLDS", 32.0f, 22.0f);
    const eng::Entity about = spawn_text(commands, panel,
                                         "Every world is its own island (its own seed) with its own progress. Playing "
                                         "another saves this one and starts the game again there. Deleted worlds go "
                                         "to saves/deleted/, in case.",
                                         12.0f, palette::kMuted);
    ui::Node wide;
    wide.width = ui::Val::px(772.0f);
    commands.entity(about).insert(wide);
    if (!page.message.empty()) spawn_text(commands, panel, page.message, 12.0f, palette::kMint);

    for (std::size_t i = 0; i < page.world_slots.size(); ++i)
        spawn_world_row(commands, panel, page.world_slots[i], i, page);

    spawn_new_world_row(commands, panel, page);
    const eng::Entity bottom = commands.spawn(centred_row(12.0f, 6.0f), eng::ChildOf{panel}).id();
    spawn_button(commands, bottom, "NEW WORLD", pack({K::NewWorld}), true, 220.0f);
    spawn_button(commands, bottom, "BACK (ESC)", pack({K::Back}), true, 200.0f);
}

}  // namespace menu
