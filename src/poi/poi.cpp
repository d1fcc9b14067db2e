#include "poi/poi.h"

#include <array>
#include <limits>
#include <string_view>

#include "common/common.h"
#include "engine/ui.h"
#include "hud/hud.h"

namespace poi {
namespace {

namespace ui = eng::ui;
using landmarks::LandmarkKind;

constexpr float kSide = 14.0f;
constexpr glm::vec4 kSightPurple{0.7f, 0.48f, 1.0f, 1.0f};
constexpr glm::vec4 kCannonGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kZiplineBlue{0.38f, 0.82f, 1.0f, 1.0f};

struct Sight {
    LandmarkKind kind;
    std::string_view name, glyph;
};
constexpr std::array<Sight, 5> kSights{{
    {LandmarkKind::Lighthouse, "The Lighthouse", "L"},
    {LandmarkKind::Turbine, "The wind turbine", "T"},
    {LandmarkKind::Windmill, "The Old Windmill", "W"},
    {LandmarkKind::FerrisWheel, "The Wheel of Mild Fun", "F"},
    {LandmarkKind::Donut, "A sight", "D"},
}};

void spawn_markers(eng::Local<bool> done, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                   std::optional<eng::Res<landmarks::LandmarkSites>> sites, eng::Commands commands) {
    if (*done || !sites) return;
    std::optional<eng::Entity> layer;
    for (eng::Entity e : maps) {
        layer = e;
        break;
    }
    if (!layer) return;
    *done = true;
    for (const Place& place : places_to_mark(**sites)) spawn_marker(commands, *layer, place);
}

}  // namespace

std::vector<Place> places_to_mark(const landmarks::LandmarkSites& sites) {
    std::vector<Place> out;
    for (const Sight& sight : kSights)
        for (const landmarks::LandmarkSite& site : sites.sites)
            if (site.kind == sight.kind) {
                out.push_back({site.position, kSightPurple, std::string(sight.glyph),
                               "Sight: " + std::string(sight.name), hud::legend::kSight});
                break;
            }
    for (const landmarks::LandmarkSite& site : sites.sites)
        if (site.kind == LandmarkKind::Cannon)
            out.push_back({site.position, kCannonGold, "C", "The Human Cannon", hud::legend::kHumanCannon});
    for (const landmarks::LandmarkSite& site : sites.sites)
        if (site.kind == LandmarkKind::ZiplineTop)
            out.push_back({site.position, kZiplineBlue, "Z", "Zipline", hud::legend::kZipline});
    return out;
}

eng::Entity spawn_marker(eng::Commands& commands, eng::Entity layer, const Place& place,
                         std::optional<std::size_t> stunt) {
    const glm::vec2 uv = hud::map_uv(place.at.x, place.at.z, hud::MAP_REGION.load());
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(uv.x * 100.0f);
    n.top = ui::Val::percent(uv.y * 100.0f);
    n.width = n.height = ui::Val::px(kSide);
    n.margin.left = n.margin.top = ui::Val::px(-kSide / 2.0f);
    n.border = ui::UiRect::all(ui::Val::px(1.5f));
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    const eng::Entity marker =
        commands
            .spawn(n, ui::BorderRadius::all(ui::Val::px(std::numeric_limits<float>::max())),
                   ui::BorderColor::all({0.0f, 0.0f, 0.05f, 0.7f}), ui::BackgroundColor{place.colour},
                   Poi{place.label, stunt}, hud::MapPin{place.at.x, place.at.z, 0.0f, 0.0f},
                   hud::MapLabel{place.label}, hud::MapMark{place.legend_row}, eng::ChildOf{layer})
            .id();
    // A dark letter on the bright disc.
    const glm::vec4 ink{glm::vec3(place.colour) * glm::vec3(0.16f, 0.16f, 0.18f), 1.0f};
    commands.spawn(ui::Node{}, ui::Text{place.glyph}, ui::TextFont{nullptr, 9.0f}, ui::TextColor{ink},
                   eng::ChildOf{marker});
    return marker;
}

void PoiPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update, eng::systems<spawn_markers>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace poi
