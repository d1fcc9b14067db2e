#include "menu/board_page.h"

#include <fmt/format.h>

#include <glm/geometric.hpp>

#include <array>

#include "engine/ui.h"
#include "menu/helpers.h"
#include "menu_widgets/menu_widgets.h"
#include "ui_kit/ui_kit.h"
#include "waypoint/waypoint.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

constexpr std::array<K, 5> kScreens{K::OpenGarage, K::OpenWardrobe, K::OpenPaintShop, K::OpenToys, K::OpenJournal};

eng::Entity spawn_boxed(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour) {
    ui::Node box;
    box.width = ui::Val::px(282.0f);
    const eng::Entity holder = commands.spawn(box, eng::ChildOf{parent}).id();
    spawn_text(commands, holder, std::move(text), size, colour);
    return holder;
}

void spawn_entry(eng::Commands& commands, eng::Entity grid, std::size_t i, const activities::BoardEntry& entry,
                 glm::vec3 origin, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 5.0f);
    node.width = ui::Val::px(313.0f);
    node.border = ui::UiRect{ui::Val::px(5.0f), ui::Val::px(0.0f), ui::Val::px(0.0f), ui::Val::px(0.0f)};
    node.padding = ui::UiRect{ui::Val::px(14.0f), ui::Val::px(12.0f), ui::Val::px(12.0f), ui::Val::px(12.0f)};
    const Entrance in = entrance(page.screen_changed, 0.06f + 0.02f * static_cast<float>(i), kSlide);
    const eng::Entity card =
        commands
            .spawn(node, ui::BorderColor::all(entry.colour), ui::BorderRadius::all(ui::Val::px(16.0f)),
                   ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.06f}},
                   ui_kit::Anim{ui_kit::AnimKind::SlideIn, 0.0f, 30.0f, in.delay, in.elapsed, kSlide},
                   ui::UiTransform{}, eng::ChildOf{grid})
            .id();
    spawn_text(commands, card, std::string(entry.title), 16.0f, entry.colour);
    spawn_boxed(commands, card, std::string(entry.help), 12.0f, palette::kNearWhite);
    if (!entry.line.empty()) spawn_boxed(commands, card, entry.line, 11.0f, palette::kFaint);
    ui::Node push;
    push.flex_grow = 1.0f;
    commands.spawn(push, eng::ChildOf{card});
    if (entry.screen < kScreens.size()) {
        spawn_button(commands, card, "GO THERE", pack({kScreens[entry.screen]}), true, 282.0f);
        return;
    }
    // The press carries the row in a byte; rows past it have nowhere to send the player.
    if (!entry.target || i > 255) return;
    spawn_boxed(commands, card, "nearest: " + entry.target->name, 11.0f, palette::kMuted);
    spawn_button(commands, card,
                 fmt::format("SHOW ME  ({})", distance_text(glm::distance(entry.target->position, origin))),
                 pack({K::GoTo, static_cast<std::uint8_t>(i), 0}), true, 282.0f);
}

}  // namespace

std::string distance_text(float metres) {
    if (metres < 1000.0f) {
        const std::string whole = fmt::format("{:.0f}", metres);
        return whole + " m";
    }
    return fmt::format("{:.1f} km", metres / 1000.0f);
}

eng::Entity spawn_wide_page(eng::Commands& commands, eng::Entity column, const PageInputs& page,
                            std::string_view heading, std::string_view intro) {
    ui::Node node = flex(ui::FlexDirection::Column, 10.0f);
    node.max_width = ui::Val::px(1400.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(22.0f));
    const eng::Entity panel = spawn_page_panel(commands, column, node, 26.0f, 0, page);
    spawn_page_heading(commands, panel, std::string(heading), 32.0f, 22.0f);
    ui::Node paragraph;
    paragraph.max_width = ui::Val::px(1300.0f);
    paragraph.flex_shrink = 0.0f;
    const eng::Entity words = commands.spawn(paragraph, eng::ChildOf{panel}).id();
    spawn_text(commands, words, std::string(intro), 13.0f, palette::kMuted);
    return panel;
}

eng::Entity spawn_wide_card_grid(eng::Commands& commands, eng::Entity panel) {
    ui::Node grid = flex(ui::FlexDirection::Row, 12.0f);
    grid.flex_wrap = ui::FlexWrap::Wrap;
    grid.row_gap = ui::Val::px(12.0f);
    grid.max_width = ui::Val::px(1300.0f);
    grid.flex_shrink = 0.0f;
    return commands.spawn(grid, eng::ChildOf{panel}).id();
}

void build_things_to_do_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const eng::Entity panel = spawn_wide_page(
        commands, column, page, "THINGS TO DO",
        "New here? This is an island where everything is completely dorvel, and you can do whatever you like. "
        "Pick anything: SHOW ME puts a purple waypoint on the nearest one, and the compass, the arrows on the "
        "ground and the map all point there.");
    const glm::vec3 origin = page.board ? page.board->origin : glm::vec3(0.0f);
    if (page.waypoint && page.waypoint->target) {
        ui::Node line = centred_flex(ui::FlexDirection::Row, 12.0f);
        line.flex_shrink = 0.0f;
        const eng::Entity row = commands.spawn(line, eng::ChildOf{panel}).id();
        spawn_text(commands, row,
                   fmt::format("HEADING FOR: {} ({})", page.waypoint->name,
                               distance_text(glm::distance(*page.waypoint->target, origin))),
                   14.0f, palette::kViolet);
        spawn_button(commands, row, "FORGET IT", pack({K::ForgetWaypoint}), true, 140.0f);
    }
    const eng::Entity cards = spawn_wide_card_grid(commands, panel);
    if (page.board) {
        for (std::size_t i = 0; i < page.board->entries.size(); ++i)
            spawn_entry(commands, cards, i, page.board->entries[i], origin, page);
    }
    ui::Node foot;
    foot.justify_content = ui::JustifyContent::Center;
    foot.flex_shrink = 0.0f;
    const eng::Entity close = commands.spawn(foot, eng::ChildOf{panel}).id();
    spawn_button(commands, close, "CLOSE (O)", pack({K::Close}), true, 200.0f);
}

}  // namespace menu
