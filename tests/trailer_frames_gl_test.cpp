// The trailer's frames as it takes them: a moving scene drawn into an image that a window
// camera shows, captured every frame through the renderer's read-back, each checked as the
// trailer checks what it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "support/gl.h"
#include "trailer/trailer.h"

namespace {

constexpr std::uint32_t kShotWidth = 256, kShotHeight = 144;
constexpr int kMovingFrames = 500;

struct Spinning {
    float speed = 1.0f;
};

void spin(eng::Query<eng::Transform&, const Spinning&> boxes, eng::Res<eng::Time> time) {
    boxes.each([&](eng::Transform& t, const Spinning& s) {
        t.rotation = glm::angleAxis(time->elapsed_secs() * s.speed, glm::vec3(0.0f, 1.0f, 0.0f));
    });
}

// The sky of frame `n`: red and blue by turns, so a capture holding any of the frame before shows it.
glm::vec4 sky_of(int n) { return n % 2 == 0 ? glm::vec4(0.8f, 0.05f, 0.05f, 1.0f) : glm::vec4(0.05f, 0.05f, 0.8f, 1.0f); }

// Pixels of the top and bottom rows in the other frame's sky.
int other_sky_pixels(const std::vector<std::uint8_t>& rgba, int n) {
    int other = 0;
    for (const std::uint32_t y : {0u, kShotHeight - 1})
        for (std::uint32_t x = 0; x < kShotWidth; ++x) {
            const std::uint8_t* px = &rgba[(std::size_t{y} * kShotWidth + x) * 4];
            const bool red = px[0] > px[2] + 60, blue = px[2] > px[0] + 60;
            other += (n % 2 == 0 ? blue : red) ? 1 : 0;
        }
    return other;
}

TEST(TrailerFramesGl, FiveHundredFramesOfAMovingSceneComeBackWhole) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::Window win;
    win.title = "trailer frames test";
    win.resolution = {kShotWidth, kShotHeight};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{});
    app.add_systems(eng::Update, eng::systems<spin>());
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::nanoseconds(33'333'333)));
    app.insert_resource(eng::DirectionalLightShadowMap{512});  // a software GL's frames stay quick
    eng::World& w = app.world();
    const eng::Handle<eng::Image> scene =
        w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(kShotWidth, kShotHeight));
    auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
    auto& materials = *w.resource_mut<eng::Assets<eng::StandardMaterial>>();
    eng::StandardMaterial clay;
    clay.base_color = glm::vec4(0.8f, 0.6f, 0.3f, 1.0f);
    eng::StandardMaterial lawn;
    lawn.base_color = glm::vec4(0.2f, 0.5f, 0.2f, 1.0f);
    const eng::Handle<eng::Mesh> box = meshes.add(eng::Mesh::cuboid(glm::vec3(1.0f)));
    const eng::Handle<eng::StandardMaterial> clay_material = materials.add(clay);
    for (int i = 0; i < 5; ++i)
        w.spawn(eng::Mesh3d{box}, eng::MeshMaterial3d<eng::StandardMaterial>{clay_material},
                eng::Transform::from_xyz(1.5f * static_cast<float>(i) - 3.0f, 0.5f, 0.0f), eng::Visibility{},
                Spinning{0.5f + static_cast<float>(i)});
    w.spawn(eng::Mesh3d{meshes.add(eng::Mesh::cuboid(glm::vec3(8.0f, 0.1f, 4.0f)))},
            eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(lawn)}, eng::Transform{}, eng::Visibility{});
    eng::DirectionalLight sun;
    sun.shadows = true;
    w.spawn(sun, eng::Transform::from_xyz(0.0f, 10.0f, 0.0f).looking_at(glm::vec3(1.0f, 0.0f, 1.0f)));
    // The trailer's camera: the world into the scene image, anti-aliased over time, with bloom.
    eng::Camera world_camera;
    world_camera.target = eng::RenderTarget::to_image(scene.id());
    world_camera.order = -1;
    world_camera.clear_color = {eng::ClearKind::Custom, sky_of(0)};
    const eng::Entity eye = w.spawn(world_camera, eng::Camera3d{}, eng::Perspective{}, eng::Msaa{1},
                                    eng::TemporalAntiAliasing{.reset = true}, eng::Bloom{}, eng::Transform{});
    // And the window's camera showing that image, as the glass panels' does: a pass that reads
    // the image while the world's pass may still be drawing it.
    eng::Camera window_camera;
    eng::CameraQuads shown;
    shown.quads.push_back(eng::ScreenQuad{{0.0f, 0.0f}, {float(kShotWidth), float(kShotHeight)}, scene.id()});
    w.spawn(window_camera, shown, eng::Transform{});
    app.update();
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";

    std::deque<int> asked;  // the frames whose captures are on their way, in order
    std::vector<std::uint8_t> before;
    int back = 0, refused = 0, torn = 0;
    const auto keep = [&](eng::Trigger<eng::ScreenshotCaptured>& t, eng::World&) {
        const std::vector<std::uint8_t>& rgba = t.event.shot.rgba;
        const int n = asked.front();
        asked.pop_front();
        ++back;
        ASSERT_EQ(rgba.size(), std::size_t{kShotWidth} * kShotHeight * 4) << "frame " << n;
        if (!trailer::frame_is_whole(rgba, before, kShotWidth, kShotHeight)) ADD_FAILURE() << "frame " << n << ": " << ++refused;
        if (other_sky_pixels(rgba, n) > 0) ADD_FAILURE() << "frame " << n << " holds the frame before: " << ++torn;
        before = rgba;
    };
    for (int n = 0; n < kMovingFrames && refused + torn < 5; ++n) {
        const float a = 0.02f * static_cast<float>(n);
        *w.get_mut<eng::Transform>(eye) =
            eng::Transform::from_xyz(8.0f * std::sin(a), 3.0f, 8.0f * std::cos(a)).looking_at(glm::vec3(0.0f));
        w.get_mut<eng::Camera>(eye)->clear_color.color = sky_of(n);
        asked.push_back(n);
        const eng::Entity request = w.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(scene.id())});
        w.observe<eng::ScreenshotCaptured>(request, "check_frame", keep);
        app.update();
    }
    for (int i = 0; i < 6 && !asked.empty(); ++i) app.update();
    EXPECT_EQ(back, kMovingFrames);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(torn, 0);
}

}  // namespace
