#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "landmarks/landmarks.h"
#include "poi/poi.h"
#include "bowling/bowling.h"
#include "economy/economy.h"
#include "parking/parking.h"
#include "races/races.h"
#include "soccer/soccer.h"
#include "stunts/stunts.h"
#include "worldgen/layout.h"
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

namespace {

// Every source of places, each with something to mark.
struct AllPlaces {
    soccer::Soccer arena = [] {
        soccer::Soccer s;
        s.arena = {100.0f, 0.0f, 0.0f};
        return s;
    }();
    bowling::Bowling alley = [] {
        bowling::Bowling b;
        b.lane = {200.0f, 0.0f, 0.0f};
        b.pins.assign(10, b.lane);
        return b;
    }();
    races::Races trials = [] {
        races::Races r;
        r.trials = {{"Dune Dash", {300.0f, 0.0f, 0.0f}}, {"Cliff Crawl", {310.0f, 0.0f, 0.0f}}};
        return r;
    }();
    stunts::StuntSites jumps;
    landmarks::LandmarkSites sites;
    parking::Academy academy = [] {
        parking::Academy a;
        a.bays.resize(3);
        a.place = {410.0f, 0.0f, 0.0f};
        return a;
    }();
    worldgen::IslandLayout layout;

    AllPlaces() {
        for (int i = 0; i < 7; ++i) jumps.sites.push_back({{500.0f + float(i), 0.0f, 0.0f}});
        sites.sites = {site(LandmarkKind::Lighthouse, {600, 0, 0}), site(LandmarkKind::Cannon, {610, 0, 0}),
                       site(LandmarkKind::ZiplineTop, {620, 0, 0})};
        worldgen::Lot gas;
        gas.kind = worldgen::BuildingKind::GasStation;
        gas.centre = {700.0f, 5.0f};
        worldgen::Lot shop;
        shop.kind = worldgen::BuildingKind::Shop;
        layout.lots = {shop, gas};
    }
    poi::Sources sources() { return {&arena, &alley, &trials, &jumps, &sites, &academy, &layout}; }
};

std::vector<std::string> glyphs(const std::vector<poi::Place>& places) {
    std::vector<std::string> out;
    for (const poi::Place& p : places) out.push_back(p.glyph);
    return out;
}

}  // namespace

TEST(Poi, EveryKindOfPlaceInTheLegendsOrder) {
    AllPlaces all;
    const std::vector<poi::Place> places = poi::places_to_mark(all.sources());
    EXPECT_EQ(glyphs(places), (std::vector<std::string>{"S", "B", "R", "R", "J", "J", "J", "J", "J", "J", "J", "L",
                                                        "C", "P", "Z", "G"}));
    EXPECT_EQ(places[2].label, "Time trial: Dune Dash");
    EXPECT_EQ(places[4].stunt, 0u);
    EXPECT_EQ(places[10].stunt, 6u);
    EXPECT_EQ(places[13].at.x, 410.0f) << "the academy's own point";
    EXPECT_EQ(places[15].at, glm::vec3(700.0f, 0.0f, 5.0f)) << "the station's ground point";
    EXPECT_EQ(places[15].label, "Gas & Paint: lose the police here");
    EXPECT_EQ(places[15].legend_row, hud::legend::kGasAndPaint);
    for (const poi::Place& p : places)
        if (p.glyph != "J") {
            EXPECT_FALSE(p.stunt) << p.label;
        }

    // No cow field for the alley and no runway for the academy: neither gets a disc.
    all.alley.pins.clear();
    all.academy.bays.clear();
    const std::vector<std::string> fewer = glyphs(poi::places_to_mark(all.sources()));
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), "B"), 0);
    EXPECT_EQ(std::count(fewer.begin(), fewer.end(), "P"), 0);
}

// A sport in the game holds every disc back until its place is known; one not in the game
// holds nothing back. The landmarks always must be listed.
TEST(Poi, TheDiscsWaitForEveryPlaceTheGameHas) {
    struct Case {
        const char* what;
        void (*change)(AllPlaces&, poi::Sources&);
        bool known;
    };
    const std::vector<Case> cases{
        {"all there", [](AllPlaces&, poi::Sources&) {}, true},
        {"the arena not placed", [](AllPlaces& a, poi::Sources&) { a.arena.arena = glm::vec3(0.0f); }, false},
        {"no time trial yet", [](AllPlaces& a, poi::Sources&) { a.trials.trials.clear(); }, false},
        {"no stunt jump yet", [](AllPlaces& a, poi::Sources&) { a.jumps.sites.clear(); }, false},
        {"no landmarks listed", [](AllPlaces&, poi::Sources& s) { s.sites = nullptr; }, false},
        {"no sports in the game",
         [](AllPlaces&, poi::Sources& s) { s.soccer = nullptr, s.races = nullptr, s.stunts = nullptr; }, true},
    };
    for (const Case& c : cases) {
        AllPlaces all;
        poi::Sources from = all.sources();
        c.change(all, from);
        EXPECT_EQ(poi::places_known(from), c.known) << c.what;
    }
}

// In the game: all discs come in one frame, once the last place is known, and a stunt jump's
// disc goes when its jump is done, that disc alone.
TEST(Poi, DiscsComeAllAtOnceAndADoneJumpsDiscGoes) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.init_resource<economy::Stats>();
    app.add_plugins(poi::PoiPlugin{});
    eng::World& w = app.world();
    hud::MAP_REGION.store(0);
    w.spawn(ui::Node{}, hud::Minimap{});
    AllPlaces all;
    const std::vector<stunts::StuntSite> jumps = all.jumps.sites;
    all.jumps.sites.clear();
    w.insert_resource(all.arena);
    w.insert_resource(all.trials);
    w.insert_resource(all.jumps);
    w.insert_resource(all.sites);
    app.frames(2);
    auto markers = [&] { return w.query<eng::Entity, eng::With<poi::Poi>>().count(); };
    EXPECT_EQ(markers(), 0u) << "the stunt jumps are not placed yet";
    w.resource_mut<stunts::StuntSites>()->sites = jumps;
    app.frames(1);
    EXPECT_EQ(markers(), 1u + 2u + 7u + 3u);

    w.resource_mut<economy::Stats>()->stunts |= 1ull << 5;
    app.frames(2);
    EXPECT_EQ(markers(), 1u + 2u + 6u + 3u);
    std::vector<std::size_t> left;
    w.query<const poi::Poi&>().each([&](const poi::Poi& p) {
        if (p.stunt) left.push_back(*p.stunt);
    });
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::size_t>{0, 1, 2, 3, 4, 6}));
}
