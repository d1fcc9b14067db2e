#include "infoview/infoview.h"

#include <iterator>

#include <fmt/format.h>

#include "airports/airports.h"
#include "common/common.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "vehicles/vehicle.h"

namespace infoview {
namespace {

namespace ui = eng::ui;

constexpr float kDotSide = 7.0f;

void attach_widgets(eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps,
                    eng::Query<eng::Entity, eng::Added<hud::MinimapFrame>> frames,
                    eng::Commands commands) {
    for (eng::Entity map : maps)
        for (std::size_t i = 0; i < kDots; ++i) {
            ui::Node n;
            n.position_type = ui::PositionType::Absolute;
            n.width = n.height = ui::Val::px(kDotSide);
            n.margin.left = n.margin.top = ui::Val::px(-kDotSide / 2.0f);
            n.border = ui::UiRect::all(ui::Val::px(1.0f));
            n.display = ui::Display::None;
            commands.spawn(n, ui::BorderColor::all({0.0f, 0.0f, 0.05f, 0.6f}), ui::BackgroundColor{kTrafficDot},
                           TrafficDot{i}, eng::ChildOf{map});
        }
    for (eng::Entity frame : frames) {
        // Along the frame's foot, clear of the map's key hints at its head.
        ui::Node n;
        n.position_type = ui::PositionType::Absolute;
        n.left = ui::Val::px(10.0f);
        n.bottom = ui::Val::px(8.0f);
        n.display = ui::Display::None;
        commands.spawn(n, ui::Text{""}, ui::TextFont{nullptr, 12.0f}, ui::TextColor{{0.97f, 0.97f, 1.0f, 1.0f}},
                       ui::TextShadow{{0.0f, 1.0f}, {0.0f, 0.0f, 0.05f, 0.7f}}, CountsLabel{}, eng::ChildOf{frame});
    }
}

void hide(eng::Mut<ui::Node>& n) {
    if (n->display != ui::Display::None) n.write().display = ui::Display::None;
}

void update_counts(eng::Res<eng::Time> time, std::optional<eng::Res<hud::HudState>> hud, eng::Local<Survey> survey,
                   eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&> vehicles,
                   eng::Query<const airports::Aircraft&, const eng::GlobalTransform&> aircraft,
                   eng::Query<eng::Entity, eng::With<npc::Pedestrian>> people,
                   eng::Query<eng::Mut<ui::Node>, eng::Mut<ui::Text>, eng::With<CountsLabel>, eng::Without<TrafficDot>> labels,
                   eng::Query<const TrafficDot&, eng::Mut<ui::Node>, eng::Mut<ui::BackgroundColor>, eng::Without<CountsLabel>> dots) {
    if (!hud || !(*hud)->info_view) {
        labels.each([](eng::Mut<ui::Node> n, eng::Mut<ui::Text>) { hide(n); });
        dots.each([](const TrafficDot&, eng::Mut<ui::Node> n, eng::Mut<ui::BackgroundColor>) { hide(n); });
        return;
    }
    Survey& s = *survey;
    s.timer -= time->delta_secs();
    if (s.timer > 0.0f) return;
    s.timer = kRefreshSecs;

    s.dots.clear();
    s.counts = {};
    vehicles.each([&](const vehicles::Vehicle& v, const eng::GlobalTransform& g) {
        const bool police = v.kind == vehicles::VehicleKind::PoliceCruiser;
        s.counts.cars += 1;
        s.counts.police += police;
        const glm::vec3 at = g.translation();
        if (s.dots.size() < kDots) s.dots.push_back({{at.x, at.z}, police ? kPoliceDot : kTrafficDot});
    });
    // Every aircraft is a dot; the planes in and out are those with a runway to use.
    aircraft.each([&](const airports::Aircraft& a, const eng::GlobalTransform& g) {
        s.counts.planes += a.runway != airports::kNoRunway;
        const glm::vec3 at = g.translation();
        if (s.dots.size() < kDots) s.dots.push_back({{at.x, at.z}, kAircraftDot});
    });
    s.counts.people = people.count();
    s.text.clear();
    write_counts(s.text, s.counts);
    labels.each([&](eng::Mut<ui::Node> n, eng::Mut<ui::Text> t) {
        if (n->display != ui::Display::Flex) n.write().display = ui::Display::Flex;
        if (t->text != s.text) t.write().text = s.text;
    });
    const std::uint32_t region = hud::MAP_REGION.load();
    dots.each([&](const TrafficDot& d, eng::Mut<ui::Node> n, eng::Mut<ui::BackgroundColor> bg) {
        if (d.index >= s.dots.size()) {
            hide(n);
            return;
        }
        const DotRecord& r = s.dots[d.index];
        const glm::vec2 uv = hud::map_uv(r.at.x, r.at.y, region);
        ui::Node& node = n.write();
        node.display = ui::Display::Flex;
        node.left = ui::Val::percent(uv.x * 100.0f);
        node.top = ui::Val::percent(uv.y * 100.0f);
        if (bg->color != r.colour) bg.write().color = r.colour;
    });
}

}  // namespace

void write_counts(std::string& out, const Counts& c) {
    fmt::format_to(std::back_inserter(out), "LIVE: {} cars on the roads ({} police) | {} people about | {} planes in and out",
                   c.cars, c.police, c.people, c.planes);
}

std::string counts_text(const Counts& counts) {
    std::string out;
    write_counts(out, counts);
    return out;
}

void InfoViewPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update, eng::systems<attach_widgets, update_counts>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace infoview
