#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <vector>

#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "npc/npc.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;

struct LayoutApp : test::HeadlessApp {
    eng::Entity camera;

    LayoutApp() {
        with_shared_messages().in_state(common::AppState::Playing);
        insert_resource(chatter::build_chatter_state({}, 1));
        init_resource<chatter::Overheard>();
        init_resource<economy::Stats>();
        insert_resource(eng::PhysicsWorld{});
        add_plugins(npc::NpcPlugin{});
        eng::Camera lens;
        lens.target_size = {1600, 900};
        camera = world().spawn(lens, eng::GlobalTransform{}, eng::Perspective{}, common::MainCamera{});
        frames(1);
    }
    // A speaker straight ahead (the camera looks down -Z), and its bubble as layout found it.
    eng::Entity bubble_at(float metres, float x = 0.0f, float lifetime = 8.0f) {
        const eng::Entity speaker =
            world().spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {x, -1.6f, -metres})});
        ui::ComputedNode measured;
        measured.layout.size = {120.0f, 24.0f};
        return world().spawn(npc::Bubble{speaker, 0.0f, 2.2f, lifetime, 0.0f}, ui::Node{}, measured,
                             eng::Visibility{eng::Visibility::Hidden}, ui::UiTransform{}, ui::ZIndex{});
    }
    void wall_at(float metres) {
        eng::BodyDesc wall;
        wall.kind = eng::RigidBody::Static;
        wall.collider = eng::Collider::cuboid(20.0f, 20.0f, 0.5f);
        wall.position = {0.0f, 0.0f, -metres};
        world().resource_mut<eng::PhysicsWorld>()->add_body(world().spawn(eng::Transform{}), wall);
    }
    bool shown(eng::Entity bubble) { return world().get<eng::Visibility>(bubble)->mode == eng::Visibility::Inherited; }
    int z(eng::Entity bubble) { return world().get<ui::ZIndex>(bubble)->value; }
    const npc::Bubble& bubble(eng::Entity e) { return *world().get<npc::Bubble>(e); }
};

}  // namespace

TEST(NpcBubbles, LabelSpotsKeepInsideTheScreenAndOffOtherLabels) {
    const std::vector<glm::vec2> offsets{{0.0f, 0.0f}, {0.0f, -30.0f}};
    const std::vector<npc::LabelRect> none;
    struct Case {
        glm::vec2 base;
        float width, screen;
        glm::vec2 at;
    };
    for (const Case& c : {Case{{-50.0f, 100.0f}, 100.0f, 800.0f, {4.0f, 100.0f}},
                          Case{{750.0f, 100.0f}, 100.0f, 800.0f, {696.0f, 100.0f}},
                          Case{{300.0f, -20.0f}, 100.0f, 800.0f, {300.0f, 4.0f}},
                          Case{{300.0f, 100.0f}, 900.0f, 800.0f, {4.0f, 100.0f}}}) {
        std::size_t next = 0;
        EXPECT_EQ(npc::next_free_label_spot(c.base, offsets, next, c.width, 20.0f, c.screen, none), c.at);
        EXPECT_EQ(next, 1u);
    }
    // Touching an edge is free; overlapping is not, and the next offset is tried.
    const std::vector<npc::LabelRect> placed{{100.0f, 100.0f, 100.0f, 20.0f}};
    std::size_t next = 0;
    EXPECT_EQ(npc::next_free_label_spot({200.0f, 100.0f}, offsets, next, 50.0f, 20.0f, 800.0f, placed),
              glm::vec2(200.0f, 100.0f));
    next = 0;
    EXPECT_EQ(npc::next_free_label_spot({150.0f, 110.0f}, offsets, next, 50.0f, 20.0f, 800.0f, placed),
              glm::vec2(150.0f, 80.0f));
    EXPECT_EQ(next, 2u);
    next = 0;
    const std::vector<npc::LabelRect> crowded{{100.0f, 60.0f, 200.0f, 100.0f}};
    EXPECT_EQ(npc::next_free_label_spot({150.0f, 110.0f}, offsets, next, 50.0f, 20.0f, 800.0f, crowded), std::nullopt);
    EXPECT_EQ(next, 2u);
}

TEST(NpcBubbles, TheNearestFiveArePlacedAroundTheirSpeakers) {
    std::vector<npc::BubbleCandidate> six;
    for (std::uint32_t i = 0; i < 6; ++i)
        six.push_back({eng::Entity{i, 0}, 100.0f + 200.0f * float(i), 300.0f, 100.0f, 20.0f, 30.0f - float(i)});
    std::vector<npc::BubblePlacement> placed = npc::place_bubbles(six, 1600.0f);
    ASSERT_EQ(placed.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(placed[i].bubble, (eng::Entity{std::uint32_t(5 - i), 0}));  // nearest first; entity 0 is out
        EXPECT_FLOAT_EQ(placed[i].top, 272.0f);                               // 8 px over the head
        EXPECT_EQ(placed[i].z, 9 - int(i));
    }

    // Over the same spot the nearer keeps it and the other goes up by its height and 6 px;
    // a third finds no room, since sideways by 0.55 of a width still overlaps.
    placed = npc::place_bubbles({{eng::Entity{1, 0}, 400.0f, 300.0f, 100.0f, 20.0f, 9.0f},
                                 {eng::Entity{2, 0}, 400.0f, 300.0f, 100.0f, 20.0f, 4.0f},
                                 {eng::Entity{3, 0}, 400.0f, 300.0f, 100.0f, 20.0f, 12.0f}},
                                1600.0f);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].bubble, (eng::Entity{2, 0}));
    EXPECT_FLOAT_EQ(placed[0].left, 350.0f);
    EXPECT_FLOAT_EQ(placed[0].top, 272.0f);
    EXPECT_EQ(placed[1].bubble, (eng::Entity{1, 0}));
    EXPECT_FLOAT_EQ(placed[1].top, 246.0f);
    // With the way up blocked, sideways is tried: free beside a narrow bubble.
    placed = npc::place_bubbles({{eng::Entity{1, 0}, 370.0f, 300.0f, 40.0f, 20.0f, 1.0f},
                                 {eng::Entity{2, 0}, 400.0f, 274.0f, 100.0f, 20.0f, 2.0f},
                                 {eng::Entity{3, 0}, 400.0f, 300.0f, 100.0f, 20.0f, 3.0f}},
                                1600.0f);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_FLOAT_EQ(placed[1].top, 246.0f);
    EXPECT_FLOAT_EQ(placed[2].left, 405.0f);
    EXPECT_FLOAT_EQ(placed[2].top, 272.0f);
    EXPECT_FLOAT_EQ(placed[2].tail_left, 10.0f);
    EXPECT_FLOAT_EQ(placed[0].tail_left, 20.0f);  // under the anchor

    // At the left edge the box is pushed in and its tail stays 10 px inside it.
    const std::vector<npc::BubblePlacement> edge =
        npc::place_bubbles({{eng::Entity{0, 0}, 2.0f, 300.0f, 100.0f, 20.0f, 5.0f}}, 1600.0f);
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_FLOAT_EQ(edge[0].left, 4.0f);
    EXPECT_FLOAT_EQ(edge[0].tail_left, 10.0f);
    const std::vector<npc::BubblePlacement> right =
        npc::place_bubbles({{eng::Entity{0, 0}, 1599.0f, 300.0f, 100.0f, 20.0f, 5.0f}}, 1600.0f);
    EXPECT_FLOAT_EQ(right[0].left, 1496.0f);
    EXPECT_FLOAT_EQ(right[0].tail_left, 90.0f);
}

TEST(NpcBubbles, BubblesPopInFromHalfAndShrinkAtTheEnd) {
    struct Case {
        float age, lifetime, shown, scale;
    };
    for (const Case& c :
         {Case{0.0f, 5.0f, 0.0f, 0.5f}, Case{1.0f, 5.0f, 0.22f, 1.0f}, Case{1.0f, 5.0f, 9.0f, 1.0f},
          Case{5.0f, 5.0f, 9.0f, 0.35f}, Case{4.91f, 5.0f, 9.0f, 0.675f}, Case{5.0f, 5.0f, 0.0f, 0.175f}}) {
        EXPECT_NEAR(npc::bubble_scale({eng::Entity{}, c.age, 2.2f, c.lifetime, c.shown}), c.scale, 1e-4f)
            << c.age << " " << c.shown;
    }
    // The pop overshoots on its way up.
    EXPECT_GT(npc::bubble_scale({eng::Entity{}, 1.0f, 2.2f, 5.0f, 0.15f}), 1.0f);
}

TEST(NpcBubbles, SixSpeakersShowTheFiveNearestAndTheSixthWhenOneEnds) {
    LayoutApp app;
    std::vector<eng::Entity> bubbles;
    for (int i = 0; i < 6; ++i) {
        // Spread across the view so that none overlaps another.
        const float d = 5.0f + 5.0f * float(i);
        bubbles.push_back(app.bubble_at(d, d * 0.15f * (float(i) - 2.5f), i == 0 ? 0.5f : 8.0f));
    }
    app.frames(2);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(app.shown(bubbles[i])) << i;
        EXPECT_EQ(app.z(bubbles[i]), 9 - i);
    }
    EXPECT_FALSE(app.shown(bubbles[5]));
    EXPECT_EQ(app.bubble(bubbles[5]).shown, 0.0f);
    app.frames(40);  // the first one's half second runs out
    EXPECT_FALSE(app.world().alive(bubbles[0]));
    EXPECT_TRUE(app.shown(bubbles[5]));
    EXPECT_EQ(app.z(bubbles[5]), 5);
    const float popped = app.bubble(bubbles[5]).shown;
    EXPECT_GT(popped, 0.0f);
    EXPECT_LT(popped, 0.22f * 3.0f);
}

TEST(NpcBubbles, HiddenBehindAWallOrFarAwayAndGoneWithTheSpeaker) {
    LayoutApp app;
    app.wall_at(40.0f);
    const eng::Entity behind = app.bubble_at(59.0f);
    const eng::Entity far = app.bubble_at(61.0f, 30.0f);
    const eng::Entity open = app.bubble_at(20.0f);
    const eng::Entity orphan = app.bubble_at(10.0f, -3.0f);
    app.frames(2);
    EXPECT_FALSE(app.shown(behind));
    EXPECT_FALSE(app.shown(far));
    EXPECT_TRUE(app.shown(open));
    EXPECT_TRUE(app.shown(orphan));
    app.world().despawn(app.bubble(orphan).speaker);
    app.frames(1);
    EXPECT_FALSE(app.world().alive(orphan));
}

TEST(NpcBubbles, ABubbleThatStaysHiddenIsNotMarkedChanged) {
    LayoutApp app;
    app.wall_at(40.0f);
    const eng::Entity behind = app.bubble_at(59.0f);
    app.frames(2);
    ASSERT_FALSE(app.shown(behind));
    const eng::Tick before = app.world().change_tick();
    app.frames(1);
    eng::World& w = app.world();
    const auto marked = [&](auto query) {
        for (eng::Entity e : query)
            if (e == behind) return true;
        return false;
    };
    // Marks would send the UI and visibility passes through it every frame.
    EXPECT_FALSE(marked(w.query<eng::Entity, eng::Changed<eng::Visibility>>(before)));
    EXPECT_FALSE(marked(w.query<eng::Entity, eng::Changed<ui::Node>>(before)));
    EXPECT_FALSE(marked(w.query<eng::Entity, eng::Changed<ui::UiTransform>>(before)));
    EXPECT_FALSE(marked(w.query<eng::Entity, eng::Changed<ui::ZIndex>>(before)));
}

TEST(NpcBubbles, ABubbleHiddenUnderTheLayerIsNotDrawn) {
    test::HeadlessApp app;
    app.with_shared_messages().in_state(common::AppState::Playing);
    app.insert_resource(chatter::build_chatter_state({}, 1));
    app.init_resource<chatter::Overheard>().init_resource<economy::Stats>();
    app.add_plugins(eng::TransformPlugin{}, npc::NpcPlugin{});
    app.frames(1);
    const std::optional<eng::Entity> layer = app.world().query<eng::Entity, eng::With<npc::BubbleLayer>>().single();
    ASSERT_TRUE(layer);
    const auto bubble = [&](eng::Visibility::Mode mode) {
        return app.world().spawn(ui::Node{}, eng::Visibility{mode}, eng::ChildOf{*layer});
    };
    const eng::Entity hidden = bubble(eng::Visibility::Hidden);
    const eng::Entity shown = bubble(eng::Visibility::Inherited);
    app.frames(1);
    EXPECT_FALSE(app.world().get<eng::InheritedVisibility>(hidden)->visible);
    EXPECT_TRUE(app.world().get<eng::InheritedVisibility>(shown)->visible);
}

TEST(NpcBubbles, WithoutACameraNothingAges) {
    LayoutApp app;
    const eng::Entity b = app.bubble_at(10.0f, 0.0f, 0.1f);
    app.world().despawn(app.camera);
    app.frames(30);
    ASSERT_TRUE(app.world().alive(b));
    EXPECT_EQ(app.bubble(b).age, 0.0f);
}
