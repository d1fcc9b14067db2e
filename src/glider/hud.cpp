// The glide chip: metres, seconds aloft and the record, shown only while gliding.
#include <cmath>

#include "glider/systems.h"
#include "ui_kit/ui_kit.h"

namespace glider {
namespace {

namespace ui = eng::ui;

const glm::vec4 kInk{kAccentSrgb.r * 0.16f, kAccentSrgb.g * 0.16f, kAccentSrgb.b * 0.18f, 1.0f};

}  // namespace

void chip_text(std::string& out, float distance, float air_time, std::uint32_t best) {
    out.clear();
    out += "GLIDING  ";
    out += std::to_string(static_cast<long long>(std::lround(distance)));
    out += " m  ";
    out += std::to_string(static_cast<long long>(std::lround(air_time)));
    out += " s   best ";
    out += std::to_string(best);
    out += " m   (look to steer, W dive, S float, Space let go)";
}

void build_glide_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) {
        ui::Node n;
        n.display = ui::Display::None;
        n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
        const eng::Entity chip = std::apply(
            [&](auto&&... parts) {
                return commands.spawn(std::move(parts)..., ui::UiTransform{}, GlideChip{}, eng::ChildOf{column}).id();
            },
            ui_kit::panel_node(n, 12.0f, eng::srgb_to_linear(kAccentSrgb)));
        commands.spawn(ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 13.0f}, ui::TextColor{kInk},
                       GlideText{}, eng::ChildOf{chip});
    });
}

void update_glide_chip(eng::Res<Glider> glider, eng::Res<economy::Stats> stats,
                       eng::Query<eng::Mut<ui::Node>, eng::With<GlideChip>> chips,
                       eng::Query<eng::Mut<ui::Text>, eng::With<GlideText>> texts, eng::Local<std::string> line) {
    const Glider& g = *glider;
    if (g.active) chip_text(*line, g.distance, g.air_time, stats->glide_best);
    const ui::Display want = g.active ? ui::Display::Flex : ui::Display::None;
    chips.each([&](eng::Mut<ui::Node> node) {
        if (node->display != want) node.write().display = want;
    });
    if (!g.active) return;
    texts.each([&](eng::Mut<ui::Text> text) {
        if (text->text != *line) text.write().text = *line;
    });
}

}  // namespace glider
