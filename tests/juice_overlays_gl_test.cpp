// The overlays on the window: the vignette darkens the corners in violet and leaves the
// middle clear, and at 200 km/h white streaks shoot out around the middle. With QUILL_SHOT_DIR
// set the pictures are kept there as juice_vignette.png and juice_speed_lines.png.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "common/common.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "juice/juice.h"
#include "support/gl.h"
#include "support/picture.h"

namespace {

constexpr glm::vec4 kBackdrop{0.5f, 0.5f, 0.5f, 1.0f};  // sRGB
constexpr int kW = 800, kH = 450;

float channel_sum(glm::vec3 c) { return c.r + c.g + c.b; }

}  // namespace

TEST(JuiceOverlaysGl, TheVignetteShadesTheCornersAndSpeedLinesShootOut) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    eng::Window win;
    win.title = "overlays";
    win.resolution = {kW, kH};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    eng::ui::UiRenderPlugin{});
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<common::Shake>();
    app.add_plugins(juice::JuicePlugin{});
    eng::Camera cam;
    cam.clear_color = {eng::ClearKind::Custom, eng::srgb_to_linear(kBackdrop)};
    app.world().spawn(cam, eng::Transform{});

    const std::optional<eng::ScreenshotCaptured> still = test::capture_window(app, 6, 20);
    ASSERT_TRUE(still);
    test::keep_picture(still->shot, "juice_vignette");
    ASSERT_EQ(still->shot.width, unsigned(kW));
    const test::Picture calm{still->shot};
    const glm::vec3 middle = calm.at(kW / 2, kH / 2);
    EXPECT_NEAR(middle.r, kBackdrop.r, 0.01f) << "clear in the middle";
    EXPECT_NEAR(middle.g, kBackdrop.g, 0.01f);
    // The top and bottom edges' middles lie inside the clear 58 %: a circle to the corners.
    EXPECT_NEAR(channel_sum(calm.at(kW / 2, 2)), channel_sum(middle), 0.02f);
    for (const glm::ivec2 corner : {glm::ivec2(1, 1), glm::ivec2(kW - 2, 1), glm::ivec2(1, kH - 2),
                                    glm::ivec2(kW - 2, kH - 2)}) {
        const glm::vec3 c = calm.at(corner.x, corner.y);
        // A third of the way to a near-black violet.
        EXPECT_LT(channel_sum(c), channel_sum(middle) - 0.18f) << corner.x << "," << corner.y;
        EXPECT_GE(c.b, c.g) << "never greenish";
    }
    // Darker towards the corner, step by step.
    EXPECT_LT(channel_sum(calm.at(20, 10)), channel_sum(calm.at(120, 60)));
    EXPECT_LT(channel_sum(calm.at(120, 60)), channel_sum(calm.at(220, 110)));
    for (int x = 300; x < 500; x += 7) EXPECT_NEAR(channel_sum(calm.at(x, kH / 2)), channel_sum(middle), 0.02f);

    app.world().resource_mut<juice::JuiceDebug>()->speed_kmh = 200.0f;
    for (int i = 0; i < 3; ++i) app.update();
    const std::optional<eng::ScreenshotCaptured> fast = test::capture_window(app, 40, 60);
    ASSERT_TRUE(fast);
    test::keep_picture(fast->shot, "juice_speed_lines");
    const test::Picture lines{fast->shot};
    // Streaks are brighter than what lies under them: count such pixels in rings around the middle.
    const float reach = std::hypot(0.5f * kW, 0.5f * kH);
    int inner = 0, ring = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool brighter = channel_sum(lines.at(x, y)) > channel_sum(calm.at(x, y)) + 0.12f;
            if (!brighter) continue;
            const float r = std::hypot(float(x) - 0.5f * kW, float(y) - 0.5f * kH);
            if (r < 0.3f * reach) ++inner;
            else ++ring;
        }
    EXPECT_EQ(inner, 0) << "the middle stays clear of streaks";
    EXPECT_GT(ring, 400) << "white streaks out from 0.42 of the half diagonal";
}
