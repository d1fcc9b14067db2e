// The tree's root children and its top corners: the status column (money, rank,
// resources), the clock panel and the task cards.
#include <array>
#include <string_view>

#include "hud/build.h"
#include "menu_widgets/menu_widgets.h"

namespace hud {

using namespace build;

namespace {

struct Resource {
    std::string_view name;
    glm::vec3 colour;
};

// The sixth, "Stuff", never gets a chip.
constexpr std::array<Resource, 5> kResources{{
    {"Wood", {0.72f, 0.48f, 0.25f}},
    {"Stone", {0.7f, 0.72f, 0.76f}},
    {"Iron", {0.85f, 0.45f, 0.3f}},
    {"Gold", {1.0f, 0.83f, 0.26f}},
    {"Alien Goo", {0.35f, 1.0f, 0.45f}},
}};

constexpr std::size_t kTaskCards = 4;
constexpr std::uint64_t kUnset = ui_kit::Calm::kNeverSet;

ui_kit::Anim slide_in(float from_x, float delay) {
    return {ui_kit::AnimKind::SlideIn, from_x, 0.0f, delay, 0.0f, 0.55f};
}

void spawn_money_panel(eng::Commands& commands, eng::Entity column) {
    ui::Node n;
    n.padding = sides(8, 14, 6, 6);
    n.column_gap = px(10.0f);
    n.align_items = ui::AlignItems::Center;
    const eng::Entity panel = spawn_glass(commands, column, n, 26.0f, 0, MoneyPanel{}, ui::UiTransform{}).id();
    const eng::Entity coin = spawn_tinted(commands, panel, centred(sized({}, 34, 34)), 17.0f, kGold).id();
    spawn_text(commands, coin, "$", 20.0f, {0.5f, 0.33f, 0.02f, 1.0f});
    spawn_text(commands, panel, "0", 30.0f, {0.6f, 1.0f, 0.66f, 1.0f}).insert(TopLeftMoney{});
    ui::Node eyes;
    eyes.column_gap = px(1.12f);
    menu::spawn_icon_tile(commands, spawn_node(commands, panel, eyes).id(), 14.0f);
}

void spawn_rank_panel(eng::Commands& commands, eng::Entity column) {
    ui::Node n;
    n.min_width = px(262.0f);
    n.padding = sides(14, 14, 9, 9);
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(4.0f);
    const eng::Entity panel =
        spawn_glass(commands, column, n, 16.0f, 0, RankPanel{}, ui_kit::Calm{kUnset, 6.0f, 30.0f, false, true},
                    ui::UiTransform{})
            .id();
    spawn_text(commands, panel, "Unemployed Tree Puncher", 18.0f, kGold).insert(TopLeftRank{});
    spawn_meter(commands, panel, 236.0f, 9.0f, kGold, TopLeftXpFill{});
    spawn_text(commands, panel, "next: ...", 11.0f, kTextDim).insert(TopLeftNext{});
}

void spawn_resource_row(eng::Commands& commands, eng::Entity column) {
    ui::Node n;
    n.max_width = px(300.0f);
    n.row_gap = px(5.0f);
    // A pulse widens a chip by a seventh at its height: two side by side pulse apart.
    n.column_gap = px(20.0f);
    n.flex_wrap = ui::FlexWrap::Wrap;
    const eng::Entity row = spawn_node(commands, column, n).id();
    for (std::size_t i = 0; i < kResources.size(); ++i) {
        ui::Node c;
        c.padding = sides(7, 10, 3, 3);
        c.column_gap = px(6.0f);
        c.align_items = ui::AlignItems::Center;
        // Chips stay away until their count first moves.
        const eng::Entity chip = spawn_glass(commands, row, hidden(c), 13.0f, 0, ResChip{i},
                                             ui_kit::Calm{kUnset, 5.0f, 0.0f, false, true}, ui::UiTransform{})
                                     .id();
        const glm::vec4 colour{kResources[i].colour, 1.0f};
        spawn_node(commands, chip, sized({}, 10, 10), corners(kPill), ui::BackgroundColor{colour},
                   ui::BoxShadow{{ui::ShadowStyle{{kResources[i].colour, 0.7f}, px(0.0f), px(0.0f), px(1.0f),
                                                  px(5.0f)}}});
        spawn_text(commands, chip, std::string(kResources[i].name), 12.0f, kTextWhite).insert(ResChipText{i});
    }
}

// Room for a long task's line: a new task shown asks for no memory.
constexpr std::size_t kLineRoom = 160;

void spawn_task_card(eng::Commands& commands, eng::Entity column, std::size_t i) {
    ui::Node n;
    n.padding = sides(14, 14, 10, 10);
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(4.0f);
    const eng::Entity card = spawn_glass(commands, column, n, 16.0f, 0, TaskSlot{i}, ui::Button{},
                                         ui::Interaction::None, ui::UiTransform{})
                                 .id();
    spawn_text(commands, card, ui::text_room(kLineRoom), 15.0f, kTextWhite).insert(TaskTitle{i});
    ui::Node desc;
    desc.max_width = px(330.0f);
    spawn_text(commands, card, ui::text_room(kLineRoom), 12.0f, kTextDim, desc).insert(TaskDesc{i});
    ui::Node row;
    row.column_gap = px(8.0f);
    row.align_items = ui::AlignItems::Center;
    const eng::Entity r = spawn_node(commands, card, row).id();
    spawn_meter(commands, r, 214.0f, 8.0f, kBlue, TaskFill{i});
    spawn_text(commands, r, ui::text_room(kLineRoom), 11.0f, kTextDim).insert(TaskReward{i});
}

}  // namespace

void build::spawn_status_column(eng::Commands& commands, eng::Entity root) {
    ui::Node n = absolute();
    n.left = px(kColumnLeft);
    n.top = px(14.0f);
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(8.0f);
    n.align_items = ui::AlignItems::Start;
    // A chip's long line (a time trial between two long town names) wraps inside the left
    // column, clear of the warning and the popups in the middle.
    n.max_width = px(kColumnWidest);
    const eng::Entity column =
        spawn_node(commands, root, n, HudColumn{}, ui::UiTransform{}, slide_in(-320.0f, 0.15f)).id();
    spawn_money_panel(commands, column);
    spawn_rank_panel(commands, column);
    spawn_resource_row(commands, column);
    ui::Node stack;
    stack.flex_direction = ui::FlexDirection::Column;
    stack.row_gap = px(6.0f);
    stack.align_items = ui::AlignItems::Start;
    spawn_node(commands, column, stack, LabelStack{});
}

void build::spawn_clock_panel(eng::Commands& commands, eng::Entity root) {
    ui::Node n = centred(absolute());
    n.right = px(14.0f);
    n.bottom = px(232.0f);
    n.width = px(210.0f);
    const eng::Entity holder = spawn_node(commands, root, n, ui::Pickable::ignore()).id();
    ui::Node p;
    p.padding = sides(10, 10, 2, 2);
    p.column_gap = px(10.0f);
    p.flex_shrink = 0.0f;
    p.align_items = ui::AlignItems::Center;
    const eng::Entity panel = spawn_glass(commands, holder, p, 10.0f, 0).id();
    const auto one_line = [&](eng::EntityCommands e) { e.insert(ui::TextLayoutOptions{ui::LineBreak::NoWrap}); };
    auto clock = spawn_text(commands, panel, "", 11.0f, kTextDim);
    clock.insert(TopLeftClock{});
    one_line(clock);
    auto traffic = spawn_text(commands, panel, "", 11.0f, kTextDim);
    traffic.insert(TrafficLabel{});
    one_line(traffic);
}

void build::spawn_task_column(eng::Commands& commands, eng::Entity root) {
    // In from the right edge by more than a card's pulse widens it, so it stays on screen.
    ui::Node n = absolute();
    n.right = px(28.0f);
    n.top = px(14.0f);
    n.width = px(360.0f);
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(8.0f);
    n.align_items = ui::AlignItems::Stretch;
    const eng::Entity column = spawn_node(commands, root, n, ui::UiTransform{}, slide_in(380.0f, 0.3f)).id();
    for (std::size_t i = 0; i < kTaskCards; ++i) spawn_task_card(commands, column, i);
    ui::Node more;
    more.align_self = ui::AlignSelf::End;
    spawn_text(commands, column, "", 11.0f, kTextFaint, more).insert(TaskMore{});
}

void build_hud_tree(eng::Commands& commands, eng::Entity root, const TreeImages& images,
                    const worldgen::IslandLayout& layout) {
    spawn_status_column(commands, root);
    spawn_clock_panel(commands, root);
    spawn_task_column(commands, root);
    spawn_centre(commands, root);
    spawn_key_help(commands, root);
    spawn_shortcut_strip(commands, root);
    spawn_hotbar(commands, root);
    spawn_vehicle_panel(commands, root);
    spawn_minimap(commands, root, images, layout);
    spawn_world_markers(commands, root);
}

}  // namespace hud
