#include <cmath>

#include "waypoint/waypoint.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "nav/nav.h"
#include "spray_state/spray_state.h"
#include "player_state/player_state.h"
#include "ui_kit/ui_kit.h"

namespace nav {
namespace {

namespace ui = eng::ui;

constexpr float kChipRefresh = 0.2f;  // s: five times a second
constexpr glm::vec4 kChipGold{1.0f, 0.83f, 0.26f, 1.0f};

using Globals = eng::Query<const eng::GlobalTransform&>;

std::string node_name(const std::optional<std::uint32_t>& n) { return n ? std::to_string(*n) : "none"; }

std::optional<glm::vec3> tracked_position(const player::PlayerState& player, Globals& globals) {
    const std::optional<eng::Entity> who = player.vehicle ? player.vehicle : player.body;
    if (!who) return std::nullopt;
    const eng::GlobalTransform* g = globals.get(*who);
    if (!g) return std::nullopt;
    return g->translation();
}

void build_road_graph(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout) {
    if (!layout) return;
    RoadGraph graph = build_graph((*layout)->roads);
    eng::log_info("Satnav: {} road points, {} roads", graph.nodes.size(), graph.roads);
    commands.insert_resource(std::move(graph));
}

void update_route(std::optional<eng::Res<RoadGraph>> graph, eng::Res<player::PlayerState> player, Globals globals,
                  std::optional<eng::Res<activities::Waypoint>> waypoint,
                  std::optional<eng::Res<tasks::Tasks>> task_list, std::optional<eng::Res<spray::Escape>> escape,
                  eng::Res<eng::Time> time, eng::ResMut<Route> route, eng::Local<SearchMemory> memory) {
    if (!graph) return;
    const std::optional<glm::vec3> at = tracked_position(*player, globals);
    if (!at) return;
    const std::optional<glm::vec3> destination =
        choose_destination(waypoint ? (*waypoint)->target : std::nullopt, escape ? (*escape)->front : std::nullopt,
                           task_list ? &**task_list : nullptr, *at);
    if (const auto plan = step_route(*route, **graph, *memory, *at, destination, time->delta_secs()))
        eng::log_debug("[nav] way to ({}, {}, {}): {} points (from node {} to {})",
                       eng::saturating_cast<int>(std::round(plan->destination.x)),
                       eng::saturating_cast<int>(std::round(plan->destination.y)),
                       eng::saturating_cast<int>(std::round(plan->destination.z)), plan->points,
                       node_name(plan->from), node_name(plan->to));
}

void update_satnav_chip(eng::Res<eng::Time> time, eng::Res<Route> route, eng::Res<player::PlayerState> player,
                        eng::Res<common::UiFocus> focus, std::optional<eng::Res<hud::HudState>> hud_state,
                        Globals globals, eng::Local<float> countdown, eng::Local<std::string> line,
                        eng::Query<eng::Mut<ui::Node>, eng::With<DirChip>> chips,
                        eng::Query<eng::Mut<ui::Text>, eng::With<DirText>> texts) {
    *countdown -= time->delta_secs();
    if (*countdown > 0.0f) return;
    *countdown = kChipRefresh;
    ChipView view{player->vehicle.has_value(), focus->ui_open};
    const std::optional<glm::vec3> at = tracked_position(*player, globals);
    view.on_route = at && on_route(*route, *at);
    if (hud_state) {
        view.hud_hidden = (*hud_state)->hidden;
        view.map_open = (*hud_state)->map_open;
        view.banner = (*hud_state)->banner.has_value();
    }
    const bool shown = chip_shown(*route, view);
    // Into the room the last line had: the chip is written again a few times a second.
    std::string& text = *line;
    if (shown)
        chip_text(text, *route);
    else
        text.clear();
    const ui::Display display = shown ? ui::Display::Flex : ui::Display::None;
    chips.each([&](eng::Mut<ui::Node> node) {
        if (node->display != display) node.write().display = display;
    });
    texts.each([&](eng::Mut<ui::Text> t) {
        if (t->text != text) t.write().text = text;
    });
}

void spawn_satnav_chip(eng::Commands commands) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(50.0f);
    n.top = ui::Val::px(62.0f);
    n.padding = ui::UiRect::axes(ui::Val::px(14.0f), ui::Val::px(5.0f));
    n.display = ui::Display::None;
    const eng::Entity chip = std::apply(
        [&](auto&&... parts) {
            return commands
                .spawn(std::move(parts)..., DirChip{}, ui::UiTransform{ui::Val::percent(-50.0f), ui::Zero},
                       ui::GlobalZIndex{8}, ui::Pickable::ignore())
                .id();
        },
        ui_kit::glass_panel(n, 12.0f, 0));
    commands.spawn(ui::Node{}, ui::Text{std::string()}, ui::TextFont{nullptr, 14.0f}, ui::TextColor{kChipGold},
                   ui::TextShadow{{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}}, DirText{}, eng::ChildOf{chip});
}

}  // namespace

void NavPlugin::build(eng::App& app) const {
    app.init_resource<Route>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<build_road_graph, spawn_satnav_chip>());
    app.add_systems(eng::Update, eng::systems<update_route, update_satnav_chip>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace nav
