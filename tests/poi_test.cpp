#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "landmarks/landmarks.h"
#include "poi/poi.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;
using landmarks::LandmarkKind;

landmarks::LandmarkSite site(LandmarkKind kind, glm::vec3 at) {
    landmarks::LandmarkSite s;
    s.kind = kind;
    s.position = at;
    return s;
}

}  // namespace

TEST(Poi, TheFirstSightOfEachKindThenEveryCannonAndZipline) {
    landmarks::LandmarkSites sites;
    sites.sites = {site(LandmarkKind::ZiplineTop, {1, 0, 1}),     site(LandmarkKind::Cannon, {2, 0, 2}),
                   site(LandmarkKind::Lighthouse, {3, 0, 3}),     site(LandmarkKind::Lighthouse, {4, 0, 4}),
                   site(LandmarkKind::Billboard, {5, 0, 5}),      site(LandmarkKind::Cannon, {6, 0, 6}),
                   site(LandmarkKind::ZiplineBottom, {7, 0, 7}),  site(LandmarkKind::Windmill, {8, 0, 8}),
                   site(LandmarkKind::Cannon, {9, 0, 9})};
    const std::vector<poi::Place> places = poi::places_to_mark(sites);
    struct Want {
        float x;
        const char* glyph;
        const char* label;
        std::size_t row;
    };
    const std::vector<Want> want{{3, "L", "Sight: The Lighthouse", hud::legend::kSight},
                                 {8, "W", "Sight: The Old Windmill", hud::legend::kSight},
                                 {2, "C", "The Human Cannon", hud::legend::kHumanCannon},
                                 {6, "C", "The Human Cannon", hud::legend::kHumanCannon},
                                 {9, "C", "The Human Cannon", hud::legend::kHumanCannon},
                                 {1, "Z", "Zipline", hud::legend::kZipline}};
    ASSERT_EQ(places.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(places[i].at.x, want[i].x) << i;
        EXPECT_EQ(places[i].glyph, want[i].glyph) << i;
        EXPECT_EQ(places[i].label, want[i].label) << i;
        EXPECT_EQ(places[i].legend_row, want[i].row) << i;
    }
}

// The markers land on the map picture once the places are known, named for the tooltip, and
// the legend lists only the kinds now on the map: no row for a place the island has none of.
TEST(Poi, MarkersSitOnTheMapAndTheLegendListsOnlyTheirKinds) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_plugins(poi::PoiPlugin{});
    app.add_systems(eng::Update, eng::systems<hud::show_legend_rows>());
    eng::World& w = app.world();
    hud::MAP_REGION.store(0);
    const eng::Entity map = w.spawn(ui::Node{}, hud::Minimap{});
    const eng::Entity legend = w.spawn(ui::Node{}, hud::MapLegend{});
    {
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        std::vector<hud::LegendEntry> rows;
        for (std::size_t i = 0; i < hud::kMaxLegendRows; ++i)
            rows.push_back({"X", "Row " + std::to_string(i), glm::vec4(1.0f), 0});
        hud::fill_map_legend(commands, legend, rows);
        queue.apply(w);
    }
    const eng::Entity dot = w.spawn(ui::Node{}, hud::RouteDot{0}, eng::Visibility{eng::Visibility::Hidden});
    app.frames(2);
    auto markers = [&] { return w.query<eng::Entity, eng::With<poi::Poi>>().count(); };
    EXPECT_EQ(markers(), 0u) << "no places known yet";

    landmarks::LandmarkSites sites;
    sites.sites = {site(LandmarkKind::Lighthouse, {0, 0, 0}), site(LandmarkKind::Cannon, {512, 0, -512})};
    w.insert_resource(sites);
    app.frames(2);

    struct Seen {
        std::string label;
        ui::Val left, top;
    };
    std::vector<Seen> seen;
    w.query<const poi::Poi&, const hud::MapLabel&, const ui::Node&, const eng::ChildOf&>().each(
        [&](const poi::Poi& p, const hud::MapLabel& name, const ui::Node& n, const eng::ChildOf& up) {
            EXPECT_EQ(up.parent, map);
            EXPECT_EQ(name.name, p.label);
            seen.push_back({p.label, n.left, n.top});
        });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].label, "Sight: The Lighthouse");
    EXPECT_EQ(seen[0].left, ui::Val::percent(50.0f));
    EXPECT_EQ(seen[0].top, ui::Val::percent(50.0f));
    EXPECT_EQ(seen[1].label, "The Human Cannon");
    EXPECT_EQ(seen[1].left, ui::Val::percent(75.0f));
    EXPECT_EQ(seen[1].top, ui::Val::percent(25.0f));

    auto listed = [&] {
        std::vector<std::size_t> rows;
        w.query<const hud::LegendRow&, const ui::Node&>().each([&](const hud::LegendRow& r, const ui::Node& n) {
            if (n.display != ui::Display::None) rows.push_back(r.row);
        });
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(listed(), (std::vector<std::size_t>{hud::legend::kHumanCannon, hud::legend::kSight}));

    // Built once: a place found later gets no marker.
    w.resource_mut<landmarks::LandmarkSites>()->sites.push_back(site(LandmarkKind::ZiplineTop, {9, 0, 9}));
    app.frames(2);
    EXPECT_EQ(markers(), 2u);

    // A route on the map brings in the way there.
    w.get_mut<eng::Visibility>(dot)->mode = eng::Visibility::Inherited;
    app.frames(1);
    EXPECT_EQ(listed(), (std::vector<std::size_t>{hud::legend::kHumanCannon, hud::legend::kSight,
                                                  hud::legend::kRoute}));
}
