// A stamp on the window: the tilted card in its colour with dark letters over a plain
// background, caught while it wobbles. With QUILL_SHOT_DIR set the picture is kept there as
// juice_stamp.png.
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr glm::vec4 kStampBackdrop{0.1f, 0.12f, 0.2f, 1.0f};

bool is_card(glm::vec3 c) {
    // The gold card against the dark blue backdrop and its own dark letters.
    return c.r > 0.85f && c.g > 0.7f && c.b < 0.45f;
}

}  // namespace

TEST(JuiceStampGl, ATiltedCardThumpsInMidScreen) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    eng::Window win;
    win.title = "stamp";
    win.resolution = {800, 450};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    eng::ui::UiRenderPlugin{});
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<common::Shake>();
    app.add_plugins(juice::JuicePlugin{});
    eng::Camera cam;
    cam.clear_color = {eng::ClearKind::Custom, eng::srgb_to_linear(kStampBackdrop)};
    app.world().spawn(cam, eng::Transform{});
    app.world().write_message(juice::Stamp{"NAILED IT!", juice::kGold});

    // About 0.2 s in: landed, shivering, at about its own size.
    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 12, 20);
    ASSERT_TRUE(got);
    const eng::Screenshot& shot = got->shot;
    test::keep_picture(shot, "juice_stamp");
    ASSERT_EQ(shot.width, 800u);
    const test::Picture p{shot};

    // The card's extent.
    int left = int(shot.width), right = -1, top = int(shot.height), bottom = -1, card = 0;
    for (int y = 0; y < int(shot.height); ++y)
        for (int x = 0; x < int(shot.width); ++x)
            if (is_card(p.at(x, y))) {
                ++card;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(card, 5000) << "a big card";
    const float mid_x = 0.5f * float(left + right);
    EXPECT_NEAR(mid_x, 400.0f, 12.0f) << "centred across";
    // Its band starts at 24 % of the height; the card's middle lies below that, well above the middle.
    const float mid_y = 0.5f * float(top + bottom);
    EXPECT_GT(mid_y, 0.24f * 450.0f);
    EXPECT_LT(mid_y, 200.0f);

    // Tilted: the top edge sits higher at one end than at the other.
    const auto top_at = [&](int x) {
        for (int y = 0; y < int(shot.height); ++y)
            if (is_card(p.at(x, y))) return y;
        return -1;
    };
    const int quarter = (right - left) / 4;
    const int y_left = top_at(left + quarter), y_right = top_at(right - quarter);
    ASSERT_GE(y_left, 0);
    ASSERT_GE(y_right, 0);
    EXPECT_GT(std::abs(y_left - y_right), 10) << y_left << " against " << y_right;

    // Dark letters across the middle of the card.
    int ink = 0;
    const int cy = (top + bottom) / 2;
    for (int x = left; x <= right; ++x) {
        const glm::vec3 c = p.at(x, cy);
        ink += std::max({c.r, c.g, c.b}) < 0.35f;
    }
    EXPECT_GT(ink, 20);
}
