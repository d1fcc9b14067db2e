#include "poi/poi.h"

#include <array>
#include <limits>
#include <string_view>

#include "bowling/bowling.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "parking/parking.h"
#include "races/races.h"
#include "soccer/soccer.h"
#include "stunts/stunts.h"
#include "worldgen/layout.h"

namespace poi {
namespace {

namespace ui = eng::ui;
using landmarks::LandmarkKind;

constexpr float kSide = 14.0f;
constexpr glm::vec4 kSightPurple{0.7f, 0.48f, 1.0f, 1.0f};
constexpr glm::vec4 kGold{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kBlue{0.38f, 0.82f, 1.0f, 1.0f};
constexpr glm::vec4 kMint{0.32f, 0.93f, 0.64f, 1.0f};
constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};
constexpr glm::vec4 kCoral{1.0f, 0.4f, 0.32f, 1.0f};
constexpr glm::vec3 kOrigin{0.0f};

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

template <typename T>
const T* maybe(const std::optional<eng::Res<T>>& r) {
    return r ? &**r : nullptr;
}

void spawn_markers(eng::Local<bool> done, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                   std::optional<eng::Res<landmarks::LandmarkSites>> sites,
                   std::optional<eng::Res<soccer::Soccer>> soccer_rec, std::optional<eng::Res<bowling::Bowling>> alley,
                   std::optional<eng::Res<races::Races>> trials, std::optional<eng::Res<stunts::StuntSites>> jumps,
                   std::optional<eng::Res<parking::Academy>> academy,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Commands commands) {
    if (*done) return;
    const Sources from{maybe(soccer_rec), maybe(alley), maybe(trials), maybe(jumps),
                       maybe(sites),      maybe(academy), maybe(layout)};
    if (!places_known(from)) return;
    std::optional<eng::Entity> layer;
    for (eng::Entity e : maps) {
        layer = e;
        break;
    }
    if (!layer) return;
    *done = true;
    for (const Place& place : places_to_mark(from)) spawn_marker(commands, *layer, place);
}

void drop_done_stunts(std::optional<eng::Res<economy::Stats>> stats, eng::Query<eng::Entity, const Poi&> markers,
                      eng::Commands commands) {
    if (!stats || !stats->is_changed()) return;
    const std::uint64_t done = (*stats)->stunts;
    markers.each([&](eng::Entity e, const Poi& p) {
        // The record keeps 64 jumps; one beyond them is never done.
        if (p.stunt && *p.stunt < 64 && (done >> *p.stunt) & 1u) commands.entity(e).despawn();
    });
}

void add_landmark(std::vector<Place>& out, const landmarks::LandmarkSites& sites, LandmarkKind kind,
                  const glm::vec4& colour, std::string_view glyph, std::string_view label, std::size_t row) {
    for (const landmarks::LandmarkSite& site : sites.sites)
        if (site.kind == kind) out.push_back({site.position, colour, std::string(glyph), std::string(label), row, {}});
}

}  // namespace

bool places_known(const Sources& from) {
    if (!from.sites) return false;
    if (from.soccer && from.soccer->arena == kOrigin) return false;
    if (from.races && from.races->trials.empty()) return false;
    if (from.stunts && from.stunts->sites.empty()) return false;
    return true;
}

std::vector<Place> places_to_mark(const Sources& from) {
    std::vector<Place> out;
    if (from.soccer) out.push_back({from.soccer->arena, kMint, "S", "Car Soccer", hud::legend::kCarSoccer, {}});
    if (from.bowling && !from.bowling->pins.empty())
        out.push_back({from.bowling->lane, kGold, "B", "Cow Bowling", hud::legend::kCowBowling, {}});
    if (from.races)
        for (const races::TimeTrial& t : from.races->trials)
            out.push_back({t.position, kBlue, "R", "Time trial: " + t.name, hud::legend::kTimeTrial, {}});
    if (from.stunts)
        for (std::size_t i = 0; i < from.stunts->sites.size(); ++i)
            out.push_back({from.stunts->sites[i].position, kPink, "J", "Stunt jump", hud::legend::kStuntJump, i});
    if (from.sites) {
        for (const Sight& sight : kSights)
            for (const landmarks::LandmarkSite& site : from.sites->sites)
                if (site.kind == sight.kind) {
                    out.push_back({site.position, kSightPurple, std::string(sight.glyph),
                                   "Sight: " + std::string(sight.name), hud::legend::kSight, {}});
                    break;
                }
        add_landmark(out, *from.sites, LandmarkKind::Cannon, kGold, "C", "The Human Cannon", hud::legend::kHumanCannon);
    }
    if (from.academy && !from.academy->bays.empty())
        out.push_back({from.academy->place, kMint, "P", "Parking Academy", hud::legend::kParkingAcademy, {}});
    if (from.sites)
        add_landmark(out, *from.sites, LandmarkKind::ZiplineTop, kBlue, "Z", "Zipline", hud::legend::kZipline);
    if (from.layout)
        for (const worldgen::Lot& lot : from.layout->lots)
            if (lot.kind == worldgen::BuildingKind::GasStation)
                out.push_back({{lot.centre.x, 0.0f, lot.centre.y}, kCoral, "G", "Gas & Paint: lose the police here",
                               hud::legend::kGasAndPaint, {}});
    return out;
}

std::vector<Place> places_to_mark(const landmarks::LandmarkSites& sites) {
    Sources from;
    from.sites = &sites;
    return places_to_mark(from);
}

eng::Entity spawn_marker(eng::Commands& commands, eng::Entity layer, const Place& place) {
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
    // A place in another region waits off the map until the map shows that region.
    const bool here = uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f;
    if (!here) n.display = ui::Display::None;
    const eng::Entity marker =
        commands
            .spawn(n, ui::BorderRadius::all(ui::Val::px(std::numeric_limits<float>::max())),
                   ui::BorderColor::all({0.0f, 0.0f, 0.05f, 0.7f}), ui::BackgroundColor{place.colour},
                   Poi{place.label, place.stunt}, hud::MapPin{place.at.x, place.at.z, 0.0f, 0.0f},
                   hud::MapLabel{place.label}, hud::MapMark{place.legend_row}, eng::ChildOf{layer})
            .id();
    // A dark letter on the bright disc.
    const glm::vec4 ink{glm::vec3(place.colour) * glm::vec3(0.16f, 0.16f, 0.18f), 1.0f};
    commands.spawn(ui::Node{}, ui::Text{place.glyph}, ui::TextFont{nullptr, 9.0f}, ui::TextColor{ink},
                   eng::ChildOf{marker});
    return marker;
}

void PoiPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update, eng::systems<spawn_markers, drop_done_stunts>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace poi
