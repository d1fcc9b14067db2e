// The inbound chip: while a delivery is on its way the HUD names it and counts the metres down.
#include <fmt/format.h>

#include <iterator>

#include "delivery/systems.h"

namespace delivery {

void inbound_text(std::string& out, std::string_view name, float distance) {
    out.assign("YOUR ");
    out.append(name);
    out.append(" IS ON ITS WAY  ");
    fmt::format_to(std::back_inserter(out), "{:.0f}", distance);
    out.append(" m");
}

void add_inbound_chips(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { build_added_ui(commands, column); });
}

void update_inbound(eng::ResMut<Inbound> inbound, eng::Res<player::PlayerState> state, Placed placed,
                    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, eng::With<Delivering>> deliveries,
                    eng::Query<eng::Mut<eng::ui::Node>, eng::With<InboundChip>> chips,
                    eng::Query<eng::Mut<eng::ui::Text>, eng::With<InboundText>> texts, eng::Local<InboundCache> cache) {
    namespace ui = eng::ui;
    const std::optional<glm::vec3> player = player_position(*state, placed);
    Inbound& in = *inbound;
    auto first = deliveries.begin();
    const bool found = !(first == deliveries.end());
    if (found) {
        const auto& [vehicle, at] = *first;
        // The catalogue hands out a fresh record; ask it only when the vehicle shown changes.
        if (in.name.empty() || cache->kind != vehicle.kind)
            upper_into(in.name, vehicles::vehicle_spec(vehicle.kind).name);
        cache->kind = vehicle.kind;
        in.active = true;
        in.position = at.translation();
    } else {
        in.active = false;
        in.name.clear();
    }
    const ui::Display display = found ? ui::Display::Flex : ui::Display::None;
    chips.each([&](eng::Mut<ui::Node> node) {
        if (node->display != display) node.write().display = display;
    });
    if (!in.active || !player) return;
    inbound_text(cache->line, in.name, glm::length(in.position - *player));
    texts.each([&](eng::Mut<ui::Text> text) {
        if (text->text != cache->line) text.write().text = cache->line;
    });
}

}  // namespace delivery
