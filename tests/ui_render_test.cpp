// The UI in the app: laid out on the window, drawn over its camera, buttons
// hovered by the cursor. Needs a display (Xvfb in CI).
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "support/gl.h"

#include <gtest/gtest.h>

using namespace eng::ui;

namespace {

// The window's picture, asked for once the first frames have settled.
std::optional<eng::ScreenshotCaptured> capture_window(eng::App& app) { return test::capture_window(app, 2, 10); }

glm::ivec3 rgb(const eng::Screenshot& shot, int x, int y) {
    const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
    return glm::ivec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]);
}

// The UI on a window of `size` over a camera that clears it black.
void open_ui_window(eng::App& app, glm::uvec2 size) {
    eng::Window win;
    win.resolution = size;
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    UiRenderPlugin{});
    eng::Camera cam;
    cam.clear_color.kind = eng::ClearKind::Custom;
    cam.clear_color.color = glm::vec4(0, 0, 0, 1);
    app.world().spawn(cam, eng::Transform{});
}

}  // namespace

TEST(UiRenderGl, PanelsTextImagesAndButtonsOnTheWindow) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    open_ui_window(app, {160, 120});
    eng::World& w = app.world();

    eng::Handle<eng::Image> red =
        w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::filled(2, 2, glm::u8vec4(255, 0, 0, 255)));
    Node screen;
    screen.width = Val::percent(100);
    screen.height = Val::percent(100);
    screen.padding = UiRect::all(Val::px(10));
    screen.column_gap = Val::px(10);
    const eng::Entity root = w.spawn(screen, BackgroundColor{{0, 0, 1, 1}});
    Node picture;
    picture.width = Val::px(40);
    picture.height = Val::px(40);
    w.spawn(picture, ImageNode{.image = red.id()}, eng::ChildOf{root});
    Node button;
    button.width = Val::px(60);
    button.height = Val::px(40);
    button.border = UiRect::all(Val::px(2));
    const eng::Entity b = w.spawn(button, Button{}, Interaction::None, BackgroundColor{{0, 1, 0, 1}},
                                  BorderColor::all({1, 1, 1, 1}), BorderRadius::all(Val::px(6)), eng::ChildOf{root});
    w.spawn(Node{}, Text{"OK"}, TextColor{{0, 0, 0, 1}}, eng::ChildOf{b});

    const std::optional<eng::ScreenshotCaptured> got = capture_window(app);
    ASSERT_TRUE(got);
    const eng::Screenshot& shot = got->shot;
    ASSERT_EQ(shot.width, 160u);
    EXPECT_EQ(w.resource<UiTarget>()->size, glm::vec2(160, 120));
    auto px = [&](int x, int y) { return rgb(shot, x, y); };
    EXPECT_EQ(px(5, 100), glm::ivec3(0, 0, 255));   // the screen's background
    EXPECT_EQ(px(30, 30), glm::ivec3(255, 0, 0));   // the picture
    EXPECT_EQ(px(60, 10), glm::ivec3(0, 0, 255));   // the button's rounded corner lets the screen through
    EXPECT_EQ(px(90, 11), glm::ivec3(255, 255, 255));  // its border
    EXPECT_EQ(px(110, 40), glm::ivec3(0, 255, 0));  // its fill
    int dark = 0;  // the label
    for (int y = 12; y < 30; ++y)
        for (int x = 62; x < 90; ++x) dark += px(x, y).g < 100;
    EXPECT_GT(dark, 10);

    // The cursor over the button (logical pixels) hovers it.
    w.resource_mut<eng::CursorPosition>()->position = glm::vec2(100, 30);
    app.update();
    EXPECT_EQ(*w.get<Interaction>(b), Interaction::Hovered);
    w.resource_mut<eng::CursorPosition>()->position = std::nullopt;
    app.update();
    EXPECT_EQ(*w.get<Interaction>(b), Interaction::None);
}

// Glass-like panels: a material samples the offscreen world image behind it.
TEST(UiRenderGl, MaterialsSampleTheWorldImageBehindThem) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::Window win;
    win.resolution = {64, 64};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    UiRenderPlugin{});
    eng::World& w = app.world();
    eng::Handle<eng::Image> scene = w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(64, 64));
    eng::Camera world_cam;
    world_cam.order = -1;
    world_cam.target = eng::RenderTarget::to_image(scene.id());
    world_cam.clear_color.kind = eng::ClearKind::Custom;
    world_cam.clear_color.color = glm::vec4(1, 0, 0, 1);
    w.spawn(world_cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{});
    eng::Camera ui_cam;
    ui_cam.order = 1;
    ui_cam.clear_color.kind = eng::ClearKind::Custom;
    ui_cam.clear_color.color = glm::vec4(0, 0, 0, 1);
    w.spawn(ui_cam, UiCamera{}, eng::Transform{});

    auto glass = std::make_shared<UiMaterial>(UiMaterial{
        "glass", "vec4 ui_material(UiMaterialInput m) { return texture(u_texture0, m.screen / m.viewport.zw) * u_params[0]; }",
        {glm::vec4(0.5f, 1, 1, 1)}, {scene.id(), 0, 0, 0}});
    Node panel;
    panel.width = Val::px(32);
    panel.height = Val::px(32);
    w.spawn(panel, MaterialNode{glass});

    const std::optional<eng::ScreenshotCaptured> got = capture_window(app);
    ASSERT_TRUE(got);
    const eng::Screenshot& shot = got->shot;
    auto px = [&](int x, int y) { return rgb(shot, x, y); };
    // Half of the world's red, in linear light, written to the window as sRGB.
    const glm::ivec3 inside = px(16, 16);
    EXPECT_NEAR(inside.r, 188, 3);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(px(48, 48), glm::ivec3(0, 0, 0));  // the UI camera's own clear colour
}

// Pictures draw in runs of their own, each with a program for pictures alone: one over a box
// that lies over the same picture still lands on top, and each keeps its place in the stack.
TEST(UiRenderGl, APictureOverABoxOverTheSamePictureStaysOnTop) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    open_ui_window(app, {64, 64});
    eng::World& w = app.world();
    eng::Handle<eng::Image> red =
        w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::filled(2, 2, glm::u8vec4(255, 0, 0, 255)));

    Node full;
    full.width = Val::percent(100);
    full.height = Val::percent(100);
    const eng::Entity back = w.spawn(full, ImageNode{.image = red.id()});
    Node box;
    box.width = Val::px(40);
    box.height = Val::px(40);
    box.left = Val::px(12);
    box.top = Val::px(12);
    box.position_type = PositionType::Absolute;
    const eng::Entity middle = w.spawn(box, BackgroundColor{{0, 1, 0, 1}},
                                      BoxShadow{{ShadowStyle{.blur_radius = Val::px(2)}}}, eng::ChildOf{back});
    Node spot;
    spot.width = Val::px(16);
    spot.height = Val::px(16);
    spot.left = Val::px(12);
    spot.top = Val::px(12);
    spot.position_type = PositionType::Absolute;
    w.spawn(spot, ImageNode{.image = red.id()}, eng::ChildOf{middle});
    w.spawn(Node{}, Text{"M"}, TextColor{{1, 1, 1, 1}}, eng::ChildOf{middle});

    const std::optional<eng::ScreenshotCaptured> got = capture_window(app);
    ASSERT_TRUE(got);
    auto px = [&](int x, int y) { return rgb(got->shot, x, y); };
    EXPECT_EQ(px(4, 4), glm::ivec3(255, 0, 0));    // the picture at the back
    EXPECT_EQ(px(46, 46), glm::ivec3(0, 255, 0));  // the box over it
    EXPECT_EQ(px(32, 32), glm::ivec3(255, 0, 0));  // the same picture over the box
    int light = 0;  // the label over the box
    for (int y = 12; y < 28; ++y)
        for (int x = 12; x < 24; ++x) light += px(x, y).r > 200 && px(x, y).g > 200;
    EXPECT_GT(light, 3);
}
