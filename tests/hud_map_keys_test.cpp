// The HUD's keys, the minimap and map layout with the route's dots, and the mouse on the
// open map setting and clearing the waypoint.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "waypoint/waypoint.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/map.h"
#include "route/route.h"
#include "support/app.h"
#include "support/layout.h"
#include "worldgen/queries.h"

namespace {

namespace ui = eng::ui;
using eng::KeyCode;

// ---- keys ----

struct KeyApp : test::HeadlessApp {
    eng::Entity root, help;

    KeyApp() {
        with_key_and_mouse_state();
        init_resource<hud::HudState>();
        init_resource<common::UiFocus>();
        root = world().spawn(ui::Node{}, hud::HudRoot{}, eng::Visibility{});
        ui::Node hidden;
        hidden.display = ui::Display::None;
        help = world().spawn(hidden, hud::HelpPanel{});
        add_systems(eng::Update, eng::systems<hud::toggle_hud_keys>());
    }
    // One frame with `pressed` going down in it.
    void tap(std::initializer_list<KeyCode> pressed) {
        for (KeyCode k : pressed) keys().press(k);
        frames(1);
        for (KeyCode k : pressed) keys().reset(k);
    }
    hud::HudState& state() { return *world().resource_mut<hud::HudState>(); }
    bool root_hidden() { return world().get<eng::Visibility>(root)->mode == eng::Visibility::Hidden; }
    bool help_shown() { return world().get<ui::Node>(help)->display != ui::Display::None; }
};

TEST(HudKeys, MAndNTogetherToggleTheMapOnceAndOpenItOnThePlayer) {
    KeyApp app;
    app.state().player_map_pos = {0.3f, 0.7f};
    app.tap({KeyCode::KeyM, KeyCode::KeyN});
    EXPECT_TRUE(app.state().map_open);
    EXPECT_EQ(app.state().map_zoom, 2.0f);
    EXPECT_EQ(app.state().map_center, glm::vec2(0.3f, 0.7f));
    // Closing leaves the view where it was panned to.
    app.state().map_zoom = 5.0f;
    app.state().map_center = {0.6f, 0.4f};
    app.tap({KeyCode::KeyN});
    EXPECT_FALSE(app.state().map_open);
    EXPECT_EQ(app.state().map_zoom, 5.0f);
    EXPECT_EQ(app.state().map_center, glm::vec2(0.6f, 0.4f));
}

TEST(HudKeys, FocusHidesTheRootAndBlocksOnlyTheMapKey) {
    KeyApp app;
    app.frames(1);
    EXPECT_FALSE(app.root_hidden());
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.tap({KeyCode::KeyM, KeyCode::F1});
    EXPECT_TRUE(app.root_hidden());
    EXPECT_FALSE(app.state().map_open);
    EXPECT_TRUE(app.state().help_open);
    app.world().resource_mut<common::UiFocus>()->ui_open = false;
    app.frames(1);
    EXPECT_FALSE(app.root_hidden());
}

TEST(HudKeys, HelpTogglesUnderAHiddenHudAndShowsWhenItComesBack) {
    KeyApp app;
    app.tap({KeyCode::F2});
    EXPECT_TRUE(app.root_hidden());
    app.tap({KeyCode::F1});
    EXPECT_TRUE(app.state().help_open);
    EXPECT_TRUE(app.help_shown());  // under the hidden root
    app.tap({KeyCode::F2});
    EXPECT_FALSE(app.root_hidden());
    EXPECT_TRUE(app.help_shown());
    app.tap({KeyCode::F1});
    EXPECT_FALSE(app.help_shown());
}

TEST(HudKeys, F3TurnsTheLiveCountsOnAndOffOverAPageToo) {
    KeyApp app;
    app.tap({KeyCode::F3});
    EXPECT_TRUE(app.state().info_view);
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.tap({KeyCode::F3});
    EXPECT_FALSE(app.state().info_view);
    EXPECT_FALSE(app.state().map_open) << "the map's own key only";
}

// ---- layout ----

TEST(HudMinimap, ClosedAndOpenLayouts) {
    struct Case {
        bool open;
        float zoom;
        glm::vec2 center, screen;
        float frame, radius, right, bottom, picture;
        glm::vec2 centre;
    };
    const glm::vec2 player{0.42f, 0.61f};
    for (const Case& c : {
             Case{false, 3.0f, {0.9f, 0.9f}, {1280, 720}, 210, 18, 14, 14, 546, player},
             Case{true, 2.0f, {0.5f, 0.5f}, {1600, 900}, 720, 34, 440, 90, 1440, {0.5f, 0.5f}},
             // The view never leaves the region: the centre is clamped a quarter in.
             Case{true, 2.0f, {0.1f, 0.5f}, {1600, 900}, 720, 34, 440, 90, 1440, {0.25f, 0.5f}},
             // Below zoom 1 counts as 1; a short window keeps the frame at 420.
             Case{true, 0.0f, {0.1f, 0.9f}, {1600, 500}, 420, 34, 590, 40, 420, {0.5f, 0.5f}},
             // A narrow window bounds it by its width.
             Case{true, 1.0f, {0.5f, 0.5f}, {500, 900}, 460, 34, 20, 220, 460, {0.5f, 0.5f}},
         }) {
        const hud::MinimapLayout at = hud::minimap_layout(c.open, c.zoom, c.center, player, c.screen);
        SCOPED_TRACE(testing::Message() << c.open << " " << c.screen.x << "x" << c.screen.y);
        EXPECT_FLOAT_EQ(at.frame, c.frame);
        EXPECT_FLOAT_EQ(at.radius, c.radius);
        EXPECT_FLOAT_EQ(at.edge, c.right);
        EXPECT_FLOAT_EQ(at.bottom, c.bottom);
        EXPECT_FLOAT_EQ(at.picture, c.picture);
        EXPECT_FLOAT_EQ(at.centre.x, c.centre.x);
        EXPECT_FLOAT_EQ(at.centre.y, c.centre.y);
    }
}

TEST(HudMinimap, DotsSpreadOverLongRoutesAndKeepAMinimumOnShortOnes) {
    EXPECT_FLOAT_EQ(hud::route_dot_spacing(900.0f, true), 12.0f);
    EXPECT_FLOAT_EQ(hud::route_dot_spacing(900.0f, false), 7.0f);
    EXPECT_FLOAT_EQ(hud::route_dot_spacing(3000.0f, true), 20.0f);
    EXPECT_FLOAT_EQ(hud::route_dot_spacing(3000.0f, false), 20.0f);
}

TEST(HudMinimap, OneWalkFindsThePointsOfTheRoadQuery) {
    // Repeated points, a doubling back and a tail the dots run past.
    const std::vector<glm::vec3> route{{0, 0, 0},   {30, 0, 0},  {30, 0, 0},   {30, 2, 45},
                                       {-10, 0, 45}, {-10, 0, 45}, {-10, 0, 80}};
    float length = 0.0f;
    for (std::size_t i = 1; i < route.size(); ++i) length += glm::length(route[i] - route[i - 1]);
    for (float spacing : {7.0f, 12.0f, 0.5f}) {
        std::array<glm::vec3, hud::kRouteDotCount> out{};
        const float remaining = length + 9.0f;
        const std::size_t n = hud::route_dot_points(route, spacing, remaining, out);
        EXPECT_EQ(n, std::min<std::size_t>(hud::kRouteDotCount, std::size_t(remaining / spacing) + 1)) << spacing;
        for (std::size_t k = 0; k < n; ++k) {
            const glm::vec3 want = worldgen::polyline_point_at(route, float(k) * spacing)->point;
            EXPECT_NEAR(glm::length(out[k] - want), 0.0f, 1e-3f) << spacing << " dot " << k;
        }
    }
    std::array<glm::vec3, 4> out{};
    const std::vector<glm::vec3> one{{5, 0, 5}};
    EXPECT_EQ(hud::route_dot_points(one, 7.0f, 100.0f, out), 0u);
    EXPECT_EQ(hud::route_dot_points(route, 7.0f, -1.0f, out), 0u);
}

// The whole minimap on a built tree: the dots follow the route and take the waypoint's
// colour, the pins follow the task list.
struct MinimapApp : test::HeadlessApp {
    MinimapApp() {
        in_state(common::AppState::Playing);
        init_resource<hud::HudState>();
        eng::Window window;
        window.resolution = {1600, 900};
        world().spawn(window);
        const eng::Entity root = world().spawn(ui::Node{}, hud::HudRoot{});
        eng::CommandQueue queue;
        eng::Commands commands{world(), queue};
        hud::build_hud_tree(commands, root, {1, 2}, worldgen::IslandLayout{});
        queue.apply(world());
        add_systems(eng::Update, eng::systems<hud::update_minimap>());
    }
    // The route's dots, in index order: each one's top-left.
    const ui::DotMesh& route_dots() {
        const ui::DotMesh* found = nullptr;
        world().query<const ui::DotMesh&, eng::With<hud::RouteDot>>().each([&](const ui::DotMesh& m) { found = &m; });
        return *found;
    }
    const std::vector<glm::vec2>& shown_dots() { return route_dots().points; }
};

TEST(HudMinimap, RouteDotsRunAlongTheRouteInTheWaypointsColour) {
    MinimapApp app;
    nav::Route route;
    route.points = {{0, 0, 0}, {0, 0, 300}};
    route.remaining = 300.0f;
    app.insert_resource(route);
    app.frames(1);
    // Closed: every 7 m up to 294 m, 546 px for the region's 2048 m.
    std::vector<glm::vec2> dots = app.shown_dots();
    ASSERT_EQ(dots.size(), 43u);
    const float per_metre = 546.0f / 2048.0f;
    EXPECT_NEAR(dots[0].x, 1024.0f * per_metre - 2.5f, 1e-3f);
    EXPECT_NEAR(dots[42].y - dots[0].y, 294.0f * per_metre, 1e-2f);
    EXPECT_EQ(app.route_dots().color, glm::vec4(1.0f, 0.85f, 0.25f, 1.0f));

    app.insert_resource(activities::Waypoint{"the pin on the map", glm::vec3(0, 0, 300)});
    app.world().resource_mut<hud::HudState>()->map_open = true;
    app.frames(1);
    dots = app.shown_dots();
    ASSERT_EQ(dots.size(), 26u);  // every 12 m on the open map
    EXPECT_EQ(app.route_dots().color, glm::vec4(0.8f, 0.6f, 1.0f, 1.0f));

    app.world().resource_mut<nav::Route>()->points.resize(1);
    app.frames(1);
    EXPECT_TRUE(app.shown_dots().empty());
}

TEST(HudMinimap, TheOpenMapStacksOverSpeechBubblesAndClosedSitsUnderThem) {
    MinimapApp app;
    test::add_ui_on_target(app, {1600.0f, 900.0f});
    app.add_systems(eng::Update, eng::systems<hud::lift_open_map>());
    // A root spawned after the HUD, as the speech bubbles' layer is.
    const eng::Entity bubbles = app.world().spawn(ui::Node{});
    const eng::Entity bubble = app.world().spawn(ui::Node{}, eng::ChildOf{bubbles});
    eng::Entity frame{};
    app.world().query<eng::Entity, eng::With<hud::MinimapFrame>>().each([&](eng::Entity e) { frame = e; });
    const auto stack = [&](eng::Entity e) { return app.world().get<ui::ComputedNode>(e)->stack_index; };
    const auto pin = [&] {
        eng::Entity found{};
        app.world().query<eng::Entity, eng::With<hud::MapPlayer>>().each([&](eng::Entity e) { found = e; });
        return found;
    }();

    app.frames(2);
    EXPECT_LT(stack(frame), stack(bubble)) << "closed, a bubble may stand over the corner's map";
    app.world().resource_mut<hud::HudState>()->map_open = true;
    app.frames(2);
    EXPECT_GT(stack(frame), stack(bubble)) << "open, the map is a page";
    EXPECT_GT(stack(pin), stack(frame)) << "the player's arrow stays on the map";
    app.world().resource_mut<hud::HudState>()->map_open = false;
    app.frames(2);
    EXPECT_LT(stack(frame), stack(bubble));
}

TEST(HudMinimap, PinsShowTheFirstFourOpenTasksThatHaveAPlace) {
    MinimapApp app;
    app.frames(1);  // no list: no pins
    auto pins = [&] {
        std::vector<std::size_t> out;
        app.world().query<const hud::MapTask&, const eng::Visibility&>().each(
            [&](const hud::MapTask& pin, const eng::Visibility& v) {
                if (v.mode != eng::Visibility::Hidden) out.push_back(pin.index);
            });
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_TRUE(pins().empty());
    tasks::Tasks list;
    for (int i = 0; i < 6; ++i) {
        tasks::Task t;
        t.target = glm::vec3(float(i) * 10.0f, 0.0f, 0.0f);
        list.tasks.push_back(t);
    }
    list.tasks[1].done = true;
    list.tasks[2].target.reset();
    app.insert_resource(list);
    app.frames(1);
    EXPECT_EQ(pins(), (std::vector<std::size_t>{0, 3}));
}

// ---- the mouse on the map ----

// A 720 px frame centred on a 1600 × 900 window, the map open at `zoom`.
struct MapMouseCase {
    hud::HudState state;
    hud::MapDrag drag;
    hud::MapMouse mouse;

    explicit MapMouseCase(float zoom, glm::vec2 center = {0.5f, 0.5f}) {
        state.map_open = true;
        state.map_zoom = zoom;
        state.map_center = center;
        mouse.window = {1600, 900};
        mouse.frame_centre = {800, 450};
        mouse.frame_size = {720, 720};
    }
    hud::MapClick frame(glm::vec2 cursor, float scroll = 0.0f) {
        mouse.cursor = cursor;
        mouse.scroll = scroll;
        const hud::MapClick out = hud::step_map_controls(state, drag, mouse, 0);
        mouse.left_pressed = mouse.left_released = mouse.right_pressed = false;
        return out;
    }
    void press() { mouse.left_pressed = mouse.left_held = true; }
    void release() {
        mouse.left_held = false;
        mouse.left_released = true;
    }
};

TEST(HudMapControls, TheWheelZoomsTowardsTheCursorWithinItsLimits) {
    // Zoom 1 holds the centre in the middle; 3 lines at the right edge keep that edge put.
    MapMouseCase at_edge(1.0f, {0.2f, 0.9f});
    at_edge.frame({800 + 359.9f, 450}, 3.0f);
    EXPECT_NEAR(at_edge.state.map_zoom, 1.953f, 1e-3f);
    EXPECT_NEAR(at_edge.state.map_center.x, 0.744f, 1e-3f);
    EXPECT_FLOAT_EQ(at_edge.state.map_center.y, 0.5f);

    MapMouseCase capped(7.0f);
    capped.frame({800, 450}, 5.0f);
    EXPECT_FLOAT_EQ(capped.state.map_zoom, 8.0f);
    capped.frame({800, 450}, -40.0f);
    EXPECT_FLOAT_EQ(capped.state.map_zoom, 1.0f);

    // Outside the frame the wheel is the camera's.
    MapMouseCase outside(2.0f);
    outside.frame({20, 20}, 3.0f);
    EXPECT_FLOAT_EQ(outside.state.map_zoom, 2.0f);

    EXPECT_FLOAT_EQ(hud::scroll_lines({eng::ScrollUnit::Pixel, {0.0f, 120.0f}}), 3.0f);
    EXPECT_FLOAT_EQ(hud::scroll_lines({eng::ScrollUnit::Line, {0.0f, -2.0f}}), -2.0f);
}

TEST(HudMapControls, SixPixelsStillClickAndSevenPan) {
    struct Case {
        float moved;
        bool pin;
    };
    for (const Case& c : {Case{6.0f, true}, Case{7.0f, false}}) {
        MapMouseCase map(2.0f);
        map.press();
        EXPECT_FALSE(map.frame({800, 450}).pin);
        map.frame({800 + c.moved, 450});
        map.release();
        const hud::MapClick click = map.frame({800 + c.moved, 450});
        EXPECT_EQ(click.pin.has_value(), c.pin) << c.moved;
        const float panned = c.pin ? 0.0f : c.moved / 720.0f / 2.0f;
        EXPECT_FLOAT_EQ(map.state.map_center.x, 0.5f - panned) << c.moved;
        EXPECT_EQ(map.drag.phase, hud::MapDrag::Phase::Idle);
    }
}

TEST(HudMapControls, ClicksPinAndRightClicksClear) {
    // The middle of the island's map at zoom 1 is the world's origin.
    MapMouseCase middle(1.0f);
    middle.press();
    middle.release();
    const hud::MapClick pin = middle.frame({800, 450});
    ASSERT_TRUE(pin.pin);
    EXPECT_NEAR(pin.pin->x, 0.0f, 1e-3f);
    EXPECT_NEAR(pin.pin->y, 0.0f, 1e-3f);

    // A quarter in at zoom 2 centred on (0.25, 0.75): an eighth of the region off.
    MapMouseCase zoomed(2.0f, {0.25f, 0.75f});
    zoomed.press();
    zoomed.release();
    const hud::MapClick off = zoomed.frame({800 + 180, 450 - 180});
    ASSERT_TRUE(off.pin);
    EXPECT_NEAR(off.pin->x, (0.125f + 0.25f) * 2048.0f - 1024.0f, 1e-2f);
    EXPECT_NEAR(off.pin->y, (0.75f - 0.125f) * 2048.0f - 1024.0f, 1e-2f);

    // A right click clears whether or not a pin is set; outside the frame it does nothing.
    MapMouseCase right(2.0f);
    right.mouse.right_pressed = true;
    EXPECT_TRUE(right.frame({800, 450}).clear);
    right.mouse.right_pressed = true;
    EXPECT_FALSE(right.frame({10, 10}).clear);
    // Both buttons in one click clear rather than pin.
    MapMouseCase both(2.0f);
    both.press();
    both.release();
    both.mouse.right_pressed = true;
    const hud::MapClick clear = both.frame({800, 450});
    EXPECT_TRUE(clear.clear);
    EXPECT_FALSE(clear.pin);
}

TEST(HudMapControls, AFrameOfNoSizeOrACursorOffTheWindowChangesNothing) {
    for (glm::vec2 size : {glm::vec2(0.0f), glm::vec2(720.0f, 0.0f)}) {
        MapMouseCase map(3.0f, {0.4f, 0.6f});
        map.mouse.frame_size = size;
        map.press();
        map.release();
        const hud::MapClick click = map.frame({800, 450}, 2.0f);
        EXPECT_FALSE(click.pin || click.clear);
        EXPECT_EQ(map.state.map_zoom, 3.0f);
        EXPECT_EQ(map.state.map_center, glm::vec2(0.4f, 0.6f));
        EXPECT_TRUE(std::isfinite(map.state.map_center.x));
    }
    MapMouseCase off(3.0f, {0.4f, 0.6f});
    off.press();
    EXPECT_FALSE(off.frame({1600, 450}, 2.0f).pin);
    EXPECT_EQ(off.state.map_zoom, 3.0f);
    EXPECT_EQ(off.drag.phase, hud::MapDrag::Phase::Idle);
}

// The system on a real window and frame: the waypoint and its messages.
struct MapControlApp : test::HeadlessApp {
    MapControlApp(float ground) {
        with_shared_messages().with_key_and_mouse_state().collect<common::Notify>().collect<common::PlaySfx>();
        hud::HudState state;
        state.map_open = true;
        state.map_zoom = 1.0f;
        insert_resource(state);
        init_resource<activities::Waypoint>();
        insert_resource(test::flat_layout(2, 2, ground));
        eng::Window window;
        window.physical_size = {1600, 900};
        world().spawn(window);
        ui::ComputedNode frame;
        frame.layout.size = {720, 720};
        frame.layout.position = {440, 90};
        world().spawn(frame, hud::MinimapFrame{});
        insert_resource(eng::CursorPosition{glm::vec2(800, 450)});
        add_systems(eng::Update, eng::systems<hud::update_map_controls>());
    }
    void click(eng::MouseButton button) {
        mouse().press(button);
        if (button == eng::MouseButton::Left) mouse().release(button);
        frames(1);
        mouse().reset_all();
    }
    activities::Waypoint& waypoint() { return *world().resource_mut<activities::Waypoint>(); }
};

TEST(HudMapControls, TheClickedPinStandsOnTheGroundOrTheSea) {
    struct Case {
        float ground, y;
    };
    for (const Case& c : {Case{12.5f, 12.5f}, Case{-4.0f, 0.0f}}) {
        MapControlApp app(c.ground);
        app.click(eng::MouseButton::Left);
        ASSERT_TRUE(app.waypoint().target);
        EXPECT_EQ(app.waypoint().name, "the pin on the map");
        EXPECT_NEAR(app.waypoint().target->x, 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(app.waypoint().target->y, c.y);
        ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
        EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Click);
        EXPECT_FALSE(app.collected<common::PlaySfx>()[0].at);

        app.click(eng::MouseButton::Right);
        EXPECT_FALSE(app.waypoint().target);
        EXPECT_EQ(app.waypoint().name, "the pin on the map");
        const std::vector<common::Notify>& said = app.collected<common::Notify>();
        ASSERT_EQ(said.size(), 2u);
        EXPECT_EQ(said[0].text, "WAYPOINT SET: FOLLOW THE ARROWS (RIGHT-CLICK TO CLEAR)");
        EXPECT_EQ(said[1].text, "WAYPOINT CLEARED");
        EXPECT_EQ(said[1].kind, 1);
        EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u);  // clearing is silent
    }
}

TEST(HudMapControls, WithTheMapClosedTheMouseLeavesItAlone) {
    MapControlApp app(0.0f);
    app.world().resource_mut<hud::HudState>()->map_open = false;
    app.click(eng::MouseButton::Left);
    app.click(eng::MouseButton::Right);
    EXPECT_FALSE(app.waypoint().target);
    EXPECT_TRUE(app.collected<common::Notify>().empty());
}

}  // namespace
