#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

namespace {

// The letters of a text as the strip counts them: a UTF-8 sequence is one.
std::size_t letters_of(const std::string& text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A place `metres` away whose mark stands at `left` percent of the strip, for a player at the
// origin looking north.
glm::vec3 on_strip(float left, float metres) {
    const float q = (50.0f - left) / 50.0f * kPi / 2.0f;
    return {-metres * std::sin(q), 0.0f, -metres * std::cos(q)};
}

}  // namespace

// What the strip shows of each mark when a few are up at once: a label stays whole unless it
// would meet a more important mark's text or run past the strip, and then loses letters from
// its end before it gives way to its distance alone.
TEST(HudCompass, ALabelIsCutOnlyWhereItWouldMeetAnother) {
    const std::string track = "Sufficient Creek to Factory District 7 Dash";
    const std::string tour =
        "Grand Tour of Sufficient Creek, Factory District 7, the Old Mill, the Pier and the Lighthouse";
    struct Mark {
        std::size_t index;
        std::string label;
        glm::vec3 at;
        std::string shown;
    };
    struct Case {
        const char* what;
        std::vector<Mark> marks;
    };
    const std::vector<Case> cases{
        {"a long label alone", {{3, track, on_strip(50, 300), track + "  300 m"}}},
        {"a long label alone near the end moves in whole", {{3, track, on_strip(90, 300), track + "  300 m"}}},
        {"a label wider than the strip is cut to it",
         {{3, tour, on_strip(50, 300), "Grand Tour of Sufficient Creek, Factory District 7, the Old Mill, the…  300 m"}}},
        {"two long labels apart both stay whole",
         {{0, "Find the Stolen Bus", on_strip(20, 900), "Find the Stolen Bus  900 m"},
          {3, "Sufficient Creek", on_strip(80, 1500), "Sufficient Creek  1.5 km"}}},
        {"the waypoint's label that would meet the objective's is cut",
         {{0, "Deliver the Cake", on_strip(50, 900), "Deliver the Cake  900 m"},
          {3, track, on_strip(80, 1500), "Sufficient Cr…  1.5 km"}}},
        {"the waypoint keeps its label whole over the delivery's",
         {{3, track, on_strip(30, 300), track + "  300 m"},
          {5, "DELIVERY", on_strip(72, 200), "200 m"}}},
        {"a cut falls between letters, never inside one",
         {{0, "Deliver the Cake", on_strip(50, 900), "Deliver the Cake  900 m"},
          {3, "Crème Brûlée Café on Église Street", on_strip(80, 300), "Crème Brûlée C…  300 m"}}},
        {"a label too short to cut shows its distance alone",
         {{0, "Deliver the Cake", on_strip(50, 900), "Deliver the Cake  900 m"},
          {4, "PHONE", on_strip(72, 131), "131 m"}}},
        {"too close for its distance: the diamond alone",
         {{0, "Deliver the Cake", on_strip(50, 900), "Deliver the Cake  900 m"},
          {3, track, on_strip(55, 300), ""}}},
        {"an objective 1,500 m ahead", {{0, "Deliver the Cake", on_strip(50, 1500), "Deliver the Cake  1.5 km"}}},
        {"an objective 999.6 m ahead", {{0, "Deliver the Cake", on_strip(50, 999.6f), "Deliver the Cake  1000 m"}}},
        {"a waypoint straight behind, a little to the left", {{3, track, {-0.5f, 0.0f, 40.0f}, "< 40 m"}}},
        {"a waypoint straight behind, a little to the right", {{3, track, {0.5f, 0.0f, 40.0f}, "40 m >"}}},
        {"the own car 20 m away", {{2, "", on_strip(50, 20), "20 m"}}},
        {"a ringing phone 200 m away", {{4, "PHONE", on_strip(50, 200), "PHONE  200 m"}}},
    };
    for (const Case& c : cases) {
        std::array<std::optional<hud::CompassMarkView>, hud::kCompassMarks> views;
        for (const Mark& m : c.marks) views[m.index] = hud::compass_mark_view(m.index, {m.at, m.label}, glm::vec3(0.0f), 0.0f);
        const auto fits = hud::fit_compass_marks(views);
        std::vector<glm::vec2> spans;
        for (const Mark& m : c.marks) {
            EXPECT_EQ(fits[m.index].text, m.shown) << c.what;
            if (fits[m.index].text.empty()) continue;
            // At least the font's advance a letter, so what is laid apart here is apart on screen.
            const float half = (float(letters_of(fits[m.index].text)) * 6.6f + 10.0f) / 2.0f;
            const float centre = views[m.index]->left * 5.6f + fits[m.index].shift;
            EXPECT_TRUE(centre - half >= 0.0f && centre + half <= 560.0f) << c.what << ": runs off the strip";
            for (const glm::vec2 other : spans)
                EXPECT_TRUE(centre + half <= other.x || other.y <= centre - half) << c.what << ": texts meet";
            spans.push_back({centre - half, centre + half});
        }
    }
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
