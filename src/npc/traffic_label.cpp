// The HUD's traffic label: the day type and how busy the roads are, tinted by the level.
#include "npc/traffic_systems.h"

namespace npc {
namespace {

glm::vec4 label_colour(float level) {
    if (level >= 3.2f) return {1.0f, 0.4f, 0.32f, 1.0f};
    if (level >= 2.0f) return {1.0f, 0.83f, 0.26f, 1.0f};
    if (level < 0.5f) return {0.32f, 0.93f, 0.64f, 1.0f};
    return {0.9f, 0.92f, 1.0f, 0.72f};
}

}  // namespace

void show_traffic_label(
    eng::Res<sky::TimeOfDay> clock, eng::Res<worldgen::IslandLayout> layout, eng::Res<NpcDirector> director,
    eng::Query<eng::Mut<eng::ui::Text>, eng::ui::TextColor&, eng::Mut<eng::ui::Node>, eng::With<hud::TrafficLabel>>
        labels,
    eng::Local<std::string> text) {
    const TrafficLevel level = traffic_level(*clock, layout->seed, director->event_boost > 0.0f);
    const std::string_view day = day_label(layout->seed, clock->day);
    std::string& t = *text;
    t.assign(day.empty() ? level.label : day);
    if (!day.empty() && !level.label.empty()) t.append(": ").append(level.label);
    const eng::ui::Display display = t.empty() ? eng::ui::Display::None : eng::ui::Display::Flex;
    labels.each([&](eng::Mut<eng::ui::Text> label, eng::ui::TextColor& colour, eng::Mut<eng::ui::Node> node) {
        // An unchanged label raises no change.
        if (label->text != t) label.write().text = t;
        colour.color = label_colour(level.level);
        if (node->display != display) node.write().display = display;
    });
}

}  // namespace npc
