#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/compass.h"
#include "support/allocations.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

tasks::Tasks one_task(glm::vec3 at, bool pinned = false) {
    tasks::Tasks list;
    tasks::Task t;
    t.title = "Deliver the Cake";
    t.target = at;
    t.id = 3;
    list.tasks.push_back(t);
    if (pinned) list.guided = 3;
    return list;
}

}  // namespace

TEST(HudCompass, PointsSlideWithTheCamera) {
    struct Case {
        std::size_t point;
        float yaw;
        std::optional<float> left;
    };
    for (const Case& c : {Case{0, 0.0f, 50.0f}, Case{2, 0.0f, 100.0f}, Case{6, 0.0f, 0.0f}, Case{1, 0.0f, 75.0f},
                          Case{4, 0.0f, std::nullopt}, Case{3, 0.0f, std::nullopt},
                          // Turned to face east: east in the middle, north at the left edge.
                          Case{2, -kPi / 2.0f, 50.0f}, Case{0, -kPi / 2.0f, 0.0f}, Case{4, -kPi / 2.0f, 100.0f}}) {
        const std::optional<float> got = hud::heading_left(c.point, c.yaw);
        ASSERT_EQ(got.has_value(), c.left.has_value()) << c.point << " at " << c.yaw;
        if (got) {
            EXPECT_NEAR(*got, *c.left, 1e-3f) << c.point << " at " << c.yaw;
        }
    }
    EXPECT_NEAR(hud::wrap_angle(3.0f * kPi), -kPi, 1e-5f);
    EXPECT_NEAR(hud::wrap_angle(-0.5f), -0.5f, 1e-6f);
}

TEST(HudCompass, DistancesReadInMetresThenKilometres) {
    struct Case {
        float metres;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, "0 m"}, Case{250.0f, "250 m"}, Case{999.4f, "999 m"}, Case{999.6f, "1000 m"},
                          Case{1000.0f, "1.0 km"}, Case{1500.0f, "1.5 km"}, Case{12345.0f, "12.3 km"}})
        EXPECT_EQ(hud::compass_distance(c.metres), c.text);
}

TEST(HudCompass, MarksPlaceLabelAndClampToTheEdges) {
    const hud::CompassMarkPlace task{{0, 0, -1500}, "Deliver the Cake"};
    const hud::CompassMarkView ahead = hud::compass_mark_view(0, task, glm::vec3(0.0f), 0.0f);
    EXPECT_NEAR(ahead.left, 50.0f, 1e-3f);
    EXPECT_EQ(ahead.text, "Deliver the Cake  1.5 km");

    const hud::CompassMarkPlace car{{30, 0, 0}, {}};
    const hud::CompassMarkView right = hud::compass_mark_view(2, car, glm::vec3(0.0f), 0.0f);
    EXPECT_NEAR(right.left, 96.0f, 1e-3f) << "east is a quarter turn, past the strip";
    EXPECT_EQ(right.text, "30 m >");
    const hud::CompassMarkView left = hud::compass_mark_view(2, {{-30, 0, 0}, {}}, glm::vec3(0.0f), 0.0f);
    EXPECT_NEAR(left.left, 4.0f, 1e-3f);
    EXPECT_EQ(left.text, "< 30 m");
    const hud::CompassMarkView near_side = hud::compass_mark_view(2, {{10, 0, -20}, {}}, glm::vec3(0.0f), 0.0f);
    EXPECT_EQ(near_side.text, "22 m") << "the car shows its distance alone";

    // Straight behind is clamped to an edge with its arrow.
    const hud::CompassMarkView behind = hud::compass_mark_view(3, {{0, 0, 40}, "Pin"}, glm::vec3(0.0f), 0.0f);
    EXPECT_TRUE(behind.text == "< 40 m" || behind.text == "40 m >") << behind.text;
    EXPECT_TRUE(std::abs(behind.left - 4.0f) < 1e-3f || std::abs(behind.left - 96.0f) < 1e-3f);
}

TEST(HudCompass, LabelsNeverMeetNorRunOffTheStrip) {
    // A long label ends in "…"; its distance stays whole.
    const hud::CompassMarkView race = hud::compass_mark_view(
        3, {{0, 0, -300}, "Sufficient Creek to Factory District 7 Dash"}, glm::vec3(0.0f), 0.0f);
    EXPECT_EQ(race.text, "Sufficient Cree…  300 m");
    EXPECT_EQ(race.short_text, "300 m");

    // The objective, the waypoint, the phone and the delivery close together, the car at the
    // left end: each text keeps clear of the others and of the strip's ends (560 px).
    std::array<std::optional<hud::CompassMarkView>, hud::kCompassMarks> views;
    views[0] = hud::CompassMarkView{40.0f, "Find the Stolen Bus  1.2 km", "1.2 km"};
    views[3] = hud::CompassMarkView{53.0f, "Sufficient Cree…  300 m", "300 m"};
    views[4] = hud::CompassMarkView{62.0f, "PHONE  131 m", "131 m"};
    views[5] = hud::CompassMarkView{66.0f, "DELIVERY  137 m", "137 m"};
    views[2] = hud::CompassMarkView{4.0f, "< 1.5 km", "< 1.5 km"};
    const auto fits = hud::fit_compass_marks(views);
    EXPECT_EQ(fits[0].text, views[0]->text) << "the objective keeps its label";
    EXPECT_FLOAT_EQ(fits[0].shift, 0.0f);
    EXPECT_EQ(fits[3].text, "") << "the waypoint's label and distance would both meet the objective's";
    EXPECT_EQ(fits[4].text, "131 m") << "the phone's distance alone fits";
    EXPECT_EQ(fits[5].text, "") << "the delivery's would meet the phone's";
    EXPECT_EQ(fits[2].text, "< 1.5 km");
    EXPECT_GT(fits[2].shift, 0.0f) << "pushed in from the left end";
    std::vector<glm::vec2> spans;
    for (std::size_t i = 0; i < hud::kCompassMarks; ++i) {
        if (!views[i] || fits[i].text.empty()) continue;
        const std::size_t letters = std::size_t(std::count_if(fits[i].text.begin(), fits[i].text.end(),
                                                              [](char c) { return (c & 0xC0) != 0x80; }));
        const float half = (float(letters) * 6.6f + 10.0f) / 2.0f;  // at least the font's advance
        const float centre = views[i]->left * 5.6f + fits[i].shift;
        EXPECT_GE(centre - half, 0.0f) << fits[i].text;
        EXPECT_LE(centre + half, 560.0f) << fits[i].text;
        for (const glm::vec2 other : spans)
            EXPECT_TRUE(centre + half <= other.x || other.y <= centre - half) << fits[i].text << " meets another";
        spans.push_back({centre - half, centre + half});
    }
    EXPECT_EQ(spans.size(), 3u);
}

TEST(HudCompass, WhichMarksArePresent) {
    const tasks::Tasks open = one_task({0, 0, -500}), pinned = one_task({0, 0, -500}, true);
    activities::Waypoint pin{"Picnic Spot", glm::vec3(100, 0, 0)};
    activities::Waypoint cleared{"Picnic Spot", std::nullopt};
    struct Case {
        const char* what;
        hud::CompassWorld world;
        std::size_t mark;
        std::optional<std::string> label;
    };
    auto with = [](auto&& change) {
        hud::CompassWorld w;
        change(w);
        return w;
    };
    const std::vector<Case> cases{
        {"the guided task", with([&](auto& w) { w.tasks = &open; }), 0, "Deliver the Cake"},
        {"no task", with([](auto&) {}), 0, std::nullopt},
        {"an escape over an open task", with([&](auto& w) { w.tasks = &open; w.escape = glm::vec3(9, 0, 9); }), 0,
         "GAS & PAINT"},
        {"a pinned task over the escape", with([&](auto& w) { w.tasks = &pinned; w.escape = glm::vec3(9, 0, 9); }), 0,
         "Deliver the Cake"},
        {"the car 10 m away", with([](auto& w) { w.car = glm::vec3(10, 0, 0); }), 2, std::nullopt},
        {"the car 20 m away", with([](auto& w) { w.car = glm::vec3(20, 0, 0); }), 2, ""},
        {"any vehicle: no car", with([](auto& w) { w.car = glm::vec3(20, 0, 0); w.in_vehicle = true; }), 2,
         std::nullopt},
        {"the waypoint", with([&](auto& w) { w.waypoint = &pin; }), 3, "Picnic Spot"},
        {"a cleared waypoint", with([&](auto& w) { w.waypoint = &cleared; }), 3, std::nullopt},
        {"a phone 250 m away", with([](auto& w) { w.phone = glm::vec3(250, 0, 0); }), 4, std::nullopt},
        {"a phone 200 m away", with([](auto& w) { w.phone = glm::vec3(200, 0, 0); }), 4, "PHONE"},
        {"a delivery", with([](auto& w) { w.inbound = glm::vec3(1, 0, 0); }), 5, "DELIVERY"},
        {"the bounty", with([](auto& w) { w.bounty = glm::vec3(1, 0, 0); }), 1, ""},
    };
    for (const Case& c : cases) {
        const auto marks = hud::compass_marks(c.world);
        ASSERT_EQ(marks[c.mark].has_value(), c.label.has_value()) << c.what;
        if (c.label) {
            EXPECT_EQ(marks[c.mark]->label, *c.label) << c.what;
        }
    }
}

namespace {

// The HUD's tree with its compass strip, turned by the compass system, under a camera looking
// north.
struct CompassApp : test::HeadlessApp {
    CompassApp() {
        add_systems(eng::Update, eng::systems<hud::update_compass>());
        world().spawn(common::MainCamera{}, eng::GlobalTransform{});
        const eng::Entity root = world().spawn(eng::ui::Node{}, hud::HudRoot{});
        eng::CommandQueue queue;
        eng::Commands commands{world(), queue};
        hud::build_hud_tree(commands, root, {7, 8}, worldgen::IslandLayout{});
        queue.apply(world());
    }
};

}  // namespace

// The strip as the tree builds it, turned by the system: a camera looking north puts N in
// the middle, E at the right edge, W at the left, and S out of sight.
TEST(HudCompass, TheTreesPointsTakeTheirPlacesOnTheStrip) {
    namespace ui = eng::ui;
    CompassApp app;
    eng::World& w = app.world();
    app.frames(1);

    struct Case {
        std::size_t point;
        std::optional<float> left;
    };
    for (const Case& c : {Case{0, 50.0f}, Case{2, 100.0f}, Case{6, 0.0f}, Case{1, 75.0f}, Case{4, std::nullopt}}) {
        bool found = false;
        w.query<eng::Entity, const hud::CompassHeading&, const ui::Node&>().each(
            [&](eng::Entity e, const hud::CompassHeading& h, const ui::Node& n) {
                if (h.index != c.point) return;
                found = true;
                const eng::Visibility* v = w.get<eng::Visibility>(e);
                ASSERT_TRUE(v) << "point " << c.point << " has a visibility the strip can turn off";
                EXPECT_EQ(v->mode == eng::Visibility::Hidden, !c.left) << "point " << c.point;
                if (c.left) {
                    EXPECT_EQ(n.left.unit, ui::Unit::Percent) << "point " << c.point;
                    EXPECT_NEAR(n.left.value, *c.left, 1e-3f) << "point " << c.point;
                }
            });
        EXPECT_TRUE(found) << "point " << c.point;
    }
}

TEST(HudCompass, ADeliveryOnItsWayIsMarkedUntilItArrives) {
    namespace ui = eng::ui;
    CompassApp app;
    eng::World& w = app.world();
    player::PlayerState state;
    state.body = w.spawn(eng::GlobalTransform{});
    app.insert_resource(state);
    delivery::Inbound inbound;
    inbound.active = true;
    inbound.position = {0.0f, 0.0f, -120.0f};
    app.insert_resource(inbound);
    const auto shown = [&] {
        bool out = false;
        for (auto [mark, node] : w.query<const hud::CompassMark&, const ui::Node&>())
            if (mark.index == 5) out = node.display != ui::Display::None;
        return out;
    };
    app.frames(1);
    EXPECT_TRUE(shown());
    w.resource_mut<delivery::Inbound>()->active = false;
    app.frames(1);
    EXPECT_FALSE(shown());
}

// A walk towards a waypoint with a long name: each frame the marks' texts are written into the
// room they had, and the text shown follows the distance.
TEST(HudCompass, MarksFollowTheWalkInTheRoomTheirTextsHad) {
    namespace ui = eng::ui;
    CompassApp app;
    eng::World& w = app.world();
    player::PlayerState state;
    state.body = w.spawn(eng::GlobalTransform{});
    app.insert_resource(state);
    app.insert_resource(activities::Waypoint{"Sufficient Creek to Factory District 7 Dash", glm::vec3(0, 0, -1500)});
    app.insert_resource(one_task({0, 0, -900}, true));
    const auto text_of = [&](std::size_t index) {
        std::string out;
        for (auto [mark, text] : w.query<const hud::CompassMarkText&, const ui::Text&>())
            if (mark.index == index) out = text.text;
        return out;
    };
    app.frames(2);
    EXPECT_EQ(text_of(0), "Deliver the Cake  900 m");
    const std::uint64_t before = test::heap_allocations();
    for (int i = 1; i <= 20; ++i) {
        w.get_mut<eng::GlobalTransform>(*state.body)->m[3] = glm::vec4(0.0f, 0.0f, -2.0f * float(i), 1.0f);
        app.frames(1);
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(text_of(0), "Deliver the Cake  860 m");
}
