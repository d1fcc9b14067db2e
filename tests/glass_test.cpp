#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "glass/glass.h"
#include "support/app.h"
#include "support/gl.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;

const eng::Image* scene_image(eng::World& w) { return w.resource<eng::Assets<eng::Image>>()->get(glass::kSceneImage); }

eng::Entity named(eng::World& w, const char* name) { return eng::find_by_name(w, name).value_or(eng::null_entity); }

}  // namespace

TEST(Glass, TheWorldIsDrawnIntoASceneImageThatFollowsTheWindow) {
    eng::App app;
    app.add_plugins(glass::GlassPlugin{});
    eng::World& w = app.world();
    eng::Window win;
    win.physical_size = {1600, 900};
    const eng::Entity window = w.spawn(win, eng::PrimaryWindow{});
    const eng::Entity game_camera = w.spawn(eng::Camera{}, eng::Camera3d{});
    app.update();

    ASSERT_TRUE(scene_image(w));
    EXPECT_EQ(scene_image(w)->width, 1600u);
    EXPECT_TRUE(scene_image(w)->render_target);
    EXPECT_EQ(w.get<eng::Camera>(game_camera)->target, eng::RenderTarget::to_image(glass::kSceneImage));
    EXPECT_EQ(w.get<eng::Camera>(game_camera)->order, -1);
    const eng::Entity ui_camera = named(w, "UiCamera");
    ASSERT_FALSE(ui_camera.is_null());
    EXPECT_EQ(w.get<eng::Camera>(ui_camera)->order, 1);
    EXPECT_EQ(w.get<eng::Camera>(ui_camera)->target, eng::RenderTarget::window());
    const eng::Entity world_node = named(w, "World");
    ASSERT_FALSE(world_node.is_null());
    EXPECT_EQ(w.get<ui::GlobalZIndex>(world_node)->value, -1000);
    EXPECT_EQ(w.get<ui::ImageNode>(world_node)->image, glass::kSceneImage);
    EXPECT_EQ(w.resource<eng::Assets<eng::Shader>>()->get(glass::kGlassShader)->path, "quillmoor/glass.glsl");

    w.get_mut<eng::Window>(window)->physical_size = {1280, 720};
    w.get_mut<eng::Camera>(game_camera)->target = eng::RenderTarget::window();
    app.update();
    EXPECT_EQ(scene_image(w)->width, 1280u);
    EXPECT_EQ(scene_image(w)->height, 720u);
    EXPECT_EQ(w.get<eng::Camera>(game_camera)->target, eng::RenderTarget::to_image(glass::kSceneImage));
    EXPECT_EQ(w.get<eng::Camera>(ui_camera)->target, eng::RenderTarget::window());

    w.get_mut<eng::Window>(window)->physical_size = {0, 0};  // minimised: the image stays
    app.update();
    EXPECT_EQ(scene_image(w)->width, 1280u);
    w.get_mut<eng::Window>(window)->physical_size = {1600, 900};
    app.update();
    EXPECT_EQ(scene_image(w)->width, 1600u);
    EXPECT_EQ(scene_image(w)->height, 900u);
}

TEST(Glass, WithoutAWindowTheSceneImageIsFullHd) {
    eng::App app;
    app.add_plugins(glass::GlassPlugin{});
    app.update();
    ASSERT_TRUE(scene_image(app.world()));
    EXPECT_EQ(scene_image(app.world())->width, 1600u);
    EXPECT_EQ(scene_image(app.world())->height, 900u);
}

namespace {

// A 96 x 96 window showing a white world, with a 64 x 64 glass panel of style 0
// at (16, 16); `quads` are painted over the world.
eng::Screenshot glass_shot(std::vector<eng::ScreenQuad> quads) {
    const ::testing::AssertionResult gl = test::has_gl();
    EXPECT_TRUE(gl);
    if (!gl) return {};
    test::HeadlessApp app;
    eng::Window win;
    win.resolution = {96, 96};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    ui::UiRenderPlugin{}, glass::GlassPlugin{});
    eng::World& w = app.world();
    eng::Camera cam;
    cam.clear_color.kind = eng::ClearKind::Custom;
    cam.clear_color.color = glm::vec4(1, 1, 1, 1);
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{},
            eng::CameraQuads{std::move(quads)});

    ui::Node panel;
    panel.position_type = ui::PositionType::Absolute;
    panel.left = ui::Val::px(16);
    panel.top = ui::Val::px(16);
    panel.width = ui::Val::px(64);
    panel.height = ui::Val::px(64);
    std::apply([&](auto&&... c) { w.spawn(std::move(c)...); }, ui_kit::glass_panel(panel, 20.0f, 0));

    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 5, 14);
    EXPECT_TRUE(got);
    if (!got) return {};
    EXPECT_EQ(scene_image(w)->width, 96u);
    return got->shot;
}

glm::vec3 glass_pixel(const eng::Screenshot& shot, int x, int y) {
    const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
    return glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f;
}

float luminance(const eng::Screenshot& shot, int x, int y) {
    const glm::vec3 c = glass_pixel(shot, x, y);
    return 0.2126f * eng::srgb_to_linear(c.r) + 0.7152f * eng::srgb_to_linear(c.g) + 0.0722f * eng::srgb_to_linear(c.b);
}

}  // namespace

// Over a white world the world shows around the panel, the panel is no brighter
// than its cap allows (plus sheen, grain and glint) and its rounded corners let
// the world through.
TEST(GlassGl, APanelOverWhiteStaysBelowItsCap) {
    const eng::Screenshot shot = glass_shot({});
    ASSERT_EQ(shot.width, 96u);
    auto luminance = [&](int x, int y) { return ::luminance(shot, x, y); };
    auto px = [&](int x, int y) { return glass_pixel(shot, x, y); };
    EXPECT_GT(luminance(4, 90), 0.98f);   // the World node shows the white scene
    EXPECT_GT(luminance(17, 17), 0.5f);   // outside the rounded corner, only the drop shadow's dimming
    float brightest = 0.0f;
    for (int y = 40; y < 76; ++y)
        for (int x = 24; x < 72; ++x) brightest = std::max(brightest, luminance(x, y));
    // Cap 0.24, with sheen below the middle under 0.02, grain 0.018 and glint 0.035.
    EXPECT_LT(brightest, 0.24f + 0.02f + 0.018f + 0.035f + 0.01f);
    EXPECT_GT(luminance(48, 56), 0.1f);
    const glm::vec3 centre = px(48, 56);
    EXPECT_GT(centre.b, centre.r);  // the style's blue tint
}

// A world dark above y = 48 and white below: the glass shows each half where it
// lies on screen, blurred across the seam.
TEST(GlassGl, TheGlassShowsTheWorldRightWayUpAndBlurred) {
    eng::ScreenQuad dark;
    dark.min = {0.0f, 0.0f};
    dark.max = {96.0f, 48.0f};
    dark.color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const eng::Screenshot shot = glass_shot({dark});
    ASSERT_EQ(shot.width, 96u);
    EXPECT_LT(luminance(shot, 4, 4), 0.02f);
    EXPECT_GT(luminance(shot, 4, 90), 0.98f);
    const float above = luminance(shot, 48, 26), seam = luminance(shot, 48, 48), below = luminance(shot, 48, 70);
    EXPECT_GT(below, above + 0.05f);
    EXPECT_GT(seam, above + 0.02f);
    EXPECT_LT(seam, below - 0.02f);
}
