// The window, input and render plugins in an app.
#include "engine/input.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/render/kept_list.h"
#include "engine/window.h"
#include "support/gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <tuple>

namespace {

struct Seen {
    std::vector<std::tuple<bool, bool, bool>> frames;  // pressed, just pressed, just released
};

void press_on_first_frame(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Local<int> frame) {
    if ((*frame)++ == 0) keys->press(eng::KeyCode::Space);
}
void watch_space(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::ResMut<Seen> seen) {
    seen->frames.emplace_back(keys->pressed(eng::KeyCode::Space), keys->just_pressed(eng::KeyCode::Space),
                              keys->just_released(eng::KeyCode::Space));
}

TEST(InputApp, WrittenPressesAreJustPressedForOneFrame) {
    eng::App app;
    app.add_plugins(eng::InputPlugin{});
    app.init_resource<Seen>();
    app.add_systems(eng::Update, eng::systems<press_on_first_frame, watch_space>());
    for (int i = 0; i < 3; ++i) app.update();
    const auto& f = app.world().resource<Seen>()->frames;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::make_tuple(true, true, false));
    EXPECT_EQ(f[1], std::make_tuple(true, false, false)) << "the edge is cleared when the next frame's input runs";
    EXPECT_EQ(f[2], std::make_tuple(true, false, false)) << "held until released";
}

TEST(InputApp, GamepadsAreEntitiesWhileConnected) {
    eng::App app;
    app.add_plugins(eng::InputPlugin{});
    app.insert_resource(eng::PlatformInput{});
    auto feed = [&](std::vector<eng::InputEvent> ev) {
        app.world().resource_mut<eng::PlatformInput>()->events = std::move(ev);
        app.update();
    };
    auto pads = [&] {
        std::vector<eng::Gamepad> out;
        auto q = app.world().query<const eng::Gamepad&>();
        q.each([&](const eng::Gamepad& g) { out.push_back(g); });
        return out;
    };
    feed({eng::input_event::PadConnected{3, "pad"},
          eng::input_event::PadButton{3, eng::GamepadButton::Start, eng::ButtonState::Pressed}});
    ASSERT_EQ(pads().size(), 1u);
    EXPECT_TRUE(pads()[0].just_pressed(eng::GamepadButton::Start));
    feed({eng::input_event::PadAxis{3, eng::GamepadAxis::RightStickX, -0.5f}});
    ASSERT_EQ(pads().size(), 1u);
    EXPECT_FALSE(pads()[0].just_pressed(eng::GamepadButton::Start));
    EXPECT_TRUE(pads()[0].pressed(eng::GamepadButton::Start));
    EXPECT_FLOAT_EQ(pads()[0].right_stick().x, -0.5f);
    feed({eng::input_event::PadDisconnected{3}});
    EXPECT_TRUE(pads().empty());
}

TEST(InputApp, InjectedKeysArriveOnceAsTheNextFramesOwn) {
    eng::App app;
    // No window opens: the pump still hands injected events on.
    app.add_plugins(eng::WindowPlugin{std::nullopt, eng::ExitCondition::DontExit}, eng::InputPlugin{});
    app.init_resource<Seen>();
    app.add_systems(eng::Update, eng::systems<watch_space>());
    const auto inject = [&](eng::ButtonState s) {
        eng::KeyboardInput k;
        k.key_code = eng::KeyCode::Space;
        k.state = s;
        app.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{k});
    };
    inject(eng::ButtonState::Pressed);
    app.update();
    app.update();
    inject(eng::ButtonState::Released);
    app.update();
    const auto& f = app.world().resource<Seen>()->frames;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], std::make_tuple(true, true, false));
    EXPECT_EQ(f[1], std::make_tuple(true, false, false)) << "handed on once, not every frame";
    EXPECT_EQ(f[2], std::make_tuple(false, false, true));
    EXPECT_TRUE(app.world().resource<eng::PlatformInput>()->injected.empty());
}

TEST(WindowApp, NoDisplayEndsTheAppWithAClearMessage) {
    // Only meaningful where this process has not brought the video system up already.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    eng::LogCapture cap;
    eng::App app;
    app.add_plugins(eng::WindowPlugin{});
    app.update();
    unsetenv("SDL_VIDEODRIVER");
    if (!app.world().resource<eng::NativeWindows>()->windows.empty()) GTEST_SKIP() << "video was already up";
    ASSERT_TRUE(app.exit_requested());
    EXPECT_FALSE(app.exit_requested()->is_success());
    EXPECT_TRUE(cap.contains(eng::LogLevel::Error, "cannot open a window"));
}

TEST(RenderApp, HeadlessAppsKeepTheirAssetsWithoutAWindow) {
    eng::App app;
    app.add_plugins(eng::TransformPlugin{}, eng::RenderPlugin{});
    eng::World& w = app.world();
    eng::Handle<eng::Mesh> kept = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(1)));
    w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::plane({1, 1}));  // no handle kept
    w.spawn(eng::Mesh3d{kept}, eng::Transform{});
    for (int i = 0; i < 3; ++i) app.update();
    EXPECT_EQ(w.resource<eng::Assets<eng::Mesh>>()->len(), 1u) << "unheld assets go, held ones stay";
    EXPECT_EQ(eng::app_renderer(w), nullptr);
    EXPECT_FALSE(app.exit_requested());
}

constexpr std::uint32_t kSize = 96;
constexpr eng::AssetId kTintShader = 77;

// An extension that paints the surface with a colour from its uniform block.
struct Tint {
    glm::vec4 color{0};
    static eng::AssetId vertex_shader() { return 0; }
    static eng::AssetId fragment_shader() { return kTintShader; }
    void write_uniforms(eng::Std140Writer& w) const { w.vec4(color); }
};

TEST(RenderAppGl, DrawsTheSceneOfItsComponentsIntoAnImageAndCapturesIt) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::Window win;
    win.title = "render test";
    win.resolution = {64, 64};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    eng::MaterialPlugin<eng::ExtendedMaterial<Tint>>{});
    eng::World& w = app.world();
    w.resource_mut<eng::Assets<eng::Shader>>()->insert_pinned(
        kTintShader, {"test/tint.glsl", R"(
layout(std140) uniform Material { vec4 color; } tint;
void material_fragment(inout Surface s) { s.base_color = tint.color; s.unlit = true; }
)"});
    eng::Handle<eng::ExtendedMaterial<Tint>> tinted =
        w.resource_mut<eng::Assets<eng::ExtendedMaterial<Tint>>>()->add({{}, Tint{{0, 1, 1, 1}}});

    eng::Handle<eng::Image> target = w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(kSize, kSize));
    eng::Handle<eng::Mesh> cube = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(1)));
    eng::StandardMaterial red;
    red.base_color = glm::vec4(1, 0, 0, 1);
    red.unlit = true;
    eng::Handle<eng::StandardMaterial> mat = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(red);

    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(target.id());
    cam.clear_color = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
    eng::Entity cam_e = w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None,
            eng::Transform::from_xyz(0, 0, 4).looking_at(glm::vec3(0)));
    eng::Entity box = w.spawn(eng::Mesh3d{cube}, eng::MeshMaterial3d<eng::StandardMaterial>{mat}, eng::Transform{},
                              eng::Visibility{});
    eng::Mesh drawn_only = eng::Mesh::cuboid(glm::vec3(1));
    drawn_only.cpu_copy = eng::CpuCopy::DropAfterUpload;
    eng::Handle<eng::Mesh> dropped = w.resource_mut<eng::Assets<eng::Mesh>>()->add(std::move(drawn_only));
    w.spawn(eng::Mesh3d{dropped}, eng::MeshMaterial3d<eng::ExtendedMaterial<Tint>>{tinted},
            eng::Transform::from_xyz(1.4f, 0, 0));

    app.update();
    ASSERT_TRUE(w.resource<eng::NativeWindows>()->windows.size() == 1 || app.exit_requested())
        << "the native window opens at the end of the first frame";
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";

    std::vector<std::uint8_t> pixels;
    eng::Entity req = w.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(target.id())});
    w.observe<eng::ScreenshotCaptured>(req, "keep_pixels", [&pixels](eng::Trigger<eng::ScreenshotCaptured>& t,
                                                                     eng::World&) { pixels = t.event.shot.rgba; });
    for (int i = 0; i < 6 && pixels.empty(); ++i) app.update();
    ASSERT_EQ(pixels.size(), std::size_t(kSize * kSize * 4));
    std::size_t centre = (std::size_t(kSize / 2) * kSize + kSize / 2) * 4;
    EXPECT_EQ(pixels[centre], 255);
    EXPECT_EQ(pixels[centre + 1], 0);
    EXPECT_FALSE(w.alive(req)) << "the request goes once answered";
    auto p = eng::world_to_viewport(*w.get<eng::Camera>(cam_e), *w.get<eng::GlobalTransform>(cam_e),
                                    *w.get<eng::Perspective>(cam_e), glm::vec3(1.4f, 0, 0.5f));
    ASSERT_TRUE(p) << "the camera knows its target's size";
    std::size_t right = (std::size_t(p->y) * kSize + std::size_t(p->x)) * 4;
    EXPECT_EQ(pixels[right], 0) << "the extended material paints cyan";
    EXPECT_EQ(pixels[right + 1], 255);
    EXPECT_EQ(pixels[right + 2], 255);
    const eng::Assets<eng::Mesh>& meshes = *w.resource<eng::Assets<eng::Mesh>>();
    EXPECT_FALSE(meshes.get(cube)->positions.empty()) << "a mesh keeps its vertices unless it says otherwise";
    ASSERT_NE(meshes.get(dropped), nullptr) << "the asset stays while held";
    EXPECT_TRUE(meshes.get(dropped)->positions.empty() && meshes.get(dropped)->indices.empty())
        << "drawn from the GPU's copy alone";

    // Hidden entities are not drawn.
    w.get_mut<eng::Visibility>(box)->mode = eng::Visibility::Hidden;
    pixels.clear();
    eng::Entity req2 = w.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(target.id())});
    w.observe<eng::ScreenshotCaptured>(req2, "keep_pixels", [&pixels](eng::Trigger<eng::ScreenshotCaptured>& t,
                                                                      eng::World&) { pixels = t.event.shot.rgba; });
    for (int i = 0; i < 6 && pixels.empty(); ++i) app.update();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[centre], 0);

    // Shown again with its vertices moved left in place: drawn where they went, the mark spent.
    w.get_mut<eng::Visibility>(box)->mode = eng::Visibility::Inherited;
    eng::Mesh& moved = *w.resource_mut<eng::Assets<eng::Mesh>>()->get_mut(cube);
    for (glm::vec3& v : moved.positions) v.x -= 1.4f;
    moved.only_vertices_changed = true;
    pixels.clear();
    eng::Entity req3 = w.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(target.id())});
    w.observe<eng::ScreenshotCaptured>(req3, "keep_pixels", [&pixels](eng::Trigger<eng::ScreenshotCaptured>& t,
                                                                      eng::World&) { pixels = t.event.shot.rgba; });
    for (int i = 0; i < 6 && pixels.empty(); ++i) app.update();
    ASSERT_FALSE(pixels.empty());
    const std::size_t left = (std::size_t(p->y) * kSize + std::size_t(kSize - 1 - p->x)) * 4;
    EXPECT_EQ(pixels[left], 255);
    EXPECT_EQ(pixels[centre], 0);
    EXPECT_FALSE(meshes.get(cube)->only_vertices_changed);
}

TEST(RenderAppGl, ACameraWhoseImageWasLetGoSaysSoOnce) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::Window win;
    win.title = "render test";
    win.resolution = {64, 64};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::RenderPlugin{});
    eng::World& w = app.world();
    const auto camera_into = [&](eng::ImageId image) {
        eng::Camera cam;
        cam.target = eng::RenderTarget::to_image(image);
        return w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Transform{});
    };
    eng::Handle<eng::Image> kept = w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(kSize, kSize));
    const eng::Entity held = camera_into(kept.id());
    // Nothing keeps the second target: its only handle is dropped at once.
    const eng::Entity lost =
        camera_into(w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(kSize, kSize)).id());

    eng::LogCapture cap;
    for (int i = 0; i < 4; ++i) app.update();
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
    EXPECT_EQ(w.get<eng::Camera>(held)->target_size, glm::uvec2(kSize));
    EXPECT_EQ(w.get<eng::Camera>(lost)->target_size, glm::uvec2(0));
    std::size_t warnings = 0;
    for (const eng::LogRecord& r : cap.records())
        warnings += r.level == eng::LogLevel::Warn && r.text.find("which is gone") != std::string::npos;
    EXPECT_EQ(warnings, 1u) << "one line for the lost camera, none for the held one, not one a frame";
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, fmt::format("Camera {} ", lost.bits())));
}

TEST(RenderAppGl, ClosingThePrimaryWindowEndsTheAppAndFreesTheRendererFirst) {
    // The run's own context keeps the GL driver loaded when this app's window closes.
    ASSERT_TRUE(test::has_gl());
    {
        eng::App app;
        eng::Window win;
        win.resolution = {48, 48};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::RenderPlugin{});
        eng::World& w = app.world();
        eng::Handle<eng::Mesh> cube = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(1)));
        auto mat = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
        w.spawn(eng::Camera{}, eng::Camera3d{}, eng::Perspective{}, eng::Transform::from_xyz(0, 0, 4));
        w.spawn(eng::Mesh3d{cube}, eng::MeshMaterial3d<eng::StandardMaterial>{mat}, eng::Transform{});
        // A second camera over the first: top half red, bottom half green.
        eng::Camera over;
        over.order = 1;
        over.clear_color.kind = eng::ClearKind::None;
        w.spawn(over, eng::Transform{},
                eng::CameraQuads{{{{0, 0}, {48, 24}, 0, {0, 0, 1, 1}, {1, 0, 0, 1}},
                                  {{0, 24}, {48, 48}, 0, {0, 0, 1, 1}, {0, 1, 0, 1}}}});
        app.update();
        ASSERT_NE(eng::app_renderer(w), nullptr) << "drawing into the window";
        auto q = w.query<eng::Entity, eng::With<eng::PrimaryWindow>>();
        eng::Entity primary = *q.single();
        eng::NativeWindow* native = w.resource<eng::NativeWindows>()->get(primary);
        ASSERT_NE(native, nullptr);
        std::vector<std::uint8_t> icon(16 * 16 * 4, 200);
        EXPECT_TRUE(native->set_icon(16, 16, icon));
        EXPECT_FALSE(native->set_icon(16, 17, icon)) << "too few pixels for the size";

        const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 0, 6);
        ASSERT_TRUE(got) << "the window's capture arrives as a message";
        glm::uvec2 size = native->physical_size();
        ASSERT_EQ(got->shot.width, size.x);
        ASSERT_EQ(got->shot.rgba.size(), std::size_t(size.x) * size.y * 4);
        EXPECT_EQ(got->shot.rgba[0], 255) << "top row first: red";
        EXPECT_EQ(got->shot.rgba[(std::size_t(size.y - 1) * size.x) * 4 + 1], 255) << "bottom row green";

        w.despawn(primary);
        app.update();
        EXPECT_EQ(eng::app_renderer(w), nullptr) << "the renderer went with its context";
        ASSERT_TRUE(app.exit_requested());
        EXPECT_TRUE(app.exit_requested()->is_success());
        app.update();  // a frame without a window draws nothing and does not fail
    }
}

// The demo: a lit world with a shadow and fog drawn into an offscreen image, and a
// "UiCamera" that shows that image in the window.
TEST(RenderAppGl, DemoSceneShowsTheOffscreenWorldThroughTheUiCamera) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::Window win;
    win.resolution = {128, 128};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{});
    eng::World& w = app.world();
    auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
    auto& materials = *w.resource_mut<eng::Assets<eng::StandardMaterial>>();
    eng::Handle<eng::Image> scene = w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(128, 128));
    eng::StandardMaterial grey;
    grey.base_color = glm::vec4(0.4f, 0.4f, 0.4f, 1);
    grey.perceptual_roughness = 1;
    auto grey_h = materials.add(grey);
    w.spawn(eng::Mesh3d{meshes.add(eng::Mesh::plane({200, 200}))}, eng::MeshMaterial3d<eng::StandardMaterial>{grey_h},
            eng::Transform{});
    w.spawn(eng::Mesh3d{meshes.add(eng::Mesh::cuboid(glm::vec3(2)))},
            eng::MeshMaterial3d<eng::StandardMaterial>{grey_h}, eng::Transform::from_xyz(0, 2, 0));
    eng::DirectionalLight sun;
    sun.illuminance = 2000;
    sun.shadows = true;
    w.spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.1f, -1, 0.05f)));
    w.resource_mut<eng::AmbientLight>()->brightness = 100;
    w.resource_mut<eng::DirectionalLightShadowMap>()->size = 512;

    eng::Camera world_cam;
    world_cam.order = -1;
    world_cam.target = eng::RenderTarget::to_image(scene.id());
    eng::DistanceFog fog;
    fog.color = glm::vec4(0.5f, 0.6f, 0.9f, 1);
    fog.falloff = eng::FogFalloffKind::ExponentialSquared;
    fog.density = 0.04f;
    eng::Entity cam = w.spawn(world_cam, eng::Camera3d{}, eng::Perspective{}, fog, eng::Tonemapping::None,
                              eng::Transform::from_xyz(0, 10, 10).looking_at(glm::vec3(0)));
    eng::Camera ui;
    ui.order = 1;
    w.spawn(ui, eng::Name{"UiCamera"}, eng::Transform{},
            eng::CameraQuads{{{{0, 0}, {128, 128}, scene.id(), {0, 0, 1, 1}, glm::vec4(1)}}});

    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 0, 8);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->shot.width, 128u);
    auto pixel = [&](glm::vec3 p) {
        auto v = eng::world_to_viewport(*w.get<eng::Camera>(cam), *w.get<eng::GlobalTransform>(cam),
                                        *w.get<eng::Perspective>(cam), p);
        EXPECT_TRUE(v) << "in view";
        if (!v) return glm::ivec3(0);
        std::size_t i = (std::size_t(v->y) * 128 + std::size_t(v->x)) * 4;
        return glm::ivec3(got->shot.rgba[i], got->shot.rgba[i + 1], got->shot.rgba[i + 2]);
    };
    glm::ivec3 shaded = pixel({1.2f, 0, 1.2f}), open = pixel({4, 0, 1.2f}), far = pixel({0, 0, -10});
    EXPECT_LT(shaded.r + shaded.g + shaded.b + 60, open.r + open.g + open.b) << "the box's shadow";
    EXPECT_GT(far.b, far.r + 20) << "the far ground fades into the blue fog";
}

// A 64-pixel window with the renderer, and an image of kSize pixels to draw into.
eng::Handle<eng::Image> open_test_window(eng::App& app) {
    eng::Window win;
    win.title = "render test";
    win.resolution = {64, 64};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{});
    return app.world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(kSize, kSize));
}

// An unlit red metre cube at the origin.
eng::Entity spawn_red_box(eng::World& w) {
    eng::StandardMaterial red;
    red.base_color = glm::vec4(1, 0, 0, 1);
    red.unlit = true;
    return w.spawn(eng::Mesh3d{w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(1)))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(red)},
                   eng::Transform{}, eng::Visibility{});
}

TEST(RenderAppGl, ARangedItemIsDrawnByTheWorldCameraWhereverTheOtherCamerasStand) {
    // A box shown out to 10 m: only a camera that draws the world and is on counts for its range;
    // a UI camera or an idle studio camera beside it neither keeps it nor loses it.
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    const eng::Handle<eng::Image> target = open_test_window(app);
    eng::World& w = app.world();
    eng::VisibilityRange range;
    range.end_begin = 9;
    range.end_end = 10;
    w.insert(spawn_red_box(w), range);
    eng::Camera world;
    world.order = 1;
    world.target = eng::RenderTarget::to_image(target.id());
    world.clear_color = {eng::ClearKind::Custom, glm::vec4(0, 0, 1, 1)};
    eng::Perspective narrow;
    narrow.fov_y = 0.1f;  // the box fills the middle from near and far alike
    const eng::Entity world_cam = w.spawn(world, eng::Camera3d{}, narrow, eng::Tonemapping::None,
                                          eng::Transform::from_xyz(0, 0, 4).looking_at(glm::vec3(0)));
    eng::Handle<eng::Image> elsewhere = w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(8, 8));
    eng::Camera ui;
    ui.order = 0;
    ui.target = eng::RenderTarget::to_image(elsewhere.id());
    const eng::Entity ui_cam = w.spawn(ui, eng::Transform::from_xyz(0, 0, 40));
    eng::Camera studio = ui;
    studio.is_active = false;
    const eng::Entity studio_cam = w.spawn(studio, eng::Camera3d{}, eng::Perspective{}, eng::Transform::from_xyz(0, 0, 40));
    app.update();
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";

    struct Case {
        const char* what;
        float world_at, others_at;  // metres from the box along +Z
        bool drawn;
    };
    const Case cases[] = {
        {"the world camera near, the others far", 4, 40, true},
        {"the world camera far, the others at the box", 40, 0.5f, false},
        {"all far", 40, 40, false},
        {"the world camera near again, the others beside it", 4, 4, true},
    };
    for (const Case& c : cases) {
        const auto put = [&](eng::Entity e, float z) {
            *w.get_mut<eng::Transform>(e) = eng::Transform::from_xyz(0, 0, z).looking_at(glm::vec3(0));
        };
        put(world_cam, c.world_at);
        put(ui_cam, c.others_at);
        put(studio_cam, c.others_at);
        const std::optional<eng::Screenshot> shot = test::capture_camera(app, world_cam);
        ASSERT_TRUE(shot) << c.what;
        ASSERT_EQ(shot->rgba.size(), std::size_t(kSize * kSize * 4)) << c.what;
        const std::size_t centre = (std::size_t(kSize / 2) * kSize + kSize / 2) * 4;
        const glm::ivec3 seen(shot->rgba[centre], shot->rgba[centre + 1], shot->rgba[centre + 2]);
        EXPECT_EQ(seen, c.drawn ? glm::ivec3(255, 0, 0) : glm::ivec3(0, 0, 255)) << c.what;
    }
}

TEST(RenderAppGl, TheKeptDrawListFollowsEveryChangeAsAWalkOfEveryEntityWould) {
    // Boxes of a few meshes and materials, some under a parent, changed at random frames in every
    // way an item can change, a far twin come and gone among them: after each frame the listed
    // items are those of the boxes as they stand then, as a walk of every entity lists them.
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    const eng::Handle<eng::Image> target = open_test_window(app);
    eng::World& w = app.world();
    w.insert_resource(eng::RenderOptions{false});
    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(target.id());
    const eng::Entity eye = w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Transform::from_xyz(0, 2, 0));
    std::vector<eng::Handle<eng::Mesh>> meshes;
    for (float size : {1.0f, 2.0f, 3.0f})
        meshes.push_back(w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(size))));
    std::vector<eng::Handle<eng::StandardMaterial>> materials;
    for (float red : {0.2f, 0.5f, 0.9f}) {
        eng::StandardMaterial m;
        m.base_color = glm::vec4(red, 0, 0, 1);
        materials.push_back(w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(m));
    }
    const eng::Entity parent = w.spawn(eng::Transform::from_xyz(5, 0, 5), eng::Visibility{});

    std::mt19937 rng(1234);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Whole metres, and ranges ending half a metre off them: no box stands where a float's
    // rounding could tell its range either way.
    const auto spot = [&] { return glm::vec3(float(pick(161) - 80), 0.0f, float(pick(161) - 80)); };
    const auto spawn_box = [&] {
        const eng::Entity e = w.spawn(eng::Mesh3d{meshes[std::size_t(pick(3))]},
                                      eng::MeshMaterial3d<eng::StandardMaterial>{materials[std::size_t(pick(3))]},
                                      eng::Transform::from_translation(spot()), eng::Visibility{});
        if (pick(10) == 0) w.insert(e, eng::ChildOf{parent});
        return e;
    };
    std::vector<eng::Entity> boxes;
    for (int i = 0; i < 200; ++i) boxes.push_back(spawn_box());
    // A crowd of one kind, every one ranged, in one table of many chunks and spans: only its
    // places change, a few rows anywhere in it at a time.
    std::vector<eng::Entity> crowd;
    for (int i = 0; i < 400; ++i) {
        eng::VisibilityRange range;
        range.end_end = float(20 + pick(60)) + 0.5f;
        range.end_begin = range.end_end - 1;
        crowd.push_back(w.spawn(eng::Mesh3d{meshes[0]}, eng::MeshMaterial3d<eng::StandardMaterial>{materials[0]},
                                eng::Transform::from_translation(spot()), eng::Visibility{}, range));
    }

    using Key = std::tuple<eng::MeshId, eng::MaterialId, float, float, float, std::uint64_t, bool, bool, bool>;
    constexpr eng::MaterialId kMask = (eng::MaterialId(1) << 56) - 1;
    const auto key = [&](const eng::DrawItem& d) {
        const glm::vec3 at{d.model[3]};
        return Key{d.mesh, d.material & kMask, at.x, at.y, at.z, d.layers.bits, d.cast_shadows,
                   d.no_frustum_culling, d.range.has_value()};
    };
    for (int frame = 0; frame < 150; ++frame) {
        for (int change = 0; change < 3; ++change)
            *w.get_mut<eng::Transform>(crowd[std::size_t(pick(int(crowd.size())))]) =
                eng::Transform::from_translation(spot());
        for (int change = 0; change < 6; ++change) {
            eng::Entity& e = boxes[std::size_t(pick(int(boxes.size())))];
            switch (pick(14)) {
                case 0: *w.get_mut<eng::Transform>(e) = eng::Transform::from_translation(spot()); break;
                case 1:
                    w.get_mut<eng::Visibility>(e)->mode =
                        pick(2) ? eng::Visibility::Hidden : eng::Visibility::Inherited;
                    break;
                case 2: w.insert(e, eng::RenderLayers::layer(unsigned(pick(3)))); break;
                case 3: w.remove<eng::RenderLayers>(e); break;
                case 4: pick(2) ? void(w.insert(e, eng::NotShadowCaster{})) : void(w.remove<eng::NotShadowCaster>(e)); break;
                case 5: {
                    eng::VisibilityRange range;
                    range.end_end = float(pick(120)) + 0.5f;
                    range.end_begin = range.end_end - 1;
                    w.insert(e, range);
                    break;
                }
                case 6: w.remove<eng::VisibilityRange>(e); break;
                case 7: pick(2) ? void(w.insert(e, eng::NoFrustumCulling{})) : void(w.remove<eng::NoFrustumCulling>(e)); break;
                case 8: w.insert(e, eng::Mesh3d{meshes[std::size_t(pick(3))]}); break;
                case 9: w.insert(e, eng::MeshMaterial3d<eng::StandardMaterial>{materials[std::size_t(pick(3))]}); break;
                case 10:
                    w.despawn(e);
                    e = spawn_box();
                    break;
                case 11: {
                    // A far twin (or none) from a whole metre and a half on.
                    const int which = pick(4);
                    w.insert(e, eng::FarMesh{which < 3 ? meshes[std::size_t(which)] : eng::Handle<eng::Mesh>{},
                                             float(pick(80)) + 0.5f, 1.0f});
                    break;
                }
                case 12: w.remove<eng::FarMesh>(e); break;
                default:
                    if (pick(2))
                        *w.get_mut<eng::Transform>(eye) = eng::Transform::from_translation(spot() + glm::vec3(0, 2, 0));
                    else
                        w.get_mut<eng::Visibility>(parent)->mode =
                            w.get<eng::Visibility>(parent)->mode == eng::Visibility::Hidden ? eng::Visibility::Inherited
                                                                                             : eng::Visibility::Hidden;
            }
        }
        app.update();
        ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";

        const glm::vec3 from{w.get<eng::GlobalTransform>(eye)->m[3]};
        std::vector<Key> expected;
        auto q = w.query<const eng::Mesh3d&, const eng::MeshMaterial3d<eng::StandardMaterial>&,
                         const eng::GlobalTransform&, const eng::InheritedVisibility&, const eng::RenderLayers*,
                         const eng::NotShadowCaster*, const eng::VisibilityRange*, const eng::NoFrustumCulling*,
                         const eng::FarMesh*>();
        q.each([&](const eng::Mesh3d& mesh, const eng::MeshMaterial3d<eng::StandardMaterial>& mat,
                   const eng::GlobalTransform& gt, const eng::InheritedVisibility& vis,
                   const eng::RenderLayers* layers, const eng::NotShadowCaster* no_shadow,
                   const eng::VisibilityRange* range, const eng::NoFrustumCulling* no_cull, const eng::FarMesh* far) {
            const glm::vec3 at{gt.m[3]};
            const double d = glm::distance(glm::dvec3(at), glm::dvec3(from));
            if (!vis.visible || (range && d >= range->end_end)) return;
            const auto listed = [&](eng::MeshId id) {
                expected.push_back(Key{id, mat.material.id() & kMask, at.x, at.y, at.z,
                                       layers ? layers->bits : eng::RenderLayers{}.bits, !no_shadow,
                                       no_cull != nullptr, range != nullptr || far != nullptr});
            };
            // The near mesh up to the end of the switch's margin, the far one past its start.
            if (!far || d < far->from + far->margin) listed(mesh.mesh.id());
            if (far && far->mesh && d > far->from) listed(far->mesh.id());
        });
        const eng::FrameData* listed = eng::last_extracted_frame(w);
        ASSERT_NE(listed, nullptr);
        std::vector<Key> got;
        for (const eng::DrawItem& d : listed->items) got.push_back(key(d));
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << "frame " << frame;
    }
}

// A window, an eye at the origin looking down -z with draws off (the lists are what is read),
// and a plain material: what the kept-list cases stand on. The target is held, or it goes.
struct StillEye {
    eng::Handle<eng::Image> target;
    eng::Handle<eng::StandardMaterial> material;
};
StillEye open_still_eye(eng::App& app) {
    const eng::Handle<eng::Image> target = open_test_window(app);
    eng::World& w = app.world();
    w.insert_resource(eng::RenderOptions{false});
    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(target.id());
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Transform::from_xyz(0, 0, 0));
    return {target, w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{})};
}

}  // namespace

TEST(RenderAppGl, AnEyeWalkingPastRangedRowsListsWhatStandsInRangeAtEveryStep) {
    // Rows of one kind on a line, each ending at a whole metre and half of them switching to a
    // far twin at one, and an eye walking along them a tenth of a metre a frame: most frames
    // keep what the last one listed, and every frame lists exactly the rows in range from where
    // the eye stands. No distance comes within 5 cm of a turn, so rounding cannot tell it apart.
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    const eng::Handle<eng::Image> target = open_test_window(app);
    eng::World& w = app.world();
    w.insert_resource(eng::RenderOptions{false});
    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(target.id());
    const eng::Entity eye = w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Transform::from_xyz(0.05f, 0, 0));
    const eng::Handle<eng::Mesh> near_mesh = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(1)));
    const eng::Handle<eng::Mesh> far_mesh = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(2)));
    const eng::Handle<eng::StandardMaterial> material =
        w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    struct Row {
        float x, end;
        std::optional<float> far_from;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 300; ++i) {
        Row row{float(i - 100) + 0.5f, float(5 + i % 37), std::nullopt};
        eng::VisibilityRange range;
        range.end_end = row.end;
        range.end_begin = row.end - 1;
        const eng::Entity e = w.spawn(eng::Mesh3d{near_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                                      eng::Transform::from_xyz(row.x, 0, 0), eng::Visibility{}, range);
        if (i % 2) {
            row.far_from = float(2 + i % 5);
            w.insert(e, eng::FarMesh{far_mesh, *row.far_from, 1.0f});
        }
        rows.push_back(row);
    }
    for (int step = 0; step < 400; ++step) {
        const float at = 0.05f + 0.1f * float(step) - 20.0f;
        *w.get_mut<eng::Transform>(eye) = eng::Transform::from_xyz(at, 0, 0);
        app.update();
        ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
        std::vector<std::pair<float, eng::MeshId>> expected, got;
        for (const Row& row : rows) {
            const double d = std::abs(double(row.x) - double(at));
            if (d >= row.end) continue;
            if (!row.far_from || d < *row.far_from + 1) expected.emplace_back(row.x, near_mesh.id());
            if (row.far_from && d > *row.far_from) expected.emplace_back(row.x, far_mesh.id());
        }
        for (const eng::DrawItem& d : eng::last_extracted_frame(w)->items) got.emplace_back(d.model[3].x, d.mesh);
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << "step " << step << ", the eye at " << at;
    }
}

TEST(RenderAppGl, RowsThatStandAsTheyWereAreLeftInTheListUncopied) {
    // Ranged rows on a line, every other one with a far twin, and an eye standing still: a frame
    // in which nothing changed copies no item, a transform written as it stood copies none, a
    // moved row rewrites its own span's items alone, and a row gone out of range rewrites what
    // follows it in the list. Every frame lists exactly the rows as they stand.
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::World& w = app.world();
    const StillEye still = open_still_eye(app);
    const eng::Handle<eng::StandardMaterial> material = still.material;
    const eng::Handle<eng::Mesh> near_mesh = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(1)));
    const eng::Handle<eng::Mesh> far_mesh = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::cuboid(glm::vec3(2)));
    constexpr int kRows = 640;  // ten spans of the gather's
    std::vector<eng::Entity> rows;
    std::vector<float> xs;
    for (int i = 0; i < kRows; ++i) {
        eng::VisibilityRange range;
        range.end_end = 2000.5f;
        range.end_begin = 1999.5f;
        xs.push_back(float(i) + 10.5f);
        const eng::Entity e = w.spawn(eng::Mesh3d{near_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                                      eng::Transform::from_xyz(xs.back(), 0, 0), eng::Visibility{}, range);
        // The far twin from 300 m on: the rows past it list both meshes (within its margin) or the far one.
        if (i % 2) w.insert(e, eng::FarMesh{far_mesh, 300.0f, 1.0f});
        rows.push_back(e);
    }
    std::vector<bool> hidden(kRows, false);
    const auto listed_as_they_stand = [&] {
        std::vector<std::pair<float, eng::MeshId>> expected, got;
        for (int i = 0; i < kRows; ++i) {
            if (hidden[std::size_t(i)]) continue;
            const float d = xs[std::size_t(i)];
            const bool far = i % 2 && d > 300.0f;
            if (!(i % 2) || d < 301.0f) expected.emplace_back(d, near_mesh.id());
            if (far) expected.emplace_back(d, far_mesh.id());
        }
        for (const eng::DrawItem& d : eng::last_extracted_frame(w)->items) got.emplace_back(d.model[3].x, d.mesh);
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        return got == expected;
    };
    const auto frame = [&] {
        app.update();
        EXPECT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
        return eng::detail::items_written(w);
    };
    const std::size_t all = frame();
    ASSERT_TRUE(listed_as_they_stand());
    EXPECT_EQ(all, eng::last_extracted_frame(w)->items.size());
    EXPECT_EQ(frame(), 0u) << "a still world";
    ASSERT_TRUE(listed_as_they_stand());

    *w.get_mut<eng::Transform>(rows[200]) = eng::Transform::from_xyz(xs[200], 0, 0);
    EXPECT_EQ(frame(), 0u) << "a transform written as it stood";
    ASSERT_TRUE(listed_as_they_stand());

    // The rows without a twin stand in a table of their own, listed first: row 200 is one of
    // its second span's 64.
    xs[200] += 0.25f;
    *w.get_mut<eng::Transform>(rows[200]) = eng::Transform::from_xyz(xs[200], 0, 0);
    EXPECT_EQ(frame(), 64u) << "a moved row";
    ASSERT_TRUE(listed_as_they_stand());
    EXPECT_EQ(frame(), 0u);

    // Row 101, a twin's, moved out of range: the 320 rows without twins listed before it
    // stand, and every item after it shifts a place, the far list after every near one too.
    hidden[101] = true;
    *w.get_mut<eng::Transform>(rows[101]) = eng::Transform::from_xyz(3000.5f, 0, 0);
    const std::size_t after = frame();
    ASSERT_TRUE(listed_as_they_stand());
    EXPECT_EQ(after, eng::last_extracted_frame(w)->items.size() - 320);
    EXPECT_EQ(frame(), 0u);
    ASSERT_TRUE(listed_as_they_stand());
}

TEST(RenderAppGl, TheRendererKeepsWhatItMadeOfItemsLeftInPlaceUntilTheirMeshChanges) {
    // Small boxes in view and small boxes off to the side: a still frame's items are left in the
    // list where they stood, and the renderer makes nothing of them afresh; the boxes off to the
    // side given a mesh large enough to reach into view are boxed again and drawn.
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::World& w = app.world();
    const StillEye still = open_still_eye(app);
    const eng::Handle<eng::StandardMaterial> material = still.material;
    auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
    const eng::Handle<eng::Mesh> seen = meshes.add(eng::Mesh::cuboid(glm::vec3(0.2f)));
    const eng::Handle<eng::Mesh> aside = meshes.add(eng::Mesh::cuboid(glm::vec3(0.2f)));
    for (int i = 0; i < 100; ++i) {
        const float x = float(i % 10) * 0.3f - 1.5f, y = float(i / 10) * 0.3f - 1.5f;
        w.spawn(eng::Mesh3d{seen}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                eng::Transform::from_xyz(x, y, -20), eng::Visibility{});
        w.spawn(eng::Mesh3d{aside}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                eng::Transform::from_xyz(x + 400.0f, y, -20), eng::Visibility{});
    }
    eng::Renderer* renderer = nullptr;
    const auto frame = [&] {
        app.update();
        EXPECT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
        renderer = eng::app_renderer(w);
        return renderer ? eng::detail::items_placed(*renderer) : 0;
    };
    EXPECT_EQ(frame(), 200u);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->last_frame_stats().instances, 100u);
    EXPECT_EQ(frame(), 0u) << "a still frame";
    EXPECT_EQ(renderer->last_frame_stats().instances, 100u);

    *w.resource_mut<eng::Assets<eng::Mesh>>()->get_mut(aside.id()) = eng::Mesh::cuboid(glm::vec3(900.0f));
    EXPECT_EQ(frame(), 100u) << "the boxes whose mesh was set again";
    EXPECT_EQ(renderer->last_frame_stats().instances, 200u);
    EXPECT_EQ(frame(), 0u);
    EXPECT_EQ(renderer->last_frame_stats().instances, 200u);
}

TEST(RenderAppGl, WithDrawsOffAFrameIsExtractedAndSubmittedButPaintsNothing) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    const eng::Handle<eng::Image> target = open_test_window(app);
    eng::World& w = app.world();
    spawn_red_box(w);
    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(target.id());
    cam.clear_color = {eng::ClearKind::Custom, glm::vec4(0, 0, 1, 1)};
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None,
            eng::Transform::from_xyz(0, 0, 4).looking_at(glm::vec3(0)));
    w.insert_resource(eng::RenderOptions{false});
    app.set_profiling(true);
    app.update();
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";

    const auto centre_pixel = [&] {
        std::vector<std::uint8_t> pixels;
        eng::Entity req = w.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(target.id())});
        w.observe<eng::ScreenshotCaptured>(req, "keep_pixels", [&pixels](eng::Trigger<eng::ScreenshotCaptured>& t,
                                                                         eng::World&) { pixels = t.event.shot.rgba; });
        for (int i = 0; i < 6 && pixels.empty(); ++i) app.update();
        const std::size_t centre = (std::size_t(kSize / 2) * kSize + kSize / 2) * 4;
        return pixels.size() == std::size_t(kSize * kSize * 4) ? glm::ivec3(pixels[centre], pixels[centre + 1], pixels[centre + 2])
                                                               : glm::ivec3(-1);
    };
    const glm::ivec3 unpainted = centre_pixel();
    ASSERT_NE(unpainted, glm::ivec3(-1));
    EXPECT_NE(unpainted, glm::ivec3(255, 0, 0)) << "no cube drawn";
    EXPECT_NE(unpainted, glm::ivec3(0, 0, 255)) << "no clear either";
    EXPECT_GE(eng::app_renderer(w)->last_frame_stats().draw_calls, 1u) << "the cube was still batched and submitted";
    const eng::FrameProfiler& p = app.profiler();
    for (const char* row : {"render_frame: upload", "render_frame: extract", "render_frame: submit"}) {
        ASSERT_TRUE(p.find(row)) << row;
        EXPECT_GT(p.find(row)->calls, 0u) << row;
    }
    EXPECT_EQ(p.find("render_frame: swap"), nullptr) << "no buffer swapped";

    w.insert_resource(eng::RenderOptions{});
    EXPECT_EQ(centre_pixel(), glm::ivec3(255, 0, 0)) << "drawn again";
}
