#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "airports/airports.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "infoview/infoview.h"
#include "npc/traffic.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

namespace ui = eng::ui;

// The overlay's systems with a map and its frame, the switch on.
struct InfoScene {
    test::HeadlessApp app;
    InfoScene() {
        app.in_state(common::AppState::Playing);
        app.init_resource<hud::HudState>();
        app.add_plugins(infoview::InfoViewPlugin{});
        hud::MAP_REGION.store(0);
        app.world().spawn(ui::Node{}, hud::Minimap{});
        app.world().spawn(ui::Node{}, hud::MinimapFrame{});
        app.frames(1);
        switch_on(true);
    }
    void switch_on(bool on) { app.world().resource_mut<hud::HudState>()->info_view = on; }
    eng::Entity car(glm::vec3 at, vehicles::VehicleKind kind = vehicles::VehicleKind::PickupTruck) {
        vehicles::Vehicle v;
        v.kind = kind;
        return app.world().spawn(v, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
    eng::Entity plane(glm::vec3 at, std::uint64_t runway) {
        airports::Aircraft a;
        a.runway = runway;
        return app.world().spawn(a, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
    std::string label() {
        std::string text;
        app.world().query<const ui::Text&, eng::With<infoview::CountsLabel>>().each([&](const ui::Text& t) { text = t.text; });
        return text;
    }
    std::size_t shown_dots() {
        std::size_t n = 0;
        app.world().query<const ui::Node&, eng::With<infoview::TrafficDot>>().each(
            [&](const ui::Node& node) { n += node.display != ui::Display::None; });
        return n;
    }
    bool label_shown() {
        bool shown = false;
        app.world().query<const ui::Node&, eng::With<infoview::CountsLabel>>().each(
            [&](const ui::Node& node) { shown = node.display != ui::Display::None; });
        return shown;
    }
};

}  // namespace

TEST(InfoView, EachMapGetsNinetySixHiddenDotsAndItsFrameALabel) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.init_resource<hud::HudState>();
    app.add_plugins(infoview::InfoViewPlugin{});
    app.world().spawn(ui::Node{}, hud::Minimap{});
    app.world().spawn(ui::Node{}, hud::MinimapFrame{});
    app.frames(3);
    std::vector<bool> seen(infoview::kDots, false);
    app.world().query<const infoview::TrafficDot&, const ui::Node&>().each(
        [&](const infoview::TrafficDot& d, const ui::Node& n) {
            ASSERT_LT(d.index, infoview::kDots);
            EXPECT_FALSE(seen[d.index]) << "one dot per index";
            seen[d.index] = true;
            EXPECT_EQ(n.display, ui::Display::None);
        });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), std::ptrdiff_t(infoview::kDots));
    const std::size_t labels = app.world().query<eng::Entity, eng::With<infoview::CountsLabel>>().count();
    EXPECT_EQ(labels, 1u);
}

TEST(InfoView, CountsTheTrafficAndDotsTheFirstNinetySix) {
    InfoScene s;
    for (int i = 0; i < 120; ++i)
        s.car({float(i) * 4.0f, 0.0f, 0.0f}, i == 0 ? vehicles::VehicleKind::PoliceCruiser : vehicles::VehicleKind::PickupTruck);
    for (int i = 0; i < 3; ++i) s.app.world().spawn(npc::Pedestrian{});
    s.app.frames(1);
    EXPECT_EQ(s.label(), "LIVE: 120 cars on the roads (1 police) | 3 people about | 0 planes in and out");
    EXPECT_TRUE(s.label_shown());
    EXPECT_EQ(s.shown_dots(), infoview::kDots);
    s.app.world().query<const infoview::TrafficDot&, const ui::Node&, const ui::BackgroundColor&>().each(
        [](const infoview::TrafficDot& d, const ui::Node& n, const ui::BackgroundColor& bg) {
            // The i-th car is 4 i m east of the island's centre.
            EXPECT_EQ(n.left, ui::Val::percent((1024.0f + 4.0f * float(d.index)) / 2048.0f * 100.0f)) << d.index;
            EXPECT_EQ(n.top, ui::Val::percent(50.0f));
            EXPECT_EQ(bg.color, d.index == 0 ? infoview::kPoliceDot : infoview::kTrafficDot) << d.index;
        });
}

TEST(InfoView, AircraftAreWhiteDotsAfterTheVehiclesAndThePlanesAreThoseWithARunway) {
    struct Case {
        const char* what;
        int cars;
        std::size_t dots;  // of the planes
    };
    for (const Case& c : {Case{"a quiet island", 2, 3}, Case{"the cars take the pool first", 94, 2}}) {
        SCOPED_TRACE(c.what);
        InfoScene s;
        for (int i = 0; i < c.cars; ++i) s.car({0.0f, 0.0f, float(i)});
        s.plane({100.0f, 300.0f, 0.0f}, 0);
        s.plane({200.0f, 80.0f, 0.0f}, 1);
        s.plane({300.0f, 900.0f, 0.0f}, airports::kNoRunway);  // an overflight
        s.app.frames(1);
        EXPECT_EQ(s.label(), "LIVE: " + std::to_string(c.cars) +
                                 " cars on the roads (0 police) | 0 people about | 2 planes in and out");
        std::size_t white = 0;
        s.app.world().query<const infoview::TrafficDot&, const ui::Node&, const ui::BackgroundColor&>().each(
            [&](const infoview::TrafficDot& d, const ui::Node& n, const ui::BackgroundColor& bg) {
                if (n.display == ui::Display::None) return;
                EXPECT_EQ(bg.color == infoview::kAircraftDot, d.index >= std::size_t(c.cars)) << d.index;
                white += bg.color == infoview::kAircraftDot;
            });
        EXPECT_EQ(white, c.dots);
    }
}

TEST(InfoView, NoTrafficCountsZeroAndShowsNoDot) {
    InfoScene s;
    s.app.frames(1);
    EXPECT_EQ(s.label(), "LIVE: 0 cars on the roads (0 police) | 0 people about | 0 planes in and out");
    EXPECT_EQ(s.shown_dots(), 0u);
}

TEST(InfoView, TheLineHoldsBetweenRefreshesAndSwitchingOffHidesAllAtOnce) {
    InfoScene s;
    s.car({0.0f, 0.0f, 0.0f});
    s.app.frames(1);
    const std::string first = s.label();
    s.car({10.0f, 0.0f, 0.0f});
    s.app.frames(int(0.1f / 0.016f));
    EXPECT_EQ(s.label(), first) << "no refresh before 0.15 s";
    s.app.frames(int(0.06f / 0.016f) + 1);
    EXPECT_NE(s.label(), first);
    EXPECT_EQ(s.shown_dots(), 2u);

    s.switch_on(false);
    s.app.frames(1);
    EXPECT_FALSE(s.label_shown());
    EXPECT_EQ(s.shown_dots(), 0u);
    s.switch_on(true);
    s.app.frames(int(0.15f / 0.016f) + 1);
    EXPECT_TRUE(s.label_shown());
    EXPECT_EQ(s.shown_dots(), 2u);
}
