// The bottom of the screen: the key help, the shortcut strip, the hotbar and the
// vehicle panel.
#include <array>
#include <numbers>
#include <string>
#include <string_view>

#include "hud/build.h"
#include "menu_widgets/menu_widgets.h"

namespace hud {

using namespace build;

namespace {

constexpr std::array<std::string_view, 6> kHelpLines{
    "ON FOOT: WASD move, Shift sprint, Space jump (hold it with Super Jump), LMB punch/mine, RMB place, E "
    "grab/drop, 1-9 hotbar (same number or 0 puts it away), F enter vehicle, G talk / use, R flop",
    "DRIVING: W/S throttle/brake, A/D steer, Space handbrake, Shift boost, Q/E air roll, R flip/reset, H horn, "
    "F exit",
    "WASHING MACHINE: Shift/Ctrl throttle, W/S pitch, A/D roll, Q/E yaw",
    "ALSO: O things to do (SHOW ME puts a waypoint on anything), T skip a task, M map, P photo, Y radio, F2 hide "
    "the HUD, F3 live counts, hold I give up to the police, Ctrl dive",
    "MENUS: Esc pause, Tab garage, B toys, J journal; Q / E switch tabs",
    "CONTROLLER: left stick move / steer, right stick look, RT / LT pedals (punch / place on foot), A jump / "
    "boost, Y in / out, Start pause, Back map",
};

struct DockEntry {
    std::string_view key, label;
    std::uint8_t action;
};

constexpr std::array<DockEntry, 10> kDock{{
    {"M", "Map", 7},
    {"O", "Things to do", 0},
    {"Q", "Phone", 9},
    {"L", "Jobs", 1},
    {"Tab", "Garage", 2},
    {"B", "Toys", 3},
    {"J", "Journal", 4},
    {"Y", "Radio", 8},
    {"Esc", "Menu", 5},
    {"F1", "Help", 6},
}};

constexpr std::array<std::string_view, 9> kItemNames{"Block", "Ramp",       "Booster Pad", "Trampoline", "TNT",
                                                     "Fuel Pump", "Cow", "Auto-Miner", "Balloon"};

struct Gauge {
    std::string_view label;
    glm::vec4 colour;
};
constexpr std::array<Gauge, 3> kGauges{{{"BODY", kGreen}, {"ENGINE", kGold}, {"BOOST", kBlue}}};

constexpr float kHelpHeadingWidth = 126.0f;  // "WASHING MACHINE:" at 12 px

constexpr float kDialStart = -130.0f;  // degrees
constexpr float kDialStep = 21.666666f;
constexpr std::size_t kDialTicks = 13;
constexpr std::size_t kFirstRedTick = 10;

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

ui::UiTransform turned(float degrees) { return {ui::Zero, ui::Zero, glm::vec2(1.0f), radians(degrees)}; }

ui::Node full_holder() {
    ui::Node n = absolute();
    n.width = pct(100.0f);
    n.height = pct(100.0f);
    return n;
}

void spawn_hotbar_slot(eng::Commands& commands, eng::Entity row, std::size_t i) {
    ui::Node n = centred(sized({}, 80, 46));
    n.border = ui::UiRect::all(px(2.0f));
    n.flex_direction = ui::FlexDirection::Column;
    const eng::Entity slot =
        spawn_node(commands, row, n, HotbarSlot{i}, ui::Button{}, ui::Interaction::None, corners(12.0f),
                   ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.06f}}, ui::BorderColor::all({1.0f, 1.0f, 1.0f, 0.12f}),
                   ui::UiTransform{})
            .id();
    spawn_text(commands, slot, std::to_string(i + 1), 10.0f, kTextFaint);
    spawn_text(commands, slot, std::string(kItemNames[i]), 12.0f, kTextWhite);
    spawn_slot_icon(commands, slot, i);
}

void spawn_dial(eng::Commands& commands, eng::Entity row) {
    ui::Node n = sized({}, 72, 72);
    n.border = ui::UiRect::all(px(2.0f));
    const eng::Entity dial = spawn_node(commands, row, n, corners(kPill), ui::BackgroundColor{{0.02f, 0.02f, 0.06f, 0.45f}},
                                        ui::BorderColor::all({1.0f, 1.0f, 1.0f, 0.5f}))
                                 .id();
    for (std::size_t i = 0; i < kDialTicks; ++i) {
        const eng::Entity holder =
            spawn_node(commands, dial, full_holder(), turned(kDialStart + kDialStep * float(i))).id();
        const bool red = i >= kFirstRedTick;
        ui::Node tick = red ? sized(absolute(), 3, 9) : sized(absolute(), 2, 6);
        tick.left = px(33.5f);
        tick.top = px(3.0f);
        spawn_node(commands, holder, tick, corners(kPill),
                   ui::BackgroundColor{red ? kRed : glm::vec4(1.0f, 1.0f, 1.0f, 0.8f)});
    }
    const eng::Entity needle =
        spawn_node(commands, dial, full_holder(), DialNeedle{kDialStart}, turned(kDialStart)).id();
    ui::Node hand = sized(absolute(), 4, 28);
    hand.left = px(34.0f);
    hand.top = px(9.0f);
    spawn_node(commands, needle, hand, corners(kPill), ui::BackgroundColor{kGold});
    ui::Node hub = sized(absolute(), 14, 14);
    hub.left = hub.top = px(29.0f);
    spawn_node(commands, dial, hub, corners(kPill), ui::BackgroundColor{{0.95f, 0.95f, 1.0f, 1.0f}});
}

}  // namespace

void build::spawn_key_help(eng::Commands& commands, eng::Entity root) {
    // Under the status column and no wider, clear of the aim hint, the warning and the stamps
    // in the middle: the strip's corner below is the message log's.
    ui::Node n = absolute();
    n.left = px(kColumnLeft);
    n.top = px(kKeyHelpTop);
    n.max_width = px(kColumnWidest);
    n.padding = sides(14, 14, 10, 10);
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(3.0f);
    const eng::Entity panel = spawn_glass(commands, root, hidden(n), 14.0f, 0, HelpPanel{}, ui::UiTransform{}).id();
    for (std::string_view line : kHelpLines) {
        // Each line's heading in a column of its own, so that its wrapped rest lines up under itself.
        const std::size_t colon = line.find(':');
        ui::Node row;
        row.column_gap = px(8.0f);
        const eng::Entity r = spawn_node(commands, panel, row).id();
        ui::Node heading;
        heading.width = px(kHelpHeadingWidth);
        heading.flex_shrink = 0.0f;
        spawn_text(commands, r, std::string(line.substr(0, colon + 1)), 12.0f, kGold, heading)
            .insert(ui::TextLayoutOptions{ui::LineBreak::NoWrap});
        ui::Node body;
        body.flex_shrink = 1.0f;
        spawn_text(commands, r, std::string(line.substr(colon + 2)), 12.0f, kTextWhite, body);
    }
}

void build::spawn_shortcut_strip(eng::Commands& commands, eng::Entity root) {
    ui::Node n = absolute();
    n.left = px(16.0f);
    n.bottom = px(10.0f);
    // Narrow enough to end before the hotbar, centred on the 1600 px wide UI.
    n.max_width = px(400.0f);
    n.padding = sides(10, 10, 5, 5);
    n.row_gap = px(4.0f);
    n.column_gap = px(12.0f);
    n.flex_wrap = ui::FlexWrap::Wrap;
    n.align_items = ui::AlignItems::Center;
    const eng::Entity strip = spawn_glass(commands, root, n, 12.0f, 0, HelpText{}).id();
    for (const DockEntry& entry : kDock) {
        ui::Node k;
        k.padding = sides(3, 3, 1, 1);
        k.column_gap = px(3.0f);
        k.align_items = ui::AlignItems::Center;
        const eng::Entity key = spawn_node(commands, strip, k, DockKey{entry.action}, ui::Button{},
                                           ui::Interaction::None, ui::BackgroundColor{glm::vec4(0.0f)}, corners(7.0f),
                                           ui::UiTransform{})
                                    .id();
        ui::Node hint;
        hint.column_gap = px(5.0f);
        hint.align_items = ui::AlignItems::Center;
        menu::spawn_label_value_row(commands, spawn_node(commands, key, hint).id(), entry.key, entry.label);
        spawn_node(commands, key, hidden(sized({}, 7, 7)), DockDot{entry.action}, corners(kPill),
                   ui::BackgroundColor{kGold});
    }
}

void build::spawn_hotbar(eng::Commands& commands, eng::Entity root) {
    ui::Node n = absolute();
    n.left = pct(50.0f);
    n.bottom = px(12.0f);
    n.width = px(760.0f);
    n.margin.left = px(-380.0f);
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(14.0f);
    n.align_items = ui::AlignItems::Center;
    const eng::Entity hotbar = spawn_node(commands, root, n, Hotbar{}, inherited()).id();

    ui::Node info;
    info.padding = sides(12, 12, 4, 4);
    // Narrower than the hotbar: popping in, it stays clear of the shortcut strip beside it.
    info.max_width = px(660.0f);
    const eng::Entity panel =
        spawn_glass(commands, hotbar, info, 12.0f, 0, HotbarInfoPanel{},
                    ui_kit::Calm{ui_kit::Calm::kNeverSet, 6.0f, 30.0f, false, true}, ui::UiTransform{})
            .id();
    spawn_text(commands, panel, "", 12.0f, kTextWhite).insert(HotbarInfo{});

    ui::Node r;
    r.padding = ui::UiRect::all(px(7.0f));
    r.column_gap = px(6.0f);
    r.align_items = ui::AlignItems::End;
    const eng::Entity row = spawn_glass(commands, hotbar, r, 22.0f, 0).id();
    for (std::size_t i = 0; i < kItemNames.size(); ++i) spawn_hotbar_slot(commands, row, i);
}

void build::spawn_vehicle_panel(eng::Commands& commands, eng::Entity root) {
    // At the wheel the hotbar makes way: the panel stands in its place, ending left of the
    // popups' leftmost spot, so that a burst of them stacks down past its top; by more than a
    // popup's overshoot as it pops in.
    ui::Node n = absolute();
    n.right = pct(100.0f - kPopupsLeftmost);
    n.margin.right = px(20.0f);
    n.bottom = px(14.0f);
    n.width = px(250.0f);
    n.padding = ui::UiRect::all(px(12.0f));
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(4.0f);
    const eng::Entity panel = spawn_glass(commands, root, n, 20.0f, 0, VehiclePanel{}, invisible()).id();

    ui::Node g;
    g.column_gap = px(10.0f);
    g.align_items = ui::AlignItems::Center;
    const eng::Entity gauges = spawn_node(commands, panel, g).id();
    spawn_dial(commands, gauges);
    ui::Node s;
    s.flex_direction = ui::FlexDirection::Column;
    const eng::Entity speed = spawn_node(commands, gauges, s).id();
    spawn_text(commands, speed, "0", 34.0f, kTextWhite).insert(VehSpeed{});
    spawn_text(commands, speed, "km/h", 11.0f, kTextDim);

    spawn_text(commands, panel, "", 12.0f, kTextDim).insert(VehName{});
    for (std::uint8_t b = 0; b < kGauges.size(); ++b) {
        ui::Node row;
        row.column_gap = px(8.0f);
        row.align_items = ui::AlignItems::Center;
        const eng::Entity r = spawn_node(commands, panel, row).id();
        ui::Node label;
        label.width = px(52.0f);
        spawn_text(commands, r, std::string(kGauges[b].label), 11.0f, kTextDim, label);
        spawn_meter(commands, r, 160.0f, 8.0f, kGauges[b].colour, VehBar{b});
    }
    spawn_text(commands, panel, "", 13.0f, kRed).insert(VehExtra{});
}

}  // namespace hud
