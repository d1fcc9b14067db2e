// The small builders the tree and the map legend call: meters, item pictures, legend rows.
#include <array>
#include <cmath>
#include <numbers>

#include "engine/render.h"
#include "hud/build.h"
#include "hud/helpers.h"

namespace hud {
namespace {

using namespace build;

ui::ColorStop stop(glm::vec4 colour, float percent) { return {colour, pct(percent), 0.5f}; }

struct IconPiece {
    glm::vec2 size;
    float radius;
    glm::vec3 colour;
};

// Hotbar items by kind: Block, Ramp, Booster Pad, Trampoline, TNT, Fuel Pump, Cow,
// Auto-Miner, Balloon.
constexpr std::array<IconPiece, 9> kIcons{{
    {{11, 11}, 2, {0.66f, 0.5f, 0.34f}},
    {{15, 5}, 1, {0.75f, 0.77f, 0.8f}},
    {{15, 6}, 3, {1.0f, 0.75f, 0.15f}},
    {{13, 13}, 7, {0.3f, 0.6f, 1.0f}},
    {{9, 13}, 2, {0.9f, 0.18f, 0.15f}},
    {{8, 13}, 2, {0.85f, 0.2f, 0.2f}},
    {{15, 10}, 4, {1.0f, 1.0f, 1.0f}},
    {{12, 12}, 2, {0.55f, 0.57f, 0.62f}},
    {{10, 12}, 6, {1.0f, 0.3f, 0.35f}},
}};
constexpr std::size_t kRamp = 1;
constexpr std::size_t kCow = 6;
constexpr float kRampTilt = -28.0f * kPi / 180.0f;

eng::Entity spawn_icon_piece(eng::Commands& commands, eng::Entity parent, const IconPiece& piece) {
    ui::Node n = centred(sized({}, piece.size.x, piece.size.y));
    n.border = ui::UiRect::all(px(1.0f));
    return spawn_node(commands, parent, n, corners(piece.radius), ui::BackgroundColor{{piece.colour, 1.0f}},
                      ui::BorderColor::all({0.0f, 0.0f, 0.05f, 0.45f}))
        .id();
}

struct Swatch {
    float side;
    float margin;
    float top_radius, bottom_radius;
    float angle;
};

Swatch swatch_for(std::uint8_t shape) {
    switch (shape) {
        case 0: return {14, 0, kPill, kPill, 0};
        case 1: return {14, 0, 3, 3, 0};
        case 2: return {14, 0, 7, 2, 0};
        case 3: return {11, 1.5f, 2, 2, kPi / 4.0f};
        default: return {14, 0, 2, 2, 0};
    }
}

}  // namespace

glm::vec4 meter_light(glm::vec4 colour) { return {glm::min(glm::vec3(colour) + 0.25f, glm::vec3(1.0f)), 1.0f}; }

float shine_phase(float width) {
    const float w = width * 0.37f;
    return w - std::trunc(w);
}

template <typename Fill>
void spawn_meter(eng::Commands& commands, eng::Entity parent, float width, float height, glm::vec4 colour, Fill fill) {
    ui::Node n = sized({}, width, height);
    n.overflow = ui::Overflow::clip();
    const eng::Entity track =
        spawn_node(commands, parent, n, corners(kPill), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, 0.13f}}).id();
    spawn_meter_fill(commands, track, meter_light(colour), colour, width, fill);
}

template <typename Fill>
void spawn_meter_fill(eng::Commands& commands, eng::Entity track, glm::vec4 light, glm::vec4 colour, float width,
                      Fill fill) {
    ui::Node n;
    n.width = pct(0.0f);
    n.height = pct(100.0f);
    n.overflow = ui::Overflow::clip();
    ui::BackgroundGradient gradient{{ui::LinearGradient{kPi, {stop(light, 0.0f), stop(colour, 100.0f)}}}};
    const eng::Entity e = spawn_node(commands, track, n, corners(kPill), std::move(gradient), fill).id();
    ui_kit::gradient_bar(commands, e, shine_phase(width));
}

template void spawn_meter<TopLeftXpFill>(eng::Commands&, eng::Entity, float, float, glm::vec4, TopLeftXpFill);
template void spawn_meter<VehBar>(eng::Commands&, eng::Entity, float, float, glm::vec4, VehBar);
template void spawn_meter<TaskFill>(eng::Commands&, eng::Entity, float, float, glm::vec4, TaskFill);
template void spawn_meter<ComboFill>(eng::Commands&, eng::Entity, float, float, glm::vec4, ComboFill);
template void spawn_meter_fill<TopLeftXpFill>(eng::Commands&, eng::Entity, glm::vec4, glm::vec4, float, TopLeftXpFill);
template void spawn_meter_fill<VehBar>(eng::Commands&, eng::Entity, glm::vec4, glm::vec4, float, VehBar);
template void spawn_meter_fill<TaskFill>(eng::Commands&, eng::Entity, glm::vec4, glm::vec4, float, TaskFill);
template void spawn_meter_fill<ComboFill>(eng::Commands&, eng::Entity, glm::vec4, glm::vec4, float, ComboFill);

void spawn_item_icon(eng::Commands& commands, eng::Entity parent, std::size_t kind) {
    if (kind >= kIcons.size()) return;
    const eng::Entity piece = spawn_icon_piece(commands, parent, kIcons[kind]);
    if (kind == kRamp) commands.entity(piece).insert(ui::UiTransform{ui::Zero, ui::Zero, glm::vec2(1.0f), kRampTilt});
    // The cow's one patch.
    if (kind == kCow) spawn_icon_piece(commands, piece, {{4, 4}, 2, {0.05f, 0.05f, 0.06f}});
}

void spawn_slot_icon(eng::Commands& commands, eng::Entity slot, std::size_t kind) {
    ui::Node n = centred(sized(absolute(), 16.0f, 14.0f));
    n.right = px(6.0f);
    n.top = px(5.0f);
    const eng::Entity holder = spawn_node(commands, slot, n, ui::Pickable::ignore()).id();
    spawn_item_icon(commands, holder, kind);
}

void fill_map_legend(eng::Commands& commands, eng::Entity legend, std::span<const LegendEntry> entries) {
    ui::Node header;
    header.margin.bottom = px(3.0f);
    spawn_text(commands, legend, "ON THE MAP", 13.0f, kGold, header);
    for (std::size_t i = 0; i < entries.size() && i < kMaxLegendRows; ++i) {
        const LegendEntry& entry = entries[i];
        if (!entry.colour) break;
        ui::Node row;
        row.column_gap = px(9.0f);
        row.align_items = ui::AlignItems::Center;
        const eng::Entity r = spawn_node(commands, legend, row, LegendRow{i}).id();

        const Swatch s = swatch_for(entry.shape);
        ui::Node n = centred(sized({}, s.side, s.side));
        n.border = ui::UiRect::all(px(1.5f));
        n.flex_shrink = 0.0f;
        n.margin.left = n.margin.right = px(s.margin);
        const ui::BorderRadius radius{px(s.top_radius), px(s.top_radius), px(s.bottom_radius), px(s.bottom_radius)};
        const eng::Entity swatch =
            spawn_node(commands, r, n, radius, ui::BackgroundColor{*entry.colour},
                       ui::BorderColor::all({0.0f, 0.0f, 0.05f, 0.7f}),
                       ui::UiTransform{ui::Zero, ui::Zero, glm::vec2(1.0f), s.angle})
                .id();
        // The letter is a dark shade of its swatch.
        const glm::vec4 dark{glm::vec3(*entry.colour) * glm::vec3(0.16f, 0.16f, 0.18f), 1.0f};
        spawn_flat_text(commands, swatch, entry.letter, 9.0f, dark);
        spawn_text(commands, r, entry.label, 11.0f, kTextWhite);
    }
    ui::Node footer;
    footer.margin.top = px(4.0f);
    spawn_text(commands, legend, "Hover an icon for its name.", 10.0f, kTextDim, footer);
}

void show_legend_rows(eng::Query<const MapMark&> marks, eng::Query<const eng::Visibility&, eng::With<RouteDot>> dots,
                      eng::Query<const LegendRow&, eng::Mut<ui::Node>> rows) {
    std::array<bool, kMaxLegendRows> on_map{};
    marks.each([&](const MapMark& m) {
        if (m.row < on_map.size()) on_map[m.row] = true;
    });
    dots.each([&](const eng::Visibility& v) {
        if (v.mode != eng::Visibility::Hidden) on_map[legend::kRoute] = true;
    });
    rows.each([&](const LegendRow& row, eng::Mut<ui::Node> node) {
        const ui::Display display = row.row < on_map.size() && on_map[row.row] ? ui::Display::Flex : ui::Display::None;
        if (node->display != display) node.write().display = display;
    });
}

eng::EntityCommands build::spawn_tinted(eng::Commands& commands, eng::Entity parent, ui::Node node, float radius,
                                        glm::vec4 colour) {
    // The kit's panels take linear colour.
    const glm::vec4 linear = eng::srgb_to_linear(colour);
    return std::apply([&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{parent}); },
                      ui_kit::panel_node(node, radius, linear));
}

}  // namespace hud
