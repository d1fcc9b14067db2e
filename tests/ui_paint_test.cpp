// UI pixels: a rounded, bordered, shadowed panel with text over a gradient,
// drawn into an offscreen framebuffer of a hidden GL window (Xvfb in CI).
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/ui/painter.h"
#include "engine/window.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/allocations.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/layout.h"

using namespace eng::ui;

namespace {

class UiPaintGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::has_gl());
        test::gl_window()->make_current();
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        if (fbo_) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo_);
            glDeleteTextures(1, &color_);
        }
    }
    // The UI laid out on a target the size of the framebuffer.
    static void add_ui(eng::App& app) { test::add_ui_on_target(app, {float(w), float(h)}); }
    // The whole target, RGBA8 rows bottom up.
    static std::vector<unsigned char> pixels() {
        std::vector<unsigned char> out(std::size_t(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // Draws the shapes with `painter`, then with a painter that never drew before: whether the
    // two pictures are the same.
    static bool draws_as_fresh(UiPainter& painter, const std::vector<UiShape>& shapes, GlyphAtlas& atlas) {
        glClear(GL_COLOR_BUFFER_BIT);
        painter.draw(shapes, atlas, {w, h}, true);
        const std::vector<unsigned char> kept = pixels();
        glClear(GL_COLOR_BUFFER_BIT);
        UiPainter::create()->draw(shapes, atlas, {w, h}, true);
        return kept == pixels();
    }
    // RGBA8 of the pixel at (x, y) from the top left.
    glm::ivec4 at(int x, int y) {
        unsigned char px[4];
        glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2], px[3]};
    }

    // A node placed at (x, y) from its parent's top left, of the size given.
    static Node absolute(float x, float y, float width, float height) {
        Node n;
        n.position_type = PositionType::Absolute;
        n.left = Val::px(x);
        n.top = Val::px(y);
        n.width = Val::px(width);
        n.height = Val::px(height);
        return n;
    }

    // A flying coin as the HUD draws one: shadow, rounded gradient box with a border, and a
    // shadowed "$25".
    static eng::Entity spawn_coin(eng::World& world, const Node& n, const UiTransform& t) {
        return world.spawn(
            n, BackgroundColor{{1.0f, 0.8f, 0.1f, 0.9f}}, BorderColor::all({1, 1, 1, 1}), BorderRadius::all(Val::px(9)),
            BackgroundGradient{{LinearGradient{0.4f, {ColorStop{{1, 1, 0.5f, 1}}, ColorStop{{0.9f, 0.5f, 0, 0.6f}}}}}},
            BoxShadow{{ShadowStyle{{0, 0, 0, 0.5f}, Val::px(2), Val::px(3), Zero, Val::px(4)}}}, Text{"$25"},
            TextFont{.size = 14.0f}, TextColor{{0.3f, 0.15f, 0.0f, 1.0f}}, TextShadow{}, t);
    }

    static constexpr int w = 200, h = 150;
    GLuint fbo_ = 0, color_ = 0;
};

}  // namespace

TEST_F(UiPaintGl, RoundedBorderedShadowedPanelOverAGradient) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();

    Node screen;
    screen.width = Val::percent(100);
    screen.height = Val::percent(100);
    const eng::Entity bg = world.spawn(
        screen, BackgroundGradient{{LinearGradient{3.14159265f, {ColorStop{{1, 0, 0, 1}}, ColorStop{{0, 0, 1, 1}}}}}});
    Node panel;
    panel.position_type = PositionType::Absolute;
    panel.left = Val::px(40);
    panel.top = Val::px(30);
    panel.width = Val::px(120);
    panel.height = Val::px(80);
    panel.border = UiRect::all(Val::px(3));
    panel.padding = UiRect::all(Val::px(10));
    const eng::Entity p = world.spawn(panel, BackgroundColor{{0, 0.8f, 0, 1}}, BorderColor::all({1, 1, 1, 1}),
                                      BorderRadius::all(Val::px(20)),
                                      BoxShadow{{ShadowStyle{{0, 0, 0, 1}, Zero, Val::px(8), Zero, Val::px(10)}}},
                                      eng::ChildOf{bg});
    world.spawn(Node{}, Text{"HI"}, TextFont{.size = 24.0f}, TextColor{{1, 1, 1, 1}}, eng::ChildOf{p});
    app.update();

    GlyphAtlas atlas;
    const std::vector<UiShape> shapes = collect_shapes(world);
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    painter->draw(shapes, atlas, {w, h}, true);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const glm::ivec4 top = at(10, 1), bottom = at(10, 148);
    EXPECT_GT(top.r, 240);
    EXPECT_LT(top.b, 15);
    EXPECT_LT(bottom.r, 15);
    EXPECT_GT(bottom.b, 240);
    const glm::ivec4 mid = at(10, 75);  // half way, mixed in sRGB
    EXPECT_NEAR(mid.r, 128, 6);
    EXPECT_NEAR(mid.b, 128, 6);

    EXPECT_EQ(at(100, 90), glm::ivec4(0, 204, 0, 255));     // the fill
    EXPECT_EQ(at(100, 31), glm::ivec4(255, 255, 255, 255));  // the top border
    EXPECT_EQ(at(41, 70), glm::ivec4(255, 255, 255, 255));   // the left border
    // The corner outside the radius shows the gradient, not the panel.
    const glm::ivec4 corner = at(41, 31);
    EXPECT_GT(corner.r, 150);
    EXPECT_LT(corner.g, 40);
    // The shadow darkens the gradient under the panel, less further out.
    const glm::ivec4 plain = at(10, 114), shadowed = at(100, 114), fading = at(100, 126);
    EXPECT_LT(shadowed.r + shadowed.b, plain.r + plain.b - 100);
    EXPECT_GT(fading.r + fading.b, shadowed.r + shadowed.b);
    // The text is white somewhere in its box and leaves the fill around it.
    int white = 0;
    for (int y = 43; y < 70; ++y)
        for (int x = 53; x < 90; ++x) white += at(x, y) == glm::ivec4(255, 255, 255, 255);
    EXPECT_GT(white, 20);
    EXPECT_EQ(at(150, 60), glm::ivec4(0, 204, 0, 255));
}

// Each program leaves out the box work none of its boxes need: a hint, a gradient's border and a
// plain border each still show, the plain one drawn with the others and then alone.
TEST_F(UiPaintGl, AHintBendsItsGradientAndGradientAndPlainBordersShow) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    const auto box = [](float left, float top, float border = 0.0f) {
        Node n;
        n.position_type = PositionType::Absolute;
        n.left = Val::px(left);
        n.top = Val::px(top);
        n.width = Val::px(90);
        n.height = Val::px(60);
        n.border = UiRect::all(Val::px(border));
        return n;
    };
    const auto black_to_white = [](float hint) {
        return BackgroundGradient{{LinearGradient{1.5707963f, {ColorStop{{0, 0, 0, 1}, Auto, hint}, ColorStop{{1, 1, 1, 1}}}}}};
    };
    const eng::Entity even = world.spawn(box(0, 0), black_to_white(0.5f));
    const eng::Entity hinted = world.spawn(box(100, 0), black_to_white(0.2f));
    const eng::Entity ringed = world.spawn(box(0, 80, 4), BackgroundColor{{0, 0, 1, 1}},
                                           BorderGradient{{LinearGradient{0.0f, {ColorStop{{1, 0, 0, 1}}, ColorStop{{1, 0, 0, 1}}}}}});
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    const auto draw = [&] {
        app.update();
        glClear(GL_COLOR_BUFFER_BIT);
        painter->draw(collect_shapes(world), atlas, {w, h}, true);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    };
    struct Case { int x, y; glm::ivec4 expect; const char* what; };
    const auto expect = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.expect) << c.what;
    };
    draw();
    // Half way along, the even gradient lies half way in sRGB; the hint at a fifth has it
    // three quarters of the way to white there.
    EXPECT_NEAR(at(45, 30).r, 128, 6);
    EXPECT_NEAR(at(145, 30).r, 189, 8);
    expect({{45, 81, {255, 0, 0, 255}, "the gradient border"}, {45, 110, {0, 0, 255, 255}, "its fill"}});
    world.spawn(box(100, 80, 4), BackgroundColor{{0, 0, 1, 1}}, BorderColor::all({0, 1, 0, 1}));
    draw();
    expect({{145, 81, {0, 255, 0, 255}, "the plain border beside gradients"}, {45, 81, {255, 0, 0, 255}, "the gradient border"}});
    for (const eng::Entity e : {even, hinted, ringed}) world.despawn(e);
    draw();
    expect({{145, 81, {0, 255, 0, 255}, "the plain border alone"}, {145, 110, {0, 0, 255, 255}, "its fill"}});
}

TEST_F(UiPaintGl, ARadialGradientIsClearInTheMiddleAndFullAtTheCorners) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    Node screen;
    screen.width = Val::percent(100);
    screen.height = Val::percent(100);
    RadialGradient ring;
    ring.stops = {{{1, 0, 0, 0}, Val::percent(50), 0.5f}, {{0, 0, 1, 1}, Val::percent(100), 0.5f}};
    world.spawn(screen, BackgroundColor{{1, 1, 1, 1}}, BackgroundGradient{{}, {ring}});
    app.update();
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    painter->draw(collect_shapes(world), atlas, {w, h}, true);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // 200 x 150: the radius is 125 px. Inside half of it the white shows untouched.
    EXPECT_EQ(at(100, 75), glm::ivec4(255, 255, 255, 255));
    EXPECT_EQ(at(150, 75), glm::ivec4(255, 255, 255, 255)) << "50 px out";
    EXPECT_EQ(at(100, 20), glm::ivec4(255, 255, 255, 255)) << "55 px up: a circle, not an ellipse";
    // The corners take the last stop's colour; the sides' middles lie part way.
    const glm::ivec4 corner = at(0, 0), side = at(199, 75);
    EXPECT_LT(corner.r, 40) << "all but the last hair of the way";
    EXPECT_GT(corner.b, 240);
    EXPECT_GT(side.r, 20);
    EXPECT_LT(side.r, 235);
    EXPECT_LT(at(1, 1).r, at(20, 20).r);
}

TEST_F(UiPaintGl, ClippedChildrenStayInsideTheirParent) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    Node clip;
    clip.width = Val::px(50);
    clip.height = Val::px(50);
    clip.overflow = Overflow::clip();
    const eng::Entity c = world.spawn(clip);
    Node big;
    big.width = Val::px(150);
    big.height = Val::px(150);
    big.flex_shrink = 0;
    world.spawn(big, BackgroundColor{{1, 1, 0, 1}}, eng::ChildOf{c});
    app.update();
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    painter->draw(collect_shapes(world), atlas, {w, h}, true);
    EXPECT_EQ(at(25, 25), glm::ivec4(255, 255, 0, 255));
    EXPECT_EQ(at(75, 25), glm::ivec4(0, 0, 0, 255));
    EXPECT_EQ(at(25, 75), glm::ivec4(0, 0, 0, 255));
}

TEST_F(UiPaintGl, ImageNodesShowTintedFlippedPartsAndMaterialsRunTheirShader) {
    // A 4 x 1 image: red, green, blue, white.
    const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);

    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    Node row;
    row.width = Val::px(200);
    row.height = Val::px(50);
    const eng::Entity r = world.spawn(row);
    Node half;
    half.width = Val::px(100);
    // The right half of the image (blue, white), mirrored, tinted to half green.
    world.spawn(half, ImageNode{7, {1, 1, 1, 1}, eng::PixelRect{2, 0, 2, 1}, true, false}, eng::ChildOf{r});
    world.spawn(half, ImageNode{.image = 7, .color = {0, 1, 0, 1}}, eng::ChildOf{r});
    auto yellow = std::make_shared<UiMaterial>(UiMaterial{
        "test", "vec4 ui_material(UiMaterialInput m) { return vec4(u_params[0].x, texture(u_texture0, vec2(0.3, 0.5)).g, 0.0, m.uv.y < 0.5 ? 1.0 : 0.0); }",
        {glm::vec4(1, 0, 0, 0)}, {7, 0, 0, 0}});
    Node box;
    box.position_type = PositionType::Absolute;
    box.top = Val::px(60);
    box.width = Val::px(40);
    box.height = Val::px(40);
    world.spawn(box, MaterialNode{yellow});
    auto broken = std::make_shared<UiMaterial>(UiMaterial{"broken", "this is not GLSL", {}, {}});
    box.left = Val::px(100);
    world.spawn(box, MaterialNode{broken});
    app.update();

    const UiImageResolver images = [&](UiImageId id) -> std::optional<UiImageSource> {
        if (id == 7) return UiImageSource{tex, {4, 1}};
        return std::nullopt;
    };
    eng::LogCapture cap;
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    painter->draw(collect_shapes(world), atlas, {w, h}, true, images, 1.0f);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(at(10, 25), glm::ivec4(255, 255, 255, 255));  // flipped: white first
    EXPECT_EQ(at(90, 25), glm::ivec4(0, 0, 255, 255));
    EXPECT_EQ(at(110, 25), glm::ivec4(0, 0, 0, 255));     // red through a green tint
    EXPECT_EQ(at(140, 25), glm::ivec4(0, 255, 0, 255));
    EXPECT_EQ(at(20, 65), glm::ivec4(255, 255, 0, 255));  // the material, top half
    EXPECT_EQ(at(20, 95), glm::ivec4(0, 0, 0, 255));
    EXPECT_EQ(at(120, 70), glm::ivec4(0, 0, 0, 255));     // the broken one draws nothing
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "UI material 'broken' does not build"));
}

TEST_F(UiPaintGl, AStillInterfaceRedrawsFromItsKeptBuffersAndAChangeShowsAtOnce) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    Node panel;
    panel.width = Val::px(60);
    panel.height = Val::px(40);
    const eng::Entity p = world.spawn(panel, BackgroundColor{{1, 0, 0, 1}});
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    const auto frame = [&](glm::vec4 colour) {
        world.get_mut<BackgroundColor>(p)->color = colour;
        app.update();
        glClear(GL_COLOR_BUFFER_BIT);
        painter->draw(collect_shapes(world), atlas, {w, h}, true);
        return at(30, 20);
    };
    // More still frames than the painter has buffer sets, then a change, then back.
    const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(red), glm::ivec4(255, 0, 0, 255)) << "still frame " << i;
    EXPECT_EQ(frame(blue), glm::ivec4(0, 0, 255, 255));
    EXPECT_EQ(frame(blue), glm::ivec4(0, 0, 255, 255));
    EXPECT_EQ(frame(red), glm::ivec4(255, 0, 0, 255));
    EXPECT_EQ(at(100, 100), glm::ivec4(0, 0, 0, 255));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UiPaintGl, ShapesDrawnInFewCallsGiveTheFrameThatDrawingThemOneByOneGives) {
    // Six see-through glass panels in a grid, each with a border, a label and a box; a
    // see-through band across the first two; a seventh panel over the band; and shadowed text.
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    auto glass = std::make_shared<UiMaterial>(UiMaterial{
        "glass", "vec4 ui_material(UiMaterialInput m) { return vec4(m.uv, u_params[0].x, 0.6); }",
        {glm::vec4(0.5f, 0, 0, 0)}, {}});
    for (int i = 0; i < 6; ++i) {
        Node panel = absolute(8.0f + float(i % 3) * 64.0f, 8.0f + float(i / 3) * 60.0f, 56.0f, 50.0f);
        panel.border = UiRect::all(Val::px(2));
        panel.padding = UiRect::all(Val::px(4));
        panel.flex_direction = FlexDirection::Column;
        const eng::Entity p = world.spawn(panel, MaterialNode{glass}, BorderColor::all({1, 1, 1, 0.8f}),
                                          BorderRadius::all(Val::px(6)));
        world.spawn(Node{}, Text{"ab" + std::to_string(i)}, TextFont{.size = 12.0f}, eng::ChildOf{p});
        Node box;
        box.width = Val::px(20);
        box.height = Val::px(8);
        world.spawn(box, BackgroundColor{{0.2f, 0.9f, 0.3f, 0.7f}}, eng::ChildOf{p});
    }
    world.spawn(absolute(40, 20, 80, 14), BackgroundColor{{0.9f, 0.1f, 0.1f, 0.5f}});
    world.spawn(absolute(60, 24, 40, 30), MaterialNode{glass});
    world.spawn(absolute(10, 125, 180, 20), Text{"shadowed words"}, TextShadow{{2.0f, 2.0f}, {0, 0, 0, 0.8f}},
                TextColor{{1, 1, 0, 1}});
    app.update();
    const std::vector<UiShape>& shapes = collect_shapes(world);
    GlyphAtlas atlas;
    auto batched = UiPainter::create();
    ASSERT_TRUE(batched);
    batched->draw(shapes, atlas, {w, h}, true);
    const std::vector<unsigned char> together = pixels();
    // The seven panels' glass goes in two runs at most: the one over the band cannot join the others.
    EXPECT_LE(batched->draw_calls(), 5u);

    glClear(GL_COLOR_BUFFER_BIT);
    auto single = UiPainter::create();
    ASSERT_TRUE(single);
    for (const UiShape& s : shapes) single->draw(std::span(&s, 1), atlas, {w, h}, true);
    const std::vector<unsigned char> one_by_one = pixels();
    ASSERT_EQ(together.size(), one_by_one.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < together.size(); ++i) differing += together[i] != one_by_one[i];
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(at(30, 30), glm::ivec4(0, 0, 0, 255));  // something was drawn
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UiPaintGl, WhatAClipOrAnOpaqueMiddleHidesIsLeftUnshadedAndTheFrameStaysTheSame) {
    // Over a gradient: an opaque panel and an opaque material's panel, each with a soft shadow and
    // a border, and a box three times the size of the clip it sits in.
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    Node screen;
    screen.width = Val::percent(100);
    screen.height = Val::percent(100);
    const eng::Entity bg = world.spawn(
        screen, BackgroundGradient{{LinearGradient{1.5f, {ColorStop{{1, 0.5f, 0, 1}}, ColorStop{{0, 0.3f, 1, 1}}}}}});
    const auto absolute = [](float x, float y, float width, float height) {
        Node n = UiPaintGl::absolute(x, y, width, height);
        n.border = UiRect::all(Val::px(2));
        return n;
    };
    const BoxShadow shadow{{ShadowStyle{{0, 0, 0, 0.7f}, Zero, Val::px(6), Zero, Val::px(10)}}};
    world.spawn(absolute(10, 10, 110, 70), BackgroundColor{{0.2f, 0.5f, 0.9f, 1}}, BorderColor::all({1, 1, 1, 0.6f}),
                BorderRadius::all(Val::px(12)), shadow, eng::ChildOf{bg});
    auto opaque = std::make_shared<UiMaterial>(UiMaterial{
        "opaque", "#define UI_MATERIAL_OPAQUE\nvec4 ui_material(UiMaterialInput m) { return vec4(m.uv, 0.3, 1.0); }",
        {}, {}});
    world.spawn(absolute(80, 60, 100, 70), MaterialNode{opaque}, BorderColor::all({1, 1, 0, 0.8f}),
                BorderRadius::all(Val::px(8)), shadow, eng::ChildOf{bg});
    Node clip = absolute(140, 10, 40, 40);
    clip.overflow = Overflow::clip();
    const eng::Entity c = world.spawn(clip, eng::ChildOf{bg});
    Node big;
    big.width = Val::px(120);
    big.height = Val::px(120);
    big.flex_shrink = 0;
    world.spawn(big, BackgroundColor{{1, 1, 0, 1}}, eng::ChildOf{c});
    app.update();
    const std::vector<UiShape>& shapes = collect_shapes(world);
    GlyphAtlas atlas;
    auto batched = UiPainter::create();
    ASSERT_TRUE(batched);
    batched->draw(shapes, atlas, {w, h}, true);
    const std::vector<unsigned char> together = pixels();
    // Whole, the quads would cover some 87,000 pixels: the panels' hidden middles under them (their
    // shadows', the material's border box's) and the clipped-off box take away over a quarter.
    EXPECT_LT(batched->pixels(), 70000.0);
    EXPECT_GT(batched->pixels(), double(w) * h);

    // One shape a draw, no shape knows what covers it: the same frame, but for a level here and
    // there where a cut quad's triangles round a pixel's place differently.
    glClear(GL_COLOR_BUFFER_BIT);
    auto single = UiPainter::create();
    ASSERT_TRUE(single);
    double clip_pixels = 0.0;
    for (const UiShape& s : shapes) {
        single->draw(std::span(&s, 1), atlas, {w, h}, true);
        if (s.clip) clip_pixels += single->pixels();
    }
    // The clipped box is shaded over its clip alone, not its whole 120 px.
    EXPECT_LE(clip_pixels, 37.0 * 37.0);  // inside the clip's border
    EXPECT_GT(clip_pixels, 35.0 * 35.0);
    const std::vector<unsigned char> one_by_one = pixels();
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < together.size(); ++i) {
        differing += together[i] != one_by_one[i];
        worst = std::max(worst, std::abs(int(together[i]) - int(one_by_one[i])));
    }
    EXPECT_LE(worst, 1);
    EXPECT_LT(differing, 20u);
    EXPECT_EQ(at(160, 30), glm::ivec4(255, 255, 0, 255));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UiPaintGl, AnSrgbPictureShownPixelForPixelKeepsEveryStoredValue) {
    // Every level of each channel, some see-through, in a picture the size of the target.
    std::vector<unsigned char> texels(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* t = &texels[(std::size_t(y) * w + x) * 4];
            t[0] = static_cast<unsigned char>(x + y);
            t[1] = static_cast<unsigned char>(255 - x);
            t[2] = static_cast<unsigned char>(x * 7 + y * 3);
            t[3] = y < 100 ? 255 : static_cast<unsigned char>(2 * y);
        }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    Node full;
    full.width = Val::percent(100);
    full.height = Val::percent(100);
    world.spawn(full, ImageNode{.image = 9});
    app.update();
    const UiImageResolver images = [&](UiImageId id) -> std::optional<UiImageSource> {
        if (id == 9) return UiImageSource{tex, {unsigned(w), unsigned(h)}};
        return std::nullopt;
    };
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    painter->draw(collect_shapes(world), atlas, {w, h}, true, images);
    glDeleteTextures(1, &tex);
    std::vector<unsigned char> drawn(texels.size());
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    int differing = 0, worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* t = &texels[(std::size_t(y) * w + x) * 4];
            const unsigned char* got = &drawn[(std::size_t(h - 1 - y) * w + x) * 4];
            // Over clear black, premultiplied.
            const float a = float(t[3]) / 255.0f;
            int off = std::abs(int(got[3]) - int(t[3]));
            for (int i = 0; i < 3; ++i) off = std::max(off, std::abs(int(got[i]) - int(std::lround(float(t[i]) * a))));
            worst = std::max(worst, off);
            differing += y < 100 ? off != 0 : off > 1;
        }
    EXPECT_EQ(differing, 0) << "off by at most " << worst;
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(UiPaintGl, OnlyTheShapesThatChangedAreMadeAndSentAgainAndTheFrameIsAFreshPaintersOne) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    Node panel = absolute(10, 10, 120, 60);
    panel.border = UiRect::all(Val::px(2));
    const eng::Entity p = world.spawn(panel, BackgroundColor{{0.1f, 0.2f, 0.6f, 0.9f}},
                                      BorderColor::all({1, 1, 1, 1}), BorderRadius::all(Val::px(6)),
                                      BoxShadow{{ShadowStyle{{0, 0, 0, 0.5f}, Val::px(3), Val::px(3), Val::px(0), Val::px(4)}}});
    const eng::Entity label = world.spawn(Node{}, Text{"score 100"}, TextFont{.size = 14.0f}, eng::ChildOf{p});
    for (int i = 0; i < 4; ++i)
        world.spawn(absolute(10.0f + float(i) * 30.0f, 100.0f, 20.0f, 20.0f), BackgroundColor{{0.9f, 0.8f, 0.1f, 1.0f}});
    const eng::Entity coin = world.spawn(absolute(150, 20, 16, 16), BackgroundColor{{1.0f, 0.7f, 0.0f, 1.0f}},
                                         BorderRadius::all(Val::px(8)));
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    // Draws a frame and checks it against the same list drawn by a painter that never drew before.
    std::size_t first_bytes = 0;
    const auto frame = [&](const char* what) {
        app.update();
        EXPECT_TRUE(draws_as_fresh(*painter, collect_shapes(world), atlas)) << what;
        if (!first_bytes) first_bytes = painter->bytes_sent();
    };
    frame("first");
    EXPECT_GT(painter->shapes_made(), 6u);
    // Past as many still frames as the painter has buffer sets, nothing is made or sent.
    for (int i = 0; i < 3; ++i) frame("still");
    EXPECT_EQ(painter->shapes_made(), 0u);
    EXPECT_EQ(painter->bytes_sent(), 0u);

    world.get_mut<Node>(coin)->left = Val::px(160);
    frame("a moved coin");
    EXPECT_EQ(painter->shapes_made(), 1u);
    EXPECT_GT(painter->bytes_sent(), 0u);
    EXPECT_LT(painter->bytes_sent(), first_bytes / 2);

    // A node drawn ahead of the rest keeps theirs; a label that changes makes its text again.
    world.spawn(absolute(0, 0, 8, 8), BackgroundColor{{0, 1, 0, 1}}, ZIndex{-5});
    world.get_mut<Text>(label)->text = "score 250";
    frame("a new node and a changed label");
    EXPECT_EQ(painter->shapes_made(), 2u);
    const std::size_t held = painter->shapes_held();
    world.despawn(coin);
    frame("a coin gone");
    EXPECT_EQ(painter->shapes_made(), 0u);
    EXPECT_EQ(painter->shapes_held(), held) << "a node left out just now keeps its room for a while";
    const std::vector<UiShape> still = collect_shapes(world);
    for (int i = 0; i < 640; ++i) painter->draw(still, atlas, {w, h}, true);
    EXPECT_LT(painter->shapes_held(), held) << "a node long gone still holds its shapes";
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each buffer set holds the quads it was last sent, and a frame sends it only the quads it does not
// hold. Over frames where a coin flies, a label's words change now and then, a box changes colour,
// a node drawn first comes and goes (every shape after it moves up or down the buffers), one drawn
// next takes a stop more or less (every record after its own moves, the quads stay where they are)
// and the rest stand still, every frame is the one a painter that never drew before gives; once
// all is still again, nothing is sent.
TEST_F(UiPaintGl, HeldQuadsAreSentAgainOnlyWhereTheyChangedAndEveryFrameIsAFreshPaintersOne) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    const eng::Entity first = world.spawn(absolute(2, 2, 30, 12), BackgroundColor{{0.2f, 0.9f, 0.9f, 1.0f}},
                                          BoxShadow{{ShadowStyle{{0, 0, 0, 0.6f}, Val::px(1), Val::px(1), Zero, Val::px(2)}}},
                                          ZIndex{-3});
    const eng::Entity lead = world.spawn(
        absolute(40, 2, 40, 12),
        BackgroundGradient{{LinearGradient{1.2f, {ColorStop{{1, 0, 0, 1}}, ColorStop{{0, 0, 1, 1}}}}}}, ZIndex{-2});
    // More still boxes than a span sent joins over: the quads between the changes are held.
    for (int i = 0; i < 48; ++i)
        world.spawn(absolute(4.0f + float(i % 12) * 16.0f, 106.0f + float(i / 12) * 11.0f, 12.0f, 8.0f),
                    BackgroundColor{{0.9f, 0.8f, 0.1f, 1.0f}}, BorderRadius::all(Val::px(2)));
    const eng::Entity box = world.spawn(absolute(140, 10, 50, 30), BackgroundColor{{0.1f, 0.3f, 0.8f, 0.8f}});
    const eng::Entity label = world.spawn(absolute(10, 40, 120, 16), Text{"score 100"}, TextFont{.size = 13.0f});
    Node n = absolute(20, 70, 30, 30);
    n.border = UiRect::all(Val::px(2));
    const eng::Entity coin = spawn_coin(world, n, UiTransform{.rotation = 0.1f});
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    std::size_t full = 0;
    for (int frame = 0; frame < 12; ++frame) {
        world.get_mut<Node>(coin)->left = Val::px(20.0f + 9.0f * float(frame));
        world.get_mut<UiTransform>(coin)->rotation = 0.1f * float(frame);
        if (frame == 2 || frame == 5) world.get_mut<Text>(label)->text = "score " + std::to_string(100 + 25 * frame);
        if (frame == 4) world.get_mut<BackgroundColor>(box)->color = {0.8f, 0.2f, 0.1f, 0.9f};
        if (frame == 1 || frame == 3) world.get_mut<Node>(first)->display = frame == 1 ? Display::None : Display::Flex;
        if (frame == 8 || frame == 10) {
            std::vector<ColorStop>& stops = world.get_mut<BackgroundGradient>(lead)->gradients[0].stops;
            if (stops.size() == 2) stops.insert(stops.begin() + 1, ColorStop{{0, 1, 0, 1}});
            else stops.erase(stops.begin() + 1);
        }
        app.update();
        EXPECT_TRUE(draws_as_fresh(*painter, collect_shapes(world), atlas)) << "frame " << frame;
        if (frame == 0) full = painter->bytes_sent();
    }
    for (int frame = 0; frame < 4; ++frame) {
        app.update();
        EXPECT_TRUE(draws_as_fresh(*painter, collect_shapes(world), atlas)) << "still frame " << frame;
    }
    EXPECT_EQ(painter->bytes_sent(), 0u);
    EXPECT_EQ(painter->shapes_made(), 0u);
    // The coin alone moves on: its own quads go, not the rest.
    world.get_mut<Node>(coin)->left = Val::px(60);
    app.update();
    EXPECT_TRUE(draws_as_fresh(*painter, collect_shapes(world), atlas)) << "the coin moved alone";
    EXPECT_GT(painter->bytes_sent(), 0u);
    EXPECT_LT(painter->bytes_sent(), full / 2);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Nodes that first show in play (a card with a gradient and a border, a label, a bubble's long
// lines) take their memos from room the painter made as it was made: it asks for no memory as
// they come. The newcomers here are the same shapes under other nodes.
TEST_F(UiPaintGl, NodesThatFirstShowTakeTheRoomThePainterMadeUpFront) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    std::vector<eng::Entity> newcomers;
    for (int i = 0; i < 3; ++i) newcomers.push_back(world.spawn(eng::Name{"newcomer"}));
    const std::string line = "a bubble of words that runs on and on ";
    world.spawn(absolute(20, 40, 120, 50), BackgroundColor{{0.1f, 0.2f, 0.6f, 0.9f}}, BorderColor::all({1, 1, 1, 1}),
                BorderRadius::all(Val::px(6)),
                BackgroundGradient{{LinearGradient{0.0f, {ColorStop{{1, 0, 0, 1}, Val::percent(0), 0.5f},
                                                          ColorStop{{0, 0, 1, 1}, Val::percent(100), 0.5f}}}}});
    world.spawn(absolute(20, 100, 200, 20), Text{"+$250 for style"}, TextFont{.size = 14.0f});
    world.spawn(absolute(20, 130, 300, 100), Text{line + line + line}, TextFont{.size = 12.0f});
    app.update();
    const std::vector<UiShape> shapes = collect_shapes(world);
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    for (int i = 0; i < 4; ++i) painter->draw(shapes, atlas, {w, h}, true);
    std::vector<UiShape> arrived = shapes;
    std::vector<eng::Entity> seen;
    for (UiShape& s : arrived) {
        if (std::ranges::find(seen, s.entity) == seen.end()) seen.push_back(s.entity);
        const std::size_t k = std::size_t(std::ranges::find(seen, s.entity) - seen.begin());
        ASSERT_LT(k, newcomers.size());
        s.entity = newcomers[k];
    }
    const std::uint64_t before = test::heap_allocations();
    painter->draw(arrived, atlas, {w, h}, true);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(painter->shapes_made(), arrived.size());
}

// A crowd's bubbles come as new nodes frame after frame, far more of them than the painter made
// lists for up front. Once those are taken, a newcomer takes the list of the node that has rested
// longest, with its memos and their room: it asks for no memory, and draws as a fresh painter does.
TEST_F(UiPaintGl, NewcomersPastTheListsMadeUpFrontTakeTheListsOfNodesLongGone) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    constexpr std::size_t kBubbles = 24, kFrames = 30, kCounted = 15;  // 720 newcomers in all
    std::vector<eng::Entity> bubbles;
    for (std::size_t i = 0; i < kBubbles; ++i)
        bubbles.push_back(spawn_coin(world, absolute(float(7 * i % 170), float(5 * i % 130), 30, 18), UiTransform{}));
    std::vector<eng::Entity> newcomers;
    for (std::size_t i = 0; i < kBubbles * kFrames; ++i) newcomers.push_back(world.spawn(eng::Name{"newcomer"}));
    app.update();
    const std::vector<UiShape> shapes = collect_shapes(world);
    // The shapes as a frame's newcomers: the k-th bubble's shapes as the k-th of its batch.
    const auto batch = [&](std::size_t frame) {
        std::vector<UiShape> out = shapes;
        for (UiShape& s : out) {
            const std::size_t k = std::size_t(std::ranges::find(bubbles, s.entity) - bubbles.begin());
            if (k < kBubbles) s.entity = newcomers[frame * kBubbles + k];
        }
        return out;
    };
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    // The highest index first, so that the painter's table by index has grown before the count.
    painter->draw(batch(kFrames - 1), atlas, {w, h}, true);
    std::uint64_t asked = 0;
    for (std::size_t f = 0; f + 2 < kFrames; ++f) {
        const std::vector<UiShape> arrived = batch(f);
        const std::uint64_t before = test::heap_allocations();
        painter->draw(arrived, atlas, {w, h}, true);
        if (f >= kCounted) asked += test::heap_allocations() - before;
    }
    EXPECT_EQ(asked, 0u);
    // Newcomers again, drawn with the lists and memos of others.
    EXPECT_TRUE(draws_as_fresh(*painter, batch(kFrames - 2), atlas));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A long text that is gone for good leaves its memos, with their room, to the nodes that come
// next. A label that grows past its memo's room takes that room, and so does a newcomer past the
// spare lists, whose list of a resting node has memos too small for it: each draws its own quads
// alone, and nothing shows where the gone text stood.
TEST_F(UiPaintGl, RoomLeftByAGoneTextDrawsNoneOfItsQuadsForWhoeverTakesIt) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    // More nodes than the painter made memos and lists for up front, as a game's HUD and pages
    // take in play: what a gone node leaves is then the only room spare.
    for (int i = 0; i < 1200; ++i) world.spawn(absolute(196, 146, 2, 2), BackgroundColor{{0.5f, 0.5f, 0.5f, 1.0f}});
    std::string page;
    while (page.size() < 320) page += "The fair stands on the green by the water, with a wheel. ";
    const eng::Entity gone = world.spawn(absolute(4, 4, 192, 60), Text{page}, TextFont{.size = 7.0f}, TextShadow{},
                                         BackgroundColor{{0.1f, 0.2f, 0.6f, 1.0f}});
    const eng::Entity label = world.spawn(absolute(4, 80, 192, 30), Text{"ab"}, TextFont{.size = 9.0f});
    const eng::Entity resting = world.spawn(absolute(150, 130, 40, 12), Text{"cd"}, TextFont{.size = 9.0f});
    Node hidden = absolute(180, 146, 2, 2);
    hidden.display = Display::None;
    const eng::Entity box = world.spawn(hidden, BackgroundColor{{0.5f, 0.5f, 0.5f, 1.0f}});
    hidden = absolute(4, 112, 180, 30);
    hidden.display = Display::None;
    const std::string line = "SHOW ME the way to the wheel, twice a day";
    const eng::Entity newcomer = world.spawn(hidden, Text{line}, TextFont{.size = 9.0f});
    const auto show = [&](eng::Entity e, bool on) { world.get_mut<Node>(e)->display = on ? Display::Flex : Display::None; };
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    const auto draws = [&](int n) {
        app.update();
        const std::vector<UiShape> shapes = collect_shapes(world);
        for (int i = 0; i < n; ++i) painter->draw(shapes, atlas, {w, h}, true);
    };
    draws(2);
    // Past the sweep that lets go of the gone text's room; the painter's sums are as with draws.
    show(gone, false);
    painter->set_draws(false);
    draws(700);
    painter->set_draws(true);
    // A box comes, into the gone text's list; the other label rests.
    show(box, true);
    show(resting, false);
    draws(3);
    world.get_mut<Text>(label)->text = line;
    show(newcomer, true);
    app.update();
    const std::vector<UiShape> shapes = collect_shapes(world);
    glClear(GL_COLOR_BUFFER_BIT);
    painter->draw(shapes, atlas, {w, h}, true);
    const std::size_t quads = painter->quads();
    const std::vector<unsigned char> picture = pixels();
    int lit = 0;  // in the rows of the gone text and its shadow, from the top
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = &picture[(std::size_t(h - 1 - y) * w + std::size_t(x)) * 4];
            lit += px[0] != 0 || px[1] != 0 || px[2] != 0;
        }
    EXPECT_EQ(lit, 0) << "pixels lit where the gone text stood";
    auto fresh = UiPainter::create();
    fresh->draw(shapes, atlas, {w, h}, true);
    EXPECT_EQ(quads, fresh->quads());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Labels that first show after the HUD's own (a run of earnings, a list of tasks) draw their
// glyphs from text entries the painter made as it was made, more than the HUD takes: it asks
// for no memory as they come, and draws them as a painter that never drew before.
TEST_F(UiPaintGl, LabelsThatFirstShowTakeTextEntriesThePainterMadeUpFront) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    std::vector<eng::Entity> newcomers;
    for (int i = 0; i < 20; ++i) newcomers.push_back(world.spawn(eng::Name{"newcomer"}));
    std::vector<eng::Entity> hud;
    for (int i = 0; i < 8; ++i)
        hud.push_back(world.spawn(absolute(4, 4 + 14.0f * float(i), 110, 14), Text{"+$0123456789 for style"},
                                  TextFont{.size = 11.0f}));
    for (int i = 0; i < 20; ++i)
        world.spawn(absolute(120, 4 + 11.0f * float(i), 130, 11), Text{"+$" + std::to_string(25 * i + 5) + " for style"},
                    TextFont{.size = 11.0f}, TextColor{{1.0f, 0.9f, 0.3f, 1.0f}});
    app.update();
    const std::vector<UiShape> shapes = collect_shapes(world);
    std::vector<UiShape> hud_shapes, arrived;
    std::vector<eng::Entity> seen;
    for (UiShape s : shapes) {
        if (std::ranges::find(hud, s.entity) != hud.end()) {
            hud_shapes.push_back(s);
        } else {
            if (std::ranges::find(seen, s.entity) == seen.end()) seen.push_back(s.entity);
            const std::size_t k = std::size_t(std::ranges::find(seen, s.entity) - seen.begin());
            ASSERT_LT(k, newcomers.size());
            s.entity = newcomers[k];
        }
        arrived.push_back(s);
    }
    ASSERT_EQ(seen.size(), newcomers.size());
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    for (int i = 0; i < 4; ++i) painter->draw(hud_shapes, atlas, {w, h}, true);
    const std::uint64_t before = test::heap_allocations();
    painter->draw(arrived, atlas, {w, h}, true);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(painter->shapes_made(), newcomers.size());
    EXPECT_TRUE(draws_as_fresh(*painter, arrived, atlas));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The notice log: its string was given room for six long lines when it was made, and the lines
// come one by one in play. Laying them out, listing their shapes and drawing them take no memory,
// and the picture is a fresh painter's.
TEST_F(UiPaintGl, ATextGivenRoomGrowsLineByLineIntoItAndIsDrawnWithoutHeapAllocations) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    const eng::Entity log = world.spawn(absolute(4, 4, 190, 140), Text{text_room(600)}, TextFont{.size = 6.0f});
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i)
        lines.push_back("Notice " + std::to_string(i) + ": the truck is yours now, probably. Mind the fountain " +
                        std::string(std::size_t(10 + 4 * i), 'x'));
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    (void)layout_text(*world.resource<UiFonts>()->default_font, all, {});  // the font learns the letters
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    // The game's first notices, before play settles.
    for (const char* first : {"Welcome.", "Welcome!", "Welcome."}) {
        world.get_mut<Text>(log)->text.assign(first);
        app.update();
        painter->draw(collect_shapes(world), atlas, {w, h}, true);
    }
    std::vector<std::string> shown{"Welcome."};
    for (const std::string& l : lines) shown.push_back(shown.back() + "\n" + l);
    std::uint64_t asked = 0;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        world.get_mut<Text>(log)->text.assign(shown[i]);  // into its room, as the log writes it
        const std::uint64_t before = test::heap_allocations();
        app.update();
        painter->draw(collect_shapes(world), atlas, {w, h}, true);
        asked += test::heap_allocations() - before;
    }
    EXPECT_GT(shown.back().size(), 400u);
    EXPECT_EQ(asked, 0u);
    const std::vector<UiShape> shapes = collect_shapes(world);
    std::size_t glyphs = 0;
    for (const UiShape& s : shapes)
        if (s.kind == UiShape::Kind::Text && s.text) glyphs = std::max(glyphs, s.text->glyphs.size());
    EXPECT_GT(glyphs, 300u);
    EXPECT_TRUE(draws_as_fresh(*painter, shapes, atlas));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A software GL holds a couple of MiB for each program, and a session meets ever other mixes of
// modes: a mix not drawn for a while lets go of its program, and one made again draws the same.
TEST_F(UiPaintGl, AMixOfModesNotDrawnForAWhileLetsGoOfItsProgramAndComesBackTheSame) {
    test::HeadlessApp app;
    add_ui(app);
    eng::World& world = app.world();
    const eng::Entity plain = world.spawn(absolute(10, 10, 60, 40), BackgroundColor{{1, 0, 0, 1}});
    Node bordered = absolute(100, 10, 60, 40);
    bordered.border = UiRect::all(Val::px(4));
    bordered.display = Display::None;
    const eng::Entity framed = world.spawn(bordered, BackgroundColor{{0, 0, 1, 1}}, BorderColor::all({0, 1, 0, 1}));
    GlyphAtlas atlas;
    auto painter = UiPainter::create();
    ASSERT_TRUE(painter);
    const auto frame = [&] {
        app.update();
        glClear(GL_COLOR_BUFFER_BIT);
        painter->draw(collect_shapes(world), atlas, {w, h}, true);
    };
    frame();
    const glm::ivec4 red = at(30, 20);
    EXPECT_EQ(red, glm::ivec4(255, 0, 0, 255));
    const std::size_t held = painter->programs_held();
    EXPECT_GE(held, 2u) << "the plain box's own program beside the one for every mode";

    // The bordered panel alone, for longer than a program rests.
    world.get_mut<Node>(framed)->display = Display::Flex;
    world.get_mut<Node>(plain)->display = Display::None;
    frame();
    EXPECT_EQ(painter->programs_held(), held + 1) << "both mixes drawn of late";
    app.update();
    const std::vector<UiShape> shapes = collect_shapes(world);
    for (int i = 0; i < 2000; ++i) painter->draw(shapes, atlas, {w, h}, true);
    EXPECT_EQ(painter->programs_held(), held) << "the plain box's program is let go, the bordered one kept";
    EXPECT_EQ(at(110, 30), glm::ivec4(0, 0, 255, 255));

    world.get_mut<Node>(plain)->display = Display::Flex;
    frame();
    EXPECT_EQ(at(30, 20), red) << "made again, it draws as before";
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A node that only moved keeps its shapes' records and makes its quads again where it stands; one
// that moved and changed its look as well is made whole again. Either way the frame is the one a
// painter that never drew before gives, pixel for pixel.
TEST_F(UiPaintGl, AMovedNodeDrawsAsAFreshPainterDrawsItWhateverElseChangedWithIt) {
    using Step = std::function<void(eng::World&, eng::Entity)>;
    const auto move = [](eng::World& w, eng::Entity e) {
        w.get_mut<Node>(e)->left = Val::px(w.get<Node>(e)->left.value + 7.0f);
        w.get_mut<Node>(e)->top = Val::px(w.get<Node>(e)->top.value - 3.0f);
    };
    const std::vector<std::pair<std::string, Step>> cases = {
        {"moved", move},
        {"moved and turned",
         [&](eng::World& w, eng::Entity e) {
             move(w, e);
             w.get_mut<UiTransform>(e)->rotation = 0.35f;
         }},
        {"moved and recoloured",
         [&](eng::World& w, eng::Entity e) {
             move(w, e);
             w.get_mut<BackgroundColor>(e)->color = {0.9f, 0.3f, 0.1f, 0.8f};
             w.get_mut<TextColor>(e)->color = {0.2f, 1.0f, 0.4f, 0.5f};
         }},
        {"moved with a new border",
         [&](eng::World& w, eng::Entity e) {
             move(w, e);
             *w.get_mut<BorderColor>(e) = BorderColor::all({0.0f, 1.0f, 1.0f, 1.0f});
         }},
        {"moved with new gradient stops",
         [&](eng::World& w, eng::Entity e) {
             move(w, e);
             w.get_mut<BackgroundGradient>(e)->gradients[0].stops[1].color = {0.0f, 1.0f, 0.0f, 0.7f};
         }},
        {"moved and resized",
         [&](eng::World& w, eng::Entity e) {
             move(w, e);
             w.get_mut<Node>(e)->width = Val::px(70);
         }},
        {"moved half off the target", [](eng::World& w, eng::Entity e) { w.get_mut<Node>(e)->left = Val::px(170); }},
    };
    for (const auto& [name, step] : cases) {
        test::HeadlessApp app;
        add_ui(app);
        eng::World& world = app.world();
        Node n = absolute(40, 50, 56, 36);
        n.border = UiRect::all(Val::px(2));
        const eng::Entity coin = spawn_coin(world, n, UiTransform{.scale = glm::vec2(1.1f), .rotation = 0.2f});
        GlyphAtlas atlas;
        auto painter = UiPainter::create();
        ASSERT_TRUE(painter);
        for (int frame = 0; frame < 3; ++frame) {
            if (frame == 2) step(world, coin);
            app.update();
            EXPECT_TRUE(draws_as_fresh(*painter, collect_shapes(world), atlas)) << name << ", frame " << frame;
        }
        EXPECT_EQ(painter->shapes_made(), 4u) << name << ": the shadow, the box, the text's shadow and the text";
    }
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A quad that holds no pixel centre draws nothing (a coin waiting at a thousandth of its size,
// turned): it is left out, and the frame is the one without it. One over a centre is drawn, however
// small, and a coin that grows from nothing draws as a fresh painter draws it, frame by frame.
TEST_F(UiPaintGl, AQuadThatHoldsNoPixelCentreIsLeftOutAndTheFrameIsTheOneWithoutIt) {
    struct Case {
        const char* name;
        float at, scale;  // its left inset; its top is 10 px lower
        bool drawn;
    };
    const Case cases[] = {
        {"a thousandth, turned", 40.0f, 0.001f, false},
        {"a hundredth, between the centres", 40.0f, 0.01f, false},
        {"a hundredth, over a centre", 40.5f, 0.01f, true},
        {"a tenth", 40.0f, 0.1f, true},
    };
    for (const Case& c : cases) {
        test::HeadlessApp app;
        add_ui(app);
        eng::World& world = app.world();
        world.spawn(absolute(10, 10, 120, 90), BackgroundColor{{0.1f, 0.2f, 0.6f, 0.9f}},
                    BorderRadius::all(Val::px(6)));
        Node n = absolute(c.at, c.at + 10.0f, 56, 36);
        n.border = UiRect::all(Val::px(2));
        const eng::Entity coin =
            spawn_coin(world, n, UiTransform{.scale = glm::vec2(c.scale), .rotation = c.scale < 0.005f ? 0.3f : 0.0f});
        GlyphAtlas atlas;
        auto painter = UiPainter::create();
        ASSERT_TRUE(painter);
        app.update();
        EXPECT_TRUE(draws_as_fresh(*painter, collect_shapes(world), atlas)) << c.name;
        const std::vector<unsigned char> with = pixels();
        const std::size_t quads = painter->quads();
        world.get_mut<Node>(coin)->display = Display::None;
        app.update();
        glClear(GL_COLOR_BUFFER_BIT);
        painter->draw(collect_shapes(world), atlas, {w, h}, true);
        EXPECT_EQ(with == pixels(), !c.drawn) << c.name;
        EXPECT_EQ(quads > painter->quads(), c.drawn) << c.name;
        // Shown again, it grows to its whole size while the panel stays as it was.
        world.get_mut<Node>(coin)->display = Display::Flex;
        for (const float scale : {c.scale, 0.05f, 0.4f, 1.0f}) {
            world.get_mut<UiTransform>(coin)->scale = glm::vec2(scale);
            app.update();
            EXPECT_TRUE(draws_as_fresh(*painter, collect_shapes(world), atlas)) << c.name << ", grown to " << scale;
        }
    }
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
