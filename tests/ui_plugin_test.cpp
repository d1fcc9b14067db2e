#include "engine/ui.h"
#include "engine/ui/dots.h"
#include "engine/ui/pointer_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/allocations.h"
#include "support/app.h"
#include "support/layout.h"

using namespace eng::ui;

namespace {

struct UiApp : test::HeadlessApp {
    UiApp() { test::add_ui_on_target(*this, {800.0f, 600.0f}); }
    const ComputedNode& computed(eng::Entity e) { return *world().get<ComputedNode>(e); }
};

eng::Entity child_of(eng::World& w, eng::Entity parent, Node n) { return w.spawn(n, eng::ChildOf{parent}); }

}  // namespace

TEST(UiPlugin, LaysOutEntityTreesWithTextAndTheUiScale) {
    UiApp app;
    eng::World& w = app.world();
    ASSERT_TRUE(w.resource<UiFonts>()->default_font);  // the built-in font
    Node screen;
    screen.width = Val::percent(100);
    screen.height = Val::percent(100);
    screen.flex_direction = FlexDirection::Column;
    screen.padding = UiRect::all(Val::px(10));
    const eng::Entity root = w.spawn(screen);
    Node bar;
    bar.height = Val::px(20);
    const eng::Entity top = child_of(w, root, bar);
    const eng::Entity label = w.spawn(Node{}, Text{"Game saved"}, TextFont{.size = 20.0f}, eng::ChildOf{root});
    app.update();

    EXPECT_EQ(app.computed(root).size(), glm::vec2(800, 600));
    EXPECT_EQ(app.computed(top).position(), glm::vec2(10, 10));
    EXPECT_EQ(app.computed(top).size(), glm::vec2(780, 20));
    const ComputedNode& text = app.computed(label);
    EXPECT_EQ(text.position(), glm::vec2(10, 30));
    EXPECT_NEAR(text.size().y, 24.0f, 0.01f);
    const ComputedText* ct = w.get<ComputedText>(label);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->layout.glyphs.size(), 9u);  // the space is not a glyph
    EXPECT_EQ(ct->layout.lines.size(), 1u);

    w.resource_mut<UiScale>()->value = 2.0f;
    app.update();
    EXPECT_EQ(app.computed(root).size(), glm::vec2(800, 600));  // percent: unscaled
    EXPECT_EQ(app.computed(top).position(), glm::vec2(20, 20));
    EXPECT_EQ(app.computed(top).size(), glm::vec2(760, 40));
    EXPECT_NEAR(app.computed(label).size().y, 48.0f, 0.01f);
    EXPECT_FLOAT_EQ(app.computed(label).inverse_scale, 0.5f);
}

TEST(UiPlugin, StackingFollowsGlobalAndLocalZIndex) {
    UiApp app;
    eng::World& w = app.world();
    const eng::Entity back = w.spawn(Node{});
    const eng::Entity a = child_of(w, back, Node{});
    const eng::Entity b = child_of(w, back, Node{});
    w.insert(a, ZIndex{1});  // above its later sibling
    const eng::Entity lifted = child_of(w, b, Node{});
    w.insert(lifted, GlobalZIndex{5});
    const eng::Entity world_image = w.spawn(Node{}, GlobalZIndex{-1000});
    const eng::Entity front = w.spawn(Node{});
    app.update();
    auto at = [&](eng::Entity e) { return app.computed(e).stack_index; };
    // world_image, back, b, a, front, lifted
    EXPECT_EQ(at(world_image), 0u);
    EXPECT_EQ(at(back), 1u);
    EXPECT_EQ(at(b), 2u);
    EXPECT_EQ(at(a), 3u);
    EXPECT_EQ(at(front), 4u);
    EXPECT_EQ(at(lifted), 5u);

    // Read afresh each frame: a z index taken away counts no more, a new one counts at once.
    w.remove<ZIndex>(a);
    w.insert(front, GlobalZIndex{-2000});
    app.update();
    EXPECT_EQ(at(front), 0u);
    EXPECT_LT(at(a), at(b)) << "back in tree order, under its later sibling";
}

TEST(UiPlugin, ScrollOffsetIsKeptAndTransformsApplyAfterLayout) {
    UiApp app;
    eng::World& w = app.world();
    Node list;
    list.width = Val::px(100);
    list.height = Val::px(100);
    list.flex_direction = FlexDirection::Column;
    list.overflow = Overflow::scroll_y();
    const eng::Entity root = w.spawn(list, ScrollPosition{500.0f});
    Node row;
    row.height = Val::px(60);
    row.flex_shrink = 0;
    const eng::Entity first = child_of(w, root, row);
    const eng::Entity second = child_of(w, root, row);
    w.insert(second, UiTransform{.x = Val::percent(50), .y = Val::px(4), .scale = {2.0f, 1.0f}});
    app.update();
    EXPECT_FLOAT_EQ(w.get<ScrollPosition>(root)->y, 20.0f);  // 120 of rows in 100
    EXPECT_FLOAT_EQ(app.computed(first).position().y, -20.0f);
    ASSERT_TRUE(app.computed(first).layout.clip.has_value());

    const UiGlobalTransform* g = w.get<UiGlobalTransform>(second);
    ASSERT_NE(g, nullptr);
    // Centre (50, 70) moved by half its width and 4 px; the right edge twice as far out.
    EXPECT_NEAR(g->transform_point({0, 0}).x, 100.0f, 1e-4f);
    EXPECT_NEAR(g->transform_point({0, 0}).y, 74.0f, 1e-4f);
    EXPECT_NEAR(g->transform_point({50, 0}).x, 200.0f, 1e-4f);
    EXPECT_EQ(app.computed(second).position(), glm::vec2(0, 40));  // layout itself unmoved
}

TEST(UiPlugin, PointerPicksTheTopmostNodeAndDrivesButtons) {
    UiApp app;
    eng::World& w = app.world();
    Node panel;
    panel.width = Val::px(200);
    panel.height = Val::px(100);
    const eng::Entity root = w.spawn(panel);
    Node button;
    button.width = Val::px(50);
    button.height = Val::px(50);
    const eng::Entity ok = w.spawn(button, Button{}, Interaction::None, eng::ChildOf{root});
    const eng::Entity cancel = w.spawn(button, Button{}, Interaction::None, eng::ChildOf{root});
    // A see-through overlay above everything must not steal the pointer.
    Node overlay;
    overlay.width = Val::px(800);
    overlay.height = Val::px(600);
    const eng::Entity glass = w.spawn(overlay, GlobalZIndex{10}, Pickable::ignore());
    app.update();

    EXPECT_EQ(eng::ui::pick_nodes(w, {10, 10}), (std::vector<eng::Entity>{ok}));  // the button blocks its panel
    EXPECT_EQ(eng::ui::pick_nodes(w, {150, 10}), (std::vector<eng::Entity>{root}));
    EXPECT_TRUE(eng::ui::pick_nodes(w, {500, 500}).empty());

    struct Step {
        std::optional<glm::vec2> cursor;
        bool held, just_pressed;
        Interaction ok, cancel;
    };
    const Step steps[] = {
        {glm::vec2(10, 10), false, false, Interaction::Hovered, Interaction::None},
        {glm::vec2(10, 10), true, true, Interaction::Pressed, Interaction::None},
        {glm::vec2(60, 10), true, false, Interaction::Pressed, Interaction::Hovered},  // dragged off: still pressed
        {glm::vec2(60, 10), false, false, Interaction::None, Interaction::Hovered},
        {std::nullopt, false, false, Interaction::None, Interaction::None},
    };
    for (const Step& s : steps) {
        eng::ui::update_interactions(w, s.cursor, s.held, s.just_pressed);
        EXPECT_EQ(*w.get<Interaction>(ok), s.ok);
        EXPECT_EQ(*w.get<Interaction>(cancel), s.cancel);
    }

    // Rotated nodes pick as drawn.
    w.insert(cancel, UiTransform{.rotation = 0.785398f});
    app.update();
    EXPECT_EQ(eng::ui::pick_nodes(w, {75, 25}), (std::vector<eng::Entity>{cancel}));
    EXPECT_EQ(eng::ui::pick_nodes(w, {52, 2}), (std::vector<eng::Entity>{root}));  // a corner turned away
    (void)glass;
}

// A panel popping in: drawn larger on its way, pressed where it will rest, and its content is
// clipped by the panel as drawn, so nothing of it is cut off at the panel's resting edge.
TEST(UiPlugin, ANodeOnItsWayInIsPickedAtRestAndClipsAsDrawn) {
    UiApp app;
    eng::World& w = app.world();
    Node panel;
    panel.position_type = PositionType::Absolute;
    panel.left = Val::px(300);
    panel.top = Val::px(200);
    panel.width = Val::px(200);
    panel.height = Val::px(100);
    panel.overflow = Overflow::clip();
    panel.flex_direction = FlexDirection::Column;
    const eng::Entity root = w.spawn(panel, UiTransform{});
    Node button;
    button.width = Val::px(200);
    button.height = Val::px(50);
    const eng::Entity top = w.spawn(button, Button{}, Interaction::None, eng::ChildOf{root});
    const eng::Entity bottom = w.spawn(button, Button{}, Interaction::None, eng::ChildOf{root});
    app.update();
    const eng::ui::Rect resting_clip{{300, 200}, {500, 300}};
    EXPECT_EQ(w.get<UiGlobalTransform>(top)->clip, resting_clip);

    struct Case {
        const char* what;
        UiTransform move;
        glm::vec2 point;
        std::optional<eng::Entity> pressed;
        eng::ui::Rect clip;  // where the buttons may draw
    };
    // Slid down by half its height, the top button is drawn where the bottom one rests.
    const UiTransform slid{.y = Val::px(50)};
    const UiTransform sliding{.y = Val::px(50), .transient = true};
    const UiTransform popping{.scale = glm::vec2(2.0f), .transient = true};
    const UiTransform hidden{.scale = glm::vec2(0.001f), .transient = true};
    const Case cases[] = {
        {"at rest", UiTransform{}, {400, 270}, bottom, resting_clip},
        {"a lasting move picks as drawn", slid, {400, 270}, top, {{300, 250}, {500, 350}}},
        {"on its way in it picks at rest", sliding, {400, 270}, bottom, {{300, 250}, {500, 350}}},
        {"drawn there, but not resting there", popping, {250, 240}, std::nullopt, {{200, 150}, {600, 350}}},
        {"not shown yet, pressed where it will be", hidden, {400, 270}, bottom, {{399.9f, 249.95f}, {400.1f, 250.05f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *w.get_mut<UiTransform>(root) = c.move;
        app.update();
        eng::ui::update_interactions(w, c.point, true, true);
        EXPECT_EQ(*w.get<Interaction>(top) == Interaction::Pressed, c.pressed == top);
        EXPECT_EQ(*w.get<Interaction>(bottom) == Interaction::Pressed, c.pressed == bottom);
        eng::ui::update_interactions(w, std::nullopt, false, false);
        const std::optional<eng::ui::Rect> clip = w.get<UiGlobalTransform>(bottom)->clip;
        ASSERT_TRUE(clip);
        EXPECT_NEAR(clip->min.x, c.clip.min.x, 1e-3f);
        EXPECT_NEAR(clip->min.y, c.clip.min.y, 1e-3f);
        EXPECT_NEAR(clip->max.x, c.clip.max.x, 1e-3f);
        EXPECT_NEAR(clip->max.y, c.clip.max.y, 1e-3f);
        // The layout's own clip stays where the panel rests.
        EXPECT_EQ(app.computed(bottom).layout.clip, resting_clip);
    }
}

TEST(UiPlugin, ThePointerOnAButtonsLabelIsOnTheButton) {
    UiApp app;
    eng::World& w = app.world();
    Node button;
    button.width = Val::px(120);
    button.height = Val::px(40);
    button.padding = eng::ui::UiRect::all(Val::px(10));
    const eng::Entity ok = w.spawn(button, Button{}, Interaction::None);
    Node row;
    const eng::Entity inner = w.spawn(row, eng::ChildOf{ok});
    const eng::Entity label = w.spawn(Node{}, eng::ui::Text{"OK"}, eng::ChildOf{inner});
    app.update();
    const eng::ui::Rect r = app.computed(label).layout.rect();
    const glm::vec2 on_label = (r.min + r.max) * 0.5f;
    ASSERT_EQ(eng::ui::pick_nodes(w, on_label), (std::vector<eng::Entity>{label}));  // the label is on top

    eng::ui::update_interactions(w, on_label, false, false);
    EXPECT_EQ(*w.get<Interaction>(ok), Interaction::Hovered);
    eng::ui::update_interactions(w, on_label, true, true);
    EXPECT_EQ(*w.get<Interaction>(ok), Interaction::Pressed) << "a click on the label presses the button";
    // A node with no button above it stays out of it.
    eng::ui::update_interactions(w, glm::vec2(500, 500), false, false);
    EXPECT_EQ(*w.get<Interaction>(ok), Interaction::None);
}

// A pass over a pointer held still and a HUD that did not change leaves every state as it stands
// without picking; any change it would see picks again, with what a full pass gives.
TEST(UiPlugin, AStillPointerPicksAgainOnlyWhenWhatItReadChanged) {
    struct Case {
        const char* what;
        std::function<void(eng::World&, eng::Entity panel, eng::Entity button)> change;
        bool picks;
        Interaction after;
    };
    Node wide;
    wide.width = Val::px(200);
    wide.height = Val::px(100);
    const Case cases[] = {
        {"nothing", [](eng::World&, eng::Entity, eng::Entity) {}, false, Interaction::Hovered},
        {"a node away from the pointer moves",
         [](eng::World& w, eng::Entity, eng::Entity) {
             Node far;
             far.width = Val::px(10);
             far.height = Val::px(10);
             far.left = Val::px(700);
             far.position_type = PositionType::Absolute;
             w.spawn(far);
         },
         false, Interaction::Hovered},
        {"the button moves away",
         [](eng::World& w, eng::Entity, eng::Entity b) { w.get_mut<UiTransform>(b)->x = Val::px(300); }, true,
         Interaction::None},
        {"a node comes over it",
         [&](eng::World& w, eng::Entity, eng::Entity) { w.spawn(wide, GlobalZIndex{5}); }, true, Interaction::None},
        {"its panel is hidden",
         [](eng::World& w, eng::Entity panel, eng::Entity) { w.get_mut<eng::Visibility>(panel)->mode = eng::Visibility::Hidden; },
         true, Interaction::None},
        {"it stops taking the pointer",
         [](eng::World& w, eng::Entity, eng::Entity b) { w.insert(b, Pickable::ignore()); }, true, Interaction::None},
        {"its state is written by another",
         [](eng::World& w, eng::Entity, eng::Entity b) { *w.get_mut<Interaction>(b) = Interaction::None; }, true,
         Interaction::Hovered},
        {"it is taken from its panel",
         [](eng::World& w, eng::Entity, eng::Entity b) {
             const eng::Entity other = w.spawn(Node{}, eng::Visibility{eng::Visibility::Hidden});
             w.insert(b, eng::ChildOf{other});
         },
         true, Interaction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiApp app;
        app.add_plugins(eng::TransformPlugin{});
        eng::World& w = app.world();
        Node panel_node;
        panel_node.width = Val::px(400);
        panel_node.height = Val::px(200);
        const eng::Entity panel = w.spawn(panel_node, eng::Visibility{eng::Visibility::Visible}, eng::Transform{});
        Node button;
        button.width = Val::px(100);
        button.height = Val::px(50);
        // Shown as its panel is: it has no visibility of its own.
        const eng::Entity b = w.spawn(button, Button{}, Interaction::None, UiTransform{}, eng::ChildOf{panel});
        app.update();
        PickScratch scratch;
        PointerMemory memory;
        const glm::vec2 at(20, 20);
        const auto pass = [&] {
            const eng::Tick tick = w.increment_change_tick();
            return update_interactions_kept(w, at, false, false, scratch, memory, tick);
        };
        ASSERT_TRUE(pass());
        ASSERT_EQ(*w.get<Interaction>(b), Interaction::Hovered);
        EXPECT_TRUE(pass()) << "its own write is seen once";
        EXPECT_FALSE(pass()) << "then nothing changed";

        c.change(w, panel, b);
        app.update();
        EXPECT_EQ(pass(), c.picks);
        EXPECT_EQ(*w.get<Interaction>(b), c.after);
        update_interactions(w, at, false, false);
        EXPECT_EQ(*w.get<Interaction>(b), c.after) << "as a full pass leaves it";
    }
}

TEST(UiStyle, GradientStopsArePlacedAlongTheLine) {
    struct Case {
        float angle;
        std::vector<Val> points;
        std::vector<float> at;
        glm::vec2 direction;
        float length;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {pi, {Val::percent(0), Val::percent(40), Val::percent(100)}, {0, 0.4f, 1}, {0, 1}, 50},
        {pi / 2, {Auto, Auto, Auto}, {0, 0.5f, 1}, {1, 0}, 100},
        {0, {Val::percent(0), Auto, Auto, Val::percent(90)}, {0, 0.3f, 0.6f, 0.9f}, {0, -1}, 50},
        {pi, {Val::percent(50), Val::percent(20)}, {0.5f, 0.5f}, {0, 1}, 50},  // never backwards
        {pi, {Val::px(10), Auto}, {0.2f, 1}, {0, 1}, 50},
        {pi / 4, {Auto, Auto}, {0, 1}, {0.7071f, -0.7071f}, 106.066f},
    };
    for (const Case& c : cases) {
        LinearGradient g{c.angle, {}};
        for (Val p : c.points) g.stops.push_back({glm::vec4(1), p, 0.5f});
        const ResolvedGradient r = resolve_gradient(g, {100, 50}, 1.0f, {800, 600});
        ASSERT_EQ(r.stops.size(), c.at.size());
        for (std::size_t i = 0; i < c.at.size(); ++i) EXPECT_NEAR(r.stops[i].at, c.at[i], 1e-4f) << c.angle << " " << i;
        EXPECT_NEAR(r.direction.x, c.direction.x, 1e-4f);
        EXPECT_NEAR(r.direction.y, c.direction.y, 1e-4f);
        EXPECT_NEAR(r.length, c.length, 1e-3f);
    }
}

TEST(UiStyle, RadialStopsArePlacedAlongTheRadiusToTheFarthestCorner) {
    RadialGradient g;
    g.stops = {{glm::vec4(0), Val::percent(58), 0.5f}, {glm::vec4(1), Val::px(15), 0.3f}, {glm::vec4(1), Auto, 0.5f}};
    // A 120 x 50 box: the farthest corner lies 65 px from the middle; px stops scale with the UI.
    const ResolvedGradient r = resolve_gradient(g, {120, 50}, 2.0f, {800, 600});
    EXPECT_TRUE(r.radial);
    EXPECT_NEAR(r.length, 65.0f, 1e-4f);
    ASSERT_EQ(r.stops.size(), 3u);
    EXPECT_NEAR(r.stops[0].at, 0.58f, 1e-5f);
    EXPECT_NEAR(r.stops[1].at, 0.58f, 1e-5f) << "30 px would lie before the stop ahead";
    EXPECT_NEAR(r.stops[1].hint, 0.3f, 1e-6f);
    EXPECT_NEAR(r.stops[2].at, 1.0f, 1e-6f);
    EXPECT_FALSE(resolve_gradient(LinearGradient{0.0f, g.stops}, {120, 50}, 1.0f, {800, 600}).radial);
}

TEST(UiStyle, ShapesComeInDrawingOrderWithResolvedSizes) {
    UiApp app;
    eng::World& w = app.world();
    Node panel;
    panel.width = Val::px(200);
    panel.height = Val::px(100);
    panel.border = UiRect::all(Val::px(1.5f));
    panel.padding = UiRect::all(Val::px(10));
    const eng::Entity p = w.spawn(panel, BackgroundColor{{0.1f, 0.2f, 0.3f, 1.0f}},
                                  BorderColor::all({1, 1, 1, 0.8f}), BorderRadius::all(Val::px(400)),
                                  BoxShadow{{ShadowStyle{{0, 0, 0.06f, 0.42f}, Zero, Val::px(6), Zero, Val::px(18)}}},
                                  Outline{Val::px(2), Val::px(3), {1, 1, 0, 1}});
    const eng::Entity label = w.spawn(Node{}, Text{"Hi"}, TextColor{{1, 0, 0, 1}}, TextShadow{}, eng::ChildOf{p});
    w.spawn(Node{});  // nothing to draw
    app.update();

    const std::vector<UiShape> shapes = collect_shapes(w);
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_EQ(shapes[0].kind, UiShape::Kind::Shadow);
    EXPECT_EQ(shapes[0].blur, 18.0f);
    EXPECT_NEAR(shapes[0].transform[2].y, 56.0f, 1e-4f);  // centre 50 moved down 6
    EXPECT_EQ(shapes[1].kind, UiShape::Kind::Box);
    EXPECT_EQ(shapes[1].radii, glm::vec4(50.0f));  // capped at half the short side
    EXPECT_EQ(shapes[1].border, glm::vec4(1.5f));
    EXPECT_EQ(shapes[1].border_colors[2], glm::vec4(1, 1, 1, 0.8f));
    EXPECT_EQ(shapes[2].kind, UiShape::Kind::Outline);
    EXPECT_EQ(shapes[2].size, glm::vec2(210, 110));
    EXPECT_EQ(shapes[3].kind, UiShape::Kind::Text);  // the shadow first
    EXPECT_EQ(shapes[3].color, glm::vec4(0, 0, 0, 0.75f));
    EXPECT_EQ(shapes[4].entity, label);
    EXPECT_EQ(shapes[4].color, glm::vec4(1, 0, 0, 1));
    ASSERT_NE(shapes[4].text, nullptr);
    EXPECT_EQ(shapes[4].text->glyphs.size(), 2u);
    EXPECT_EQ(shapes[4].content_offset, glm::vec2(0, 0));
    EXPECT_NEAR(shapes[3].transform[2].x - shapes[4].transform[2].x, 4.0f, 1e-4f);
}

// A hidden node keeps its place but is neither drawn nor picked, nor are its children;
// the transform plugin carries the visibility down the tree.
TEST(UiStyle, HiddenNodesAreNotDrawnOrPicked) {
    UiApp app;
    app.add_plugins(eng::TransformPlugin{});
    eng::World& w = app.world();
    Node full;
    full.width = Val::px(100);
    full.height = Val::px(100);
    const eng::Entity under = w.spawn(full, BackgroundColor{{0, 0, 1, 1}});
    const eng::Entity cover =
        w.spawn(full, BackgroundColor{{1, 0, 0, 1}}, GlobalZIndex{5}, eng::Visibility{eng::Visibility::Hidden});
    w.spawn(Node{}, BackgroundColor{{0, 1, 0, 1}}, eng::ChildOf{cover});
    app.update();
    std::vector<UiShape> shapes = collect_shapes(w);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].entity, under);
    EXPECT_EQ(eng::ui::pick_nodes(w, {50, 50}), (std::vector<eng::Entity>{under}));

    w.get_mut<eng::Visibility>(cover)->mode = eng::Visibility::Inherited;
    app.update();
    EXPECT_EQ(collect_shapes(w).size(), 3u);
    EXPECT_EQ(eng::ui::pick_nodes(w, {50, 50}), (std::vector<eng::Entity>{cover}));
}

namespace {
struct Moves {
    int count = 0;
};
void count_moves(eng::Query<eng::Entity, eng::Changed<ComputedNode>> moved, eng::ResMut<Moves> moves) {
    for (auto e : moved) {
        (void)e;
        ++moves->count;
    }
}
}  // namespace

TEST(UiPlugin, ComputedNodesChangeOnlyWhenLayoutMovesThem) {
    UiApp app;
    app.init_resource<Moves>();
    app.add_systems(eng::Last, eng::systems<count_moves>());
    eng::World& w = app.world();
    Node a;
    a.width = Val::px(10);
    a.height = Val::px(10);
    const eng::Entity first = w.spawn(a);
    w.spawn(a);
    app.update();
    EXPECT_EQ(w.resource<Moves>()->count, 2);
    app.update();
    app.update();
    EXPECT_EQ(w.resource<Moves>()->count, 2);
    w.get_mut<Node>(first)->width = Val::px(20);
    app.update();
    EXPECT_EQ(w.resource<Moves>()->count, 3);
}

TEST(UiPlugin, PixelsFollowTheWindowScaleFactorTimesTheUiScale) {
    UiApp app;
    eng::World& w = app.world();
    w.insert_resource(UiTarget{{800.0f, 600.0f}, 2.0f});
    w.resource_mut<UiScale>()->value = 0.5f;
    Node n;
    n.width = Val::px(100);
    n.height = Val::percent(10);
    const eng::Entity e = w.spawn(n);
    app.update();
    EXPECT_FLOAT_EQ(ui_pixel_scale(w), 1.0f);
    EXPECT_EQ(app.computed(e).size(), glm::vec2(100, 60));
    w.resource_mut<UiScale>()->value = 1.0f;
    app.update();
    EXPECT_EQ(app.computed(e).size(), glm::vec2(200, 60));
}

TEST(UiPlugin, TextIsLaidOutAgainOnlyWhenItsTextFontSizeOrBoxWidthChanges) {
    UiApp app;
    eng::World& w = app.world();
    Node box;
    box.width = Val::px(300);
    const eng::Entity root = w.spawn(box);
    const eng::Entity label = w.spawn(Node{}, Text{"Two words"}, TextFont{.size = 20.0f}, eng::ChildOf{root});
    const eng::Entity other = w.spawn(Node{}, Text{"Still"}, eng::ChildOf{root});
    app.update();
    auto layouts = [&] { return w.resource<UiTextLayouts>()->count; };
    const std::uint64_t first = layouts();
    EXPECT_GE(first, 2u);  // both texts measured and placed

    app.update();
    EXPECT_EQ(layouts(), first);  // nothing changed

    auto font2 = builtin_font();
    ASSERT_TRUE(font2);
    const std::function<void()> changes[] = {
        [&] { w.get_mut<Text>(label)->text = "Other words"; },
        [&] { w.get_mut<TextFont>(label)->size = 24.0f; },
        [&] { w.get_mut<TextFont>(label)->font = *font2; },
        [&] { w.get_mut<Node>(root)->width = Val::px(60); },  // the label's box narrows and wraps
    };
    for (const auto& change : changes) {
        const std::uint64_t before = layouts();
        change();
        app.update();
        EXPECT_GT(layouts(), before);
        const std::uint64_t after = layouts();
        app.update();
        EXPECT_EQ(layouts(), after);
    }
    // What the kept tree gives is what a fresh pass over the same nodes gives.
    UiApp fresh;
    eng::World& fw = fresh.world();
    const eng::Entity froot = fw.spawn(*w.get<Node>(root));
    const eng::Entity flabel = fw.spawn(Node{}, Text{"Other words"}, *w.get<TextFont>(label), eng::ChildOf{froot});
    const eng::Entity fother = fw.spawn(Node{}, Text{"Still"}, eng::ChildOf{froot});
    fresh.update();
    EXPECT_EQ(w.get<ComputedText>(label)->layout.lines.size(), 2u);
    EXPECT_EQ(w.get<ComputedText>(label)->layout, fw.get<ComputedText>(flabel)->layout);
    EXPECT_EQ(app.computed(label), fresh.computed(flabel));
    EXPECT_EQ(app.computed(other), fresh.computed(fother));
}

// A counter's digits turning over measure as before in the monospaced font: the label is placed
// anew and nothing else is measured; a longer count lays its row out again.
TEST(UiPlugin, ATextThatMeasuresAsBeforeLeavesItsTreesLayoutAsItWas) {
    UiApp app;
    eng::World& w = app.world();
    Node row;
    row.column_gap = Val::px(6);
    const eng::Entity root = w.spawn(row);
    const eng::Entity counter = w.spawn(Node{}, Text{"4,769"}, TextFont{.size = 18.0f}, eng::ChildOf{root});
    Node mark;
    mark.width = Val::px(10);
    mark.height = Val::px(10);
    const eng::Entity after = child_of(w, root, mark);
    app.update();
    w.get_mut<Text>(counter)->text = "4,770";  // from here on laid out in its own lists
    app.update();
    auto layouts = [&] { return w.resource<UiTextLayouts>()->count; };
    struct Case {
        const char* text;
        bool alike;
    };
    for (const Case& c : {Case{"4,801", true}, Case{"9,999", true}, Case{"14,801", false}, Case{"15,002", true},
                          Case{"7", false}}) {
        SCOPED_TRACE(c.text);
        const std::uint64_t before = layouts();
        w.get_mut<Text>(counter)->text = c.text;
        app.update();
        if (c.alike) EXPECT_EQ(layouts(), before + 1);  // placed, not measured
        else EXPECT_GT(layouts(), before + 1);
        UiApp fresh;
        eng::World& fw = fresh.world();
        const eng::Entity froot = fw.spawn(row);
        const eng::Entity fcounter = fw.spawn(Node{}, Text{c.text}, TextFont{.size = 18.0f}, eng::ChildOf{froot});
        const eng::Entity fafter = child_of(fw, froot, mark);
        fresh.update();
        EXPECT_EQ(w.get<ComputedText>(counter)->layout, fw.get<ComputedText>(fcounter)->layout);
        EXPECT_EQ(app.computed(root), fresh.computed(froot));
        EXPECT_EQ(app.computed(counter), fresh.computed(fcounter));
        EXPECT_EQ(app.computed(after), fresh.computed(fafter));
    }
}

namespace {

// Two trees: a padded column whose width follows a label two rows down, and a bar sized in
// percent of the target.
struct TwoTrees {
    eng::Entity panel, row, label, bar;

    explicit TwoTrees(eng::World& w, const char* text = "Short") {
        Node column;
        column.flex_direction = FlexDirection::Column;
        column.padding = UiRect::all(Val::px(4));
        panel = w.spawn(column);
        row = child_of(w, panel, Node{});
        label = w.spawn(Node{}, Text{text}, eng::ChildOf{row});
        Node strip;
        strip.position_type = PositionType::Absolute;
        strip.top = Val::px(500);
        strip.width = Val::percent(50);
        strip.height = Val::px(10);
        bar = w.spawn(strip);
    }
};

void expect_same_layout(eng::World& a, eng::Entity ea, eng::World& b, eng::Entity eb) {
    EXPECT_EQ(*a.get<ComputedNode>(ea), *b.get<ComputedNode>(eb));
    EXPECT_EQ(a.get<UiGlobalTransform>(ea)->matrix, b.get<UiGlobalTransform>(eb)->matrix);
    const ComputedText* ta = a.get<ComputedText>(ea);
    const ComputedText* tb = b.get<ComputedText>(eb);
    ASSERT_EQ(ta == nullptr, tb == nullptr);
    if (ta) {
        EXPECT_EQ(ta->layout, tb->layout);
    }
}

}  // namespace

TEST(UiPlugin, OnlyTreesWithChangedNodesAreLaidOutAgain) {
    UiApp app;
    eng::World& w = app.world();
    const TwoTrees t(w);
    app.update();
    const float short_width = app.computed(t.panel).size().x;
    EXPECT_EQ(app.computed(t.bar).size().x, 400.0f);

    // Written past change detection: only a pass that lays the bar's tree out again sees it.
    const_cast<Node*>(w.get<Node>(t.bar))->width = Val::percent(25);
    w.get_mut<Text>(t.label)->text = "A label much longer than before";
    app.update();
    EXPECT_GT(app.computed(t.panel).size().x, short_width);  // the deep text re-laid its tree
    EXPECT_GT(app.computed(t.row).size().x, app.computed(t.label).size().x - 0.01f);
    EXPECT_EQ(app.computed(t.bar).size().x, 400.0f);  // the other tree kept its layout

    w.resource_mut<UiTarget>()->size = {400.0f, 600.0f};  // a resized target re-lays every tree
    app.update();
    EXPECT_EQ(app.computed(t.bar).size().x, 100.0f);

    // What the kept trees give is what a fresh pass over the same nodes gives.
    UiApp fresh;
    eng::World& fw = fresh.world();
    fw.resource_mut<UiTarget>()->size = {400.0f, 600.0f};
    const TwoTrees f(fw, "A label much longer than before");
    fw.get_mut<Node>(f.bar)->width = Val::percent(25);
    fresh.update();
    for (auto [a, b] : {std::pair{t.panel, f.panel}, {t.row, f.row}, {t.label, f.label}, {t.bar, f.bar}})
        expect_same_layout(w, a, fw, b);
}

TEST(UiPlugin, AddedRemovedAndMovedNodesReLayTheirTrees) {
    UiApp app;
    eng::World& w = app.world();
    TwoTrees t(w);
    app.update();
    Node square;
    square.width = Val::px(30);
    square.height = Val::px(30);
    std::vector<eng::Entity> squares;
    const std::function<void()> changes[] = {
        [&] { squares.push_back(child_of(w, t.row, square)); },  // added deep in a tree
        [&] { squares.push_back(child_of(w, t.bar, square)); },  // added under the other root
        [&] { w.despawn(t.label); },                             // removed
        [&] { w.insert(squares[1], eng::ChildOf{t.row}); },      // moved from one tree into the other
        [&] { w.insert(squares[0], Text{"Now text"}); },         // a node turned into text
    };
    for (const auto& change : changes) {
        change();
        app.update();
    }

    UiApp fresh;
    eng::World& fw = fresh.world();
    TwoTrees f(fw);
    fw.despawn(f.label);
    const eng::Entity fa = fw.spawn(square, Text{"Now text"}, eng::ChildOf{f.row});
    const eng::Entity fb = child_of(fw, f.row, square);
    fresh.update();
    for (auto [a, b] : {std::pair{t.panel, f.panel}, {t.row, f.row}, {t.bar, f.bar}, {squares[0], fa},
                        {squares[1], fb}})
        expect_same_layout(w, a, fw, b);
    EXPECT_EQ(app.computed(t.row).size(), fresh.computed(f.row).size());
}

TEST(UiPlugin, AChangedZIndexRestacksAndOneWrittenUnchangedDoesNot) {
    UiApp app;
    eng::World& w = app.world();
    const eng::Entity low = w.spawn(Node{}, ZIndex{0});
    const eng::Entity inner = child_of(w, low, Node{});
    const eng::Entity high = w.spawn(Node{}, ZIndex{1});
    app.update();
    auto stack = [&](eng::Entity e) { return app.computed(e).stack_index; };
    EXPECT_LT(stack(inner), stack(high));

    w.get_mut<ZIndex>(low)->value = 2;
    app.update();
    EXPECT_GT(stack(low), stack(high));
    EXPECT_GT(stack(inner), stack(low));

    const std::uint32_t before = stack(high);
    (void)w.get_mut<ZIndex>(high);  // written, but to the value it had
    app.update();
    EXPECT_EQ(stack(high), before);
    EXPECT_GT(stack(inner), stack(high));
}

namespace {

// A screen with the kinds of node a HUD has: wrapping labels, a panel, a scrolled list with
// an absolute dot, a lifted badge with a transform, and a coin of its own tree on top.
struct Screen {
    eng::Entity root, header, money, day, panel, box, list, dot, badge, coin, sign;

    explicit Screen(eng::World& w) {
        Node full;
        full.width = full.height = Val::percent(100);
        full.flex_direction = FlexDirection::Column;
        full.padding = UiRect::all(Val::px(10));
        root = w.spawn(full);
        Node row;
        row.flex_wrap = FlexWrap::Wrap;
        row.column_gap = Val::px(8);
        header = child_of(w, root, row);
        money = w.spawn(Node{}, Text{"Money $120"}, TextFont{.size = 20.0f}, eng::ChildOf{header});
        day = w.spawn(Node{}, Text{"Day 3"}, eng::ChildOf{header});
        Node column;
        column.flex_direction = FlexDirection::Column;
        column.padding = UiRect::all(Val::px(4));
        panel = w.spawn(column, ZIndex{1}, eng::ChildOf{root});
        Node square;
        square.width = Val::px(60);
        square.height = Val::px(20);
        box = child_of(w, panel, square);
        w.spawn(Node{}, Text{"inside"}, eng::ChildOf{panel});
        Node scroller;
        scroller.height = Val::px(120);
        scroller.flex_direction = FlexDirection::Column;
        scroller.overflow = Overflow::scroll_y();
        list = w.spawn(scroller, ScrollPosition{400.0f}, eng::ChildOf{root});
        Node item;
        item.height = Val::px(50);
        for (int i = 0; i < 3; ++i) child_of(w, list, item);
        Node spot;
        spot.position_type = PositionType::Absolute;
        spot.left = Val::px(30);
        spot.top = Val::px(20);
        spot.width = spot.height = Val::px(6);
        dot = child_of(w, list, spot);
        Node corner;
        corner.position_type = PositionType::Absolute;
        corner.right = Val::px(10);
        corner.top = Val::px(10);
        corner.padding = UiRect::all(Val::px(3));
        badge = w.spawn(corner, GlobalZIndex{5}, UiTransform{.scale = glm::vec2(1.2f)}, eng::ChildOf{root});
        w.spawn(Node{}, Text{"!"}, eng::ChildOf{badge});
        coin = spawn_coin(w, {300.0f, 200.0f});
        sign = w.spawn(Node{}, Text{"$"}, TextFont{.size = 13.0f}, eng::ChildOf{coin});
    }

    static eng::Entity spawn_coin(eng::World& w, glm::vec2 at) {
        Node n;
        n.position_type = PositionType::Absolute;
        n.left = Val::px(at.x);
        n.top = Val::px(at.y);
        n.width = n.height = Val::px(22);
        n.justify_content = JustifyContent::Center;
        return w.spawn(n, GlobalZIndex{60});
    }
};

template <typename T>
void copy_component(const eng::World& from, eng::Entity e, eng::World& to, eng::Entity to_e) {
    if (const T* c = from.get<T>(e)) to.insert(to_e, *c);
}

// Every node of `kept` spawned again in `fresh`, in entity order and with the same children
// order, with what they are laid out and drawn from; the twins by the kept entity's index.
std::vector<eng::Entity> spawn_twins(eng::World& w, eng::World& fw) {
    std::vector<eng::Entity> nodes;
    for (auto [e, n] : w.query<eng::Entity, const Node&>()) {
        (void)n;
        nodes.push_back(e);
    }
    std::sort(nodes.begin(), nodes.end(), [](eng::Entity a, eng::Entity b) {
        return a.index != b.index ? a.index < b.index : a.generation < b.generation;
    });
    *fw.resource_mut<UiTarget>() = *w.resource<UiTarget>();
    *fw.resource_mut<UiScale>() = *w.resource<UiScale>();
    std::vector<eng::Entity> twin(nodes.empty() ? 0 : nodes.back().index + 1, eng::null_entity);
    for (eng::Entity e : nodes) {
        const eng::Entity f = fw.spawn(*w.get<Node>(e));
        copy_component<Text>(w, e, fw, f);
        copy_component<TextFont>(w, e, fw, f);
        copy_component<TextLayoutOptions>(w, e, fw, f);
        copy_component<ScrollPosition>(w, e, fw, f);
        copy_component<UiTransform>(w, e, fw, f);
        copy_component<ZIndex>(w, e, fw, f);
        copy_component<GlobalZIndex>(w, e, fw, f);
        copy_component<BackgroundColor>(w, e, fw, f);
        copy_component<BorderColor>(w, e, fw, f);
        copy_component<BorderRadius>(w, e, fw, f);
        copy_component<BoxShadow>(w, e, fw, f);
        copy_component<Outline>(w, e, fw, f);
        copy_component<BackgroundGradient>(w, e, fw, f);
        copy_component<BorderGradient>(w, e, fw, f);
        copy_component<TextColor>(w, e, fw, f);
        copy_component<TextShadow>(w, e, fw, f);
        copy_component<DotMesh>(w, e, fw, f);
        copy_component<eng::InheritedVisibility>(w, e, fw, f);
        twin[e.index] = f;
    }
    for (eng::Entity e : nodes)
        if (const eng::Children* children = w.get<eng::Children>(e))
            for (eng::Entity c : *children)
                if (c.index < twin.size() && !twin[c.index].is_null()) fw.insert(twin[c.index], eng::ChildOf{twin[e.index]});
    return twin;
}

// What one first pass over the same nodes lays out, compared with what the kept passes did.
void expect_as_laid_out_afresh(UiApp& kept, const std::string& where) {
    eng::World& w = kept.world();
    UiApp fresh;
    eng::World& fw = fresh.world();
    const std::vector<eng::Entity> twin = spawn_twins(w, fw);
    fresh.update();
    for (auto [e, n] : w.query<eng::Entity, const Node&>()) {
        (void)n;
        const eng::Entity f = twin[e.index];
        ASSERT_TRUE(w.get<ComputedNode>(e)) << where;
        EXPECT_EQ(*w.get<ComputedNode>(e), *fw.get<ComputedNode>(f)) << where << ", entity " << e.index;
        const UiGlobalTransform& a = *w.get<UiGlobalTransform>(e);
        const UiGlobalTransform& b = *fw.get<UiGlobalTransform>(f);
        EXPECT_EQ(a.matrix, b.matrix) << where << ", entity " << e.index;
        EXPECT_EQ(a.resting, b.resting) << where << ", entity " << e.index;
        EXPECT_EQ(a.clip, b.clip) << where << ", entity " << e.index;
        if (w.get<Text>(e)) {
            EXPECT_EQ(w.get<ComputedText>(e)->layout, fw.get<ComputedText>(f)->layout) << where << ", entity " << e.index;
        }
    }
}

// What one first collect over the same nodes gives, compared shape by shape with the kept list.
void expect_shapes_as_collected_afresh(UiApp& kept, const std::string& where) {
    eng::World& w = kept.world();
    UiApp fresh;
    eng::World& fw = fresh.world();
    const std::vector<eng::Entity> twin = spawn_twins(w, fw);
    fresh.update();
    const std::vector<UiShape>& a = collect_shapes(w);
    const std::vector<UiShape>& b = collect_shapes(fw);
    ASSERT_EQ(a.size(), b.size()) << where;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string at = where + ", shape " + std::to_string(i);
        ASSERT_LT(a[i].entity.index, twin.size()) << at;
        EXPECT_EQ(twin[a[i].entity.index], b[i].entity) << at;
        EXPECT_EQ(a[i].kind, b[i].kind) << at;
        EXPECT_EQ(a[i].transform, b[i].transform) << at;
        EXPECT_EQ(a[i].size, b[i].size) << at;
        EXPECT_EQ(a[i].radii, b[i].radii) << at;
        EXPECT_EQ(a[i].border, b[i].border) << at;
        EXPECT_EQ(a[i].color, b[i].color) << at;
        EXPECT_EQ(a[i].border_colors, b[i].border_colors) << at;
        EXPECT_EQ(a[i].blur, b[i].blur) << at;
        EXPECT_EQ(a[i].clip, b[i].clip) << at;
        EXPECT_EQ(a[i].content_offset, b[i].content_offset) << at;
        EXPECT_EQ(a[i].fill_gradients.size(), b[i].fill_gradients.size()) << at;
        for (std::size_t g = 0; g < std::min(a[i].fill_gradients.size(), b[i].fill_gradients.size()); ++g) {
            EXPECT_EQ(a[i].fill_gradients[g].length, b[i].fill_gradients[g].length) << at;
            EXPECT_EQ(a[i].fill_gradients[g].stops.size(), b[i].fill_gradients[g].stops.size()) << at;
        }
        ASSERT_EQ(a[i].border_gradient.has_value(), b[i].border_gradient.has_value()) << at;
        if (a[i].border_gradient) {
            EXPECT_EQ(a[i].border_gradient->length, b[i].border_gradient->length) << at;
            EXPECT_EQ(a[i].border_gradient->stops.size(), b[i].border_gradient->stops.size()) << at;
        }
        ASSERT_EQ(a[i].text == nullptr, b[i].text == nullptr) << at;
        if (a[i].text) {
            EXPECT_EQ(*a[i].text, *b[i].text) << at;
            EXPECT_EQ(a[i].text_style, b[i].text_style) << at;
        }
    }
}

using Change = std::function<void(eng::World&, Screen&)>;

}  // namespace

TEST(UiPlugin, APassThatLaysOutOnlyWhatChangedMatchesAFreshOne) {
    Node wider;
    wider.width = Val::px(140);
    wider.height = Val::px(20);
    const std::vector<std::pair<std::string, std::vector<Change>>> cases = {
        {"a label's text", {[](eng::World& w, Screen& s) { w.get_mut<Text>(s.day)->text = "Day 3, a long and wrapping one"; }}},
        {"a label's size", {[](eng::World& w, Screen& s) { w.get_mut<TextFont>(s.money)->size = 28.0f; }}},
        {"a box's size", {[&](eng::World& w, Screen& s) { *w.get_mut<Node>(s.box) = wider; }}},
        {"a panel's padding", {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.panel)->padding = UiRect::all(Val::px(12)); }}},
        {"a child added", {[&](eng::World& w, Screen& s) { child_of(w, s.panel, wider); }}},
        {"a child removed", {[](eng::World& w, Screen& s) { w.despawn(s.money); }}},
        {"a panel hidden, then shown",
         {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.panel)->display = Display::None; },
          [](eng::World& w, Screen& s) { w.get_mut<Node>(s.panel)->display = Display::Flex; }}},
        // The header has no items left: its labels keep no boxes, and a text changed meanwhile
        // is not laid out in the box it had.
        {"a row's labels all hidden, one's text changed, then shown",
         {[](eng::World& w, Screen& s) {
              w.get_mut<Node>(s.money)->display = Display::None;
              w.get_mut<Node>(s.day)->display = Display::None;
          },
          [](eng::World& w, Screen& s) { w.get_mut<Text>(s.day)->text = "Day 3, a long and wrapping one"; },
          [](eng::World& w, Screen& s) {
              w.get_mut<Node>(s.money)->display = Display::Flex;
              w.get_mut<Node>(s.day)->display = Display::Flex;
          }}},
        {"the target resized", {[](eng::World& w, Screen&) { w.resource_mut<UiTarget>()->size = {640.0f, 480.0f}; }}},
        {"the UI scaled", {[](eng::World& w, Screen&) { w.resource_mut<UiScale>()->value = 1.5f; }}},
        {"a dot moved within its list, twice",
         {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.dot)->top = Val::px(300); },
          [](eng::World& w, Screen& s) { w.get_mut<Node>(s.dot)->left = Val::percent(50); }}},
        {"a coin moved", {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.coin)->top = Val::px(80); }}},
        {"a coin gone and another come",
         {[](eng::World& w, Screen& s) {
              w.despawn(s.coin);
              s.coin = Screen::spawn_coin(w, {20.0f, 40.0f});
              w.spawn(Node{}, Text{"$"}, eng::ChildOf{s.coin});
          },
          [](eng::World& w, Screen&) { w.spawn(Node{}, Text{"a label of its own"}); }}},
        {"the list scrolled", {[](eng::World& w, Screen& s) { w.get_mut<ScrollPosition>(s.list)->y = 30.0f; }}},
        {"a badge turned", {[](eng::World& w, Screen& s) { w.get_mut<UiTransform>(s.badge)->rotation = 0.3f; }}},
        {"a panel restacked", {[](eng::World& w, Screen& s) { w.get_mut<ZIndex>(s.panel)->value = -1; }}},
        // Each table keeps its number of rows, but the rows are not the same.
        {"two items trading a z index in one frame",
         {[](eng::World& w, Screen& s) { w.insert(w.get<eng::Children>(s.list)->list[0], ZIndex{3}); },
          [](eng::World& w, Screen& s) {
              w.remove<ZIndex>(w.get<eng::Children>(s.list)->list[0]);
              w.insert(w.get<eng::Children>(s.list)->list[1], ZIndex{3});
          }}},
        // The root is placed again where it stood: the walk down from it still reaches the box.
        {"a box turned under a root written where it stood",
         {[](eng::World& w, Screen& s) {
              w.insert(s.root, UiTransform{});
              w.insert(s.box, UiTransform{});
          },
          [](eng::World& w, Screen& s) {
              *w.get_mut<UiTransform>(s.root) = UiTransform{};
              w.get_mut<UiTransform>(s.box)->rotation = 0.2f;
          },
          [](eng::World& w, Screen& s) {
              *w.get_mut<UiTransform>(s.root) = UiTransform{};
              w.get_mut<Node>(s.box)->width = Val::px(90);
          },
          [](eng::World& w, Screen& s) { w.get_mut<UiTransform>(s.root)->y = Val::px(7); }}},
        {"a node moved into another tree, then out on its own",
         {[](eng::World& w, Screen& s) { w.insert(s.sign, eng::ChildOf{s.panel}); },
          [](eng::World& w, Screen& s) { w.remove<eng::ChildOf>(s.sign); }}},
        {"a root taken in as a child, then let go, then its child restacked",
         {[](eng::World& w, Screen& s) { w.insert(s.coin, eng::ChildOf{s.header}); },
          [](eng::World& w, Screen& s) { w.remove<eng::ChildOf>(s.coin); },
          [](eng::World& w, Screen& s) { w.insert(s.sign, ZIndex{2}); }}},
        {"a badge let down, then lifted again",
         {[](eng::World& w, Screen& s) { w.remove<GlobalZIndex>(s.badge); },
          [](eng::World& w, Screen& s) { w.insert(s.badge, GlobalZIndex{-3}); },
          [](eng::World& w, Screen& s) { w.get_mut<GlobalZIndex>(s.badge)->value = 70; }}},
        {"a child lifted under everything", {[](eng::World& w, Screen& s) { w.insert(s.box, GlobalZIndex{-1}); }}},
        {"a box turned into text, then back",
         {[](eng::World& w, Screen& s) { w.insert(s.box, Text{"now words"}); },
          [](eng::World& w, Screen& s) { w.remove<Text>(s.box); }}},
        {"a box no longer a node", {[](eng::World& w, Screen& s) { w.remove<Node>(s.box); }}},
    };
    for (const auto& [name, steps] : cases) {
        UiApp app;
        eng::World& w = app.world();
        Screen screen(w);
        app.update();
        app.update();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i](w, screen);
            app.update();
            const std::string where = name + ", step " + std::to_string(i + 1);
            expect_as_laid_out_afresh(app, where);
            app.update();  // and it settles: a pass with nothing new keeps it
            expect_as_laid_out_afresh(app, where + " and a frame on");
        }
    }
}

TEST(UiStyle, ShapesKeptFromCallToCallMatchAFreshCollect) {
    // A flight of coins on top, each with its label: landing takes one out of the list while the
    // others fly on, taking off again puts it back between them.
    std::vector<eng::Entity> flight;
    const auto fly = [&flight](eng::World& w, float by) {
        for (eng::Entity c : flight) w.get_mut<Node>(c)->top = Val::px(w.get<Node>(c)->top.value + by);
    };
    const auto display = [&flight](eng::World& w, std::size_t i, Display d) { w.get_mut<Node>(flight[i])->display = d; };
    const std::vector<std::pair<std::string, std::vector<Change>>> cases = {
        {"a flight of coins landing and taking off as they fly",
         {[&flight](eng::World& w, Screen&) {
              for (int i = 0; i < 5; ++i) {
                  flight.push_back(Screen::spawn_coin(w, {40.0f * float(i), 100.0f}));
                  w.insert(flight.back(), BackgroundColor{{1, 0.8f, 0, 1}}, BorderColor::all({1, 1, 1, 1}));
                  w.spawn(Node{}, Text{"$"}, eng::ChildOf{flight.back()});
              }
          },
          [&](eng::World& w, Screen&) {
              fly(w, -5.0f);
              display(w, 1, Display::None);
          },
          [&](eng::World& w, Screen&) {
              fly(w, -5.0f);
              display(w, 1, Display::Flex);
          },
          [&](eng::World& w, Screen&) {
              fly(w, -5.0f);
              display(w, 0, Display::None);
              display(w, 3, Display::None);
              w.insert(flight[2], BoxShadow{{ShadowStyle{{0, 0, 0, 0.5f}, Val::px(2)}}});
          },
          [&](eng::World& w, Screen&) {
              fly(w, -5.0f);
              display(w, 0, Display::Flex);
              display(w, 4, Display::None);
          }}},
        {"a colour", {[](eng::World& w, Screen& s) { w.get_mut<BackgroundColor>(s.panel)->color = {1, 0, 0, 1}; }}},
        {"a coin moved, then a badge turned",
         {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.coin)->top = Val::px(90); },
          [](eng::World& w, Screen& s) { w.get_mut<UiTransform>(s.badge)->rotation = 0.4f; }}},
        {"a box resized", {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.box)->width = Val::px(100); }}},
        {"a shadow taken off, then put back",
         {[](eng::World& w, Screen& s) { w.remove<BoxShadow>(s.panel); },
          [](eng::World& w, Screen& s) { w.insert(s.panel, BoxShadow{{ShadowStyle{{0, 0, 0, 1}, Val::px(4)}}}); }}},
        {"a list hidden, then shown",
         {[](eng::World& w, Screen& s) { w.get_mut<eng::InheritedVisibility>(s.list)->visible = false; },
          [](eng::World& w, Screen& s) { w.get_mut<eng::InheritedVisibility>(s.list)->visible = true; }}},
        {"a panel taken out of the layout, then back",
         {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.panel)->display = Display::None; },
          [](eng::World& w, Screen& s) { w.get_mut<Node>(s.panel)->display = Display::Flex; }}},
        {"a label's words, and again, and back",
         {[](eng::World& w, Screen& s) { w.get_mut<Text>(s.money)->text = "Money $1,000,000"; },
          [](eng::World& w, Screen& s) { w.get_mut<Text>(s.money)->text = "Money $7"; },
          [](eng::World& w, Screen& s) { w.get_mut<Text>(s.money)->text = "Money $120"; }}},
        {"coins gone and come",
         {[](eng::World& w, Screen& s) {
              w.despawn(s.coin);
              s.coin = Screen::spawn_coin(w, {50.0f, 60.0f});
              w.insert(s.coin, BackgroundColor{{1, 0.8f, 0, 1}});
          },
          [](eng::World& w, Screen&) { w.insert(Screen::spawn_coin(w, {70.0f, 60.0f}), BackgroundColor{{0, 1, 0, 1}}); }}},
        {"a panel restacked", {[](eng::World& w, Screen& s) { w.get_mut<ZIndex>(s.panel)->value = -2; }}},
        {"the UI scaled", {[](eng::World& w, Screen&) { w.resource_mut<UiScale>()->value = 1.25f; }}},
        // A route's dots, written in place: moved, then fewer (none of the old ones stay), then a
        // new colour, then none.
        {"a mesh's dots moved, cut short, recoloured and emptied",
         {[](eng::World& w, Screen& s) { w.get_mut<DotMesh>(s.dot)->points[1] = {30.0f, 4.0f}; },
          [](eng::World& w, Screen& s) { w.get_mut<DotMesh>(s.dot)->points.resize(1); },
          [](eng::World& w, Screen& s) { w.get_mut<DotMesh>(s.dot)->color = {0, 1, 0, 1}; },
          [](eng::World& w, Screen& s) { w.get_mut<DotMesh>(s.dot)->points.clear(); }}},
        {"a mesh moved with its node, then hidden and shown",
         {[](eng::World& w, Screen& s) { w.get_mut<Node>(s.dot)->left = Val::px(44); },
          [](eng::World& w, Screen& s) { w.get_mut<eng::InheritedVisibility>(s.list)->visible = false; },
          [](eng::World& w, Screen& s) { w.get_mut<eng::InheritedVisibility>(s.list)->visible = true; }}},
    };
    for (const auto& [name, steps] : cases) {
        UiApp app;
        eng::World& w = app.world();
        Screen s(w);
        w.insert(s.panel, BackgroundColor{{0.1f, 0.2f, 0.3f, 0.9f}}, BorderRadius::all(Val::px(6)),
                 BoxShadow{{ShadowStyle{{0, 0, 0, 0.5f}, Val::px(2), Val::px(3), Zero, Val::px(4)}}});
        w.insert(s.box,
                 BackgroundGradient{{LinearGradient{0.5f, {ColorStop{{1, 0, 0, 1}}, ColorStop{{0, 0, 1, 1}}}}}},
                 Outline{Val::px(2), Val::px(1), {1, 1, 0, 1}});
        w.insert(s.money, TextColor{{1, 0.9f, 0.2f, 1}}, TextShadow{});
        w.insert(s.coin, BackgroundColor{{1, 0.8f, 0, 1}});
        w.insert(s.dot, BackgroundColor{{1, 1, 1, 1}},
                 DotMesh{{{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 5.0f}}, {4.0f, 4.0f}, 2.0f, {1, 1, 0, 1}});
        w.insert(s.list, eng::InheritedVisibility{true});
        app.update();
        (void)collect_shapes(w);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i](w, s);
            app.update();
            const std::string where = name + ", step " + std::to_string(i + 1);
            expect_shapes_as_collected_afresh(app, where);
            app.update();
            expect_shapes_as_collected_afresh(app, where + " and a frame on");
        }
    }
}

// A label whose words change every frame (a clock, a counter) is laid out and drawn again in
// the memory its node has: the text, its lines and glyphs, and the gradient of the panel that
// grows and shrinks with it.
TEST(UiPlugin, ALabelWhoseWordsChangeEveryFrameIsLaidOutAgainWithoutHeapAllocations) {
    UiApp app;
    eng::World& w = app.world();
    Node row;
    row.align_items = AlignItems::Start;
    const eng::Entity root = w.spawn(row);
    Node column;
    column.flex_direction = FlexDirection::Column;
    column.padding = UiRect::all(Val::px(4));
    const eng::Entity panel =
        w.spawn(column, BackgroundGradient{{LinearGradient{0.5f, {ColorStop{{1, 0, 0, 1}}, ColorStop{{0, 0, 1, 1}}}}}},
                eng::ChildOf{root});
    const eng::Entity label = w.spawn(Node{}, Text{"0"}, eng::ChildOf{panel});
    // Words of one to five characters, so the label's box, and the panel's, change with them.
    const auto frame = [&](int i) {
        w.get_mut<Text>(label)->text.assign(std::size_t(1 + i % 5), char('0' + i % 7));
        app.update();
        (void)collect_shapes(w);
    };
    for (int i = 0; i < 40; ++i) frame(i);
    const float wide = app.computed(panel).layout.size.x;
    const std::uint64_t before = test::heap_allocations();
    for (int i = 40; i < 80; ++i) frame(i);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    frame(80);
    EXPECT_LT(app.computed(panel).layout.size.x, wide) << "the panel follows its label";
    EXPECT_EQ(w.get<ComputedText>(label)->layout.glyphs.size(), 1u);
}

// Popups and bubbles come and go: one that goes leaves its shapes' glyph lists for the next to
// come, so once a few have been shown, listing another's words takes no memory, and each lists
// its own words, not those of one gone before.
TEST(UiPlugin, LabelsThatComeAndGoListTheirWordsInTheGlyphListsOfThoseGoneBefore) {
    UiApp app;
    eng::World& w = app.world();
    const eng::Entity root = w.spawn(Node{});
    (void)layout_text(*w.resource<UiFonts>()->default_font, "Bump! Nice jump", {});  // the font learns the letters
    std::uint64_t listing = 0;
    const auto frame = [&] {
        app.update();
        const std::uint64_t before = test::heap_allocations();
        const std::vector<UiShape>& shapes = collect_shapes(w);
        listing += test::heap_allocations() - before;
        std::size_t glyphs = 0;
        for (const UiShape& s : shapes)
            if (s.kind == UiShape::Kind::Text && s.text) glyphs += s.text->glyphs.size();
        return glyphs;
    };
    const auto show = [&](const char* words) {
        const eng::Entity popup = w.spawn(Node{}, Text{words}, eng::ChildOf{root});
        (void)frame();
        const std::size_t shown = frame();
        w.despawn(popup);
        (void)frame();
        return shown;
    };
    for (int i = 0; i < 4; ++i) (void)show(i % 2 ? "Bump!" : "Nice jump");
    listing = 0;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(show(i % 2 ? "Bump!" : "Nice jump"), i % 2 ? 5u : 8u) << i;
    EXPECT_EQ(listing, 0u);
}

// Bubbles over a crowd come hidden and show a few at once, long after the HUD's own labels and
// panels took the lists made with the UI: the glyph and gradient lists they show in were made as
// they came, so showing them takes no memory, and they list what a UI that never held another does.
TEST(UiPlugin, BubblesThatCameHiddenShowInListsMadeAsTheyCame) {
    UiApp app;
    eng::World& w = app.world();
    const eng::Entity root = w.spawn(Node{});
    const LinearGradient fade{0.5f, {ColorStop{{1, 1, 1, 1}}, ColorStop{{0.8f, 0.8f, 1, 1}}, ColorStop{{0.6f, 0.6f, 1, 1}}}};
    Node framed;
    framed.border = UiRect::all(Val::px(2));
    framed.padding = UiRect::all(Val::px(4));
    framed.max_width = Val::px(180);
    for (int i = 0; i < 48; ++i) {
        w.spawn(Node{}, Text{"Label number " + std::to_string(i)}, eng::ChildOf{root});
        w.spawn(framed, BackgroundGradient{{fade}}, BorderGradient{{fade}}, eng::ChildOf{root});
    }
    const std::string sentence = "Did you see that? The truck went right through the fountain again, officer!";
    (void)layout_text(*w.resource<UiFonts>()->default_font, sentence, {});  // the font learns the letters
    app.update();
    (void)collect_shapes(w);
    std::vector<eng::Entity> bubbles;
    for (int i = 0; i < 6; ++i) {
        bubbles.push_back(w.spawn(framed, BackgroundGradient{{fade}}, BorderGradient{{fade}},
                                  eng::Visibility{eng::Visibility::Hidden}, eng::ChildOf{root}));
        w.spawn(Node{}, Text{sentence}, eng::ChildOf{bubbles.back()});
    }
    for (int i = 0; i < 3; ++i) {
        app.update();
        (void)collect_shapes(w);
    }
    for (const eng::Entity b : bubbles) w.get_mut<eng::Visibility>(b)->mode = eng::Visibility::Inherited;
    app.update();
    const std::uint64_t before = test::heap_allocations();
    const std::vector<UiShape>& shapes = collect_shapes(w);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    std::size_t bubble_boxes = 0, sentences = 0;
    for (const UiShape& s : shapes) {
        if (s.kind == UiShape::Kind::Box && std::ranges::find(bubbles, s.entity) != bubbles.end()) ++bubble_boxes;
        if (s.kind == UiShape::Kind::Text && s.text && s.text->glyphs.size() > 50) ++sentences;
    }
    EXPECT_EQ(bubble_boxes, bubbles.size());
    EXPECT_EQ(sentences, bubbles.size());
    expect_shapes_as_collected_afresh(app, "bubbles shown");
}

// A label that has stood still since it came (a task's line, a notice's words) changes for the
// first time, and again, in the memory its node came with and the lists every changing text is
// worked in: its first change costs no more than the clock's hundredth.
TEST(UiPlugin, ALabelsFirstChangesAreLaidOutAndListedWithoutHeapAllocations) {
    UiApp app;
    eng::World& w = app.world();
    const eng::Entity root = w.spawn(Node{});
    const eng::Entity clock = w.spawn(Node{}, Text{"0"}, eng::ChildOf{root});
    const eng::Entity label = w.spawn(Node{}, Text{"Ready"}, eng::ChildOf{root});
    (void)layout_text(*w.resource<UiFonts>()->default_font, "Steady now Go!", {});  // the font learns the letters
    for (int i = 0; i < 10; ++i) {
        w.get_mut<Text>(clock)->text.assign(std::size_t(1 + i % 3), char('0' + i % 7));
        app.update();
        (void)collect_shapes(w);
    }
    const std::uint64_t before = test::heap_allocations();
    for (const char* words : {"Steady now", "Go!"}) {
        w.get_mut<Text>(label)->text = words;  // short enough to need no heap of its own
        app.update();
        (void)collect_shapes(w);
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(w.get<ComputedText>(label)->layout.glyphs.size(), 3u);
}
