#include <gtest/gtest.h>

#include <cmath>

#include "common/common.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "support/app.h"

namespace {

TEST(SnowFrost, TheImageIsIceAlongTheEdgesAndClearInTheMiddle) {
    const eng::Image image = snow::build_frost_image();
    ASSERT_EQ(image.width, 480u);
    ASSERT_EQ(image.height, 270u);
    ASSERT_EQ(image.format, eng::ImageFormat::Rgba8UnormSrgb);
    ASSERT_EQ(image.data.size(), 480u * 270u * 4u);
    auto at = [&](std::uint32_t x, std::uint32_t y) { return &image.data[(std::size_t(y) * 480 + x) * 4]; };
    EXPECT_EQ(at(240, 135)[3], 0) << "the centre is clear whatever the noise";
    EXPECT_EQ(snow::frost_alpha(240, 135), 0);
    std::size_t covered_corners = 0;
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{479u, 0u}, std::pair{0u, 269u}, std::pair{479u, 269u}})
        if (at(x, y)[3] > 0) ++covered_corners;
    EXPECT_GE(covered_corners, 3u) << "the corners ice over";
    // Every pixel the ice colour, and the row-by-row build the same as the pixel rule.
    for (std::uint32_t y = 0; y < 270; y += 7) {
        for (std::uint32_t x = 0; x < 480; x += 3) {
            const std::uint8_t* p = at(x, y);
            ASSERT_EQ(p[0], 232);
            ASSERT_EQ(p[1], 242);
            ASSERT_EQ(p[2], 255);
            ASSERT_EQ(p[3], snow::frost_alpha(x, y)) << x << ", " << y;
        }
    }
}

TEST(SnowFrost, TheStrengthGrowsAndMeltsTowardTheCold) {
    sky::SkyTint deep;
    deep.north = 0.9f;
    sky::SkyTint south;
    south.north = 0.5f;
    sky::SkyTint tunnel = deep;
    tunnel.tunnel = 1.0f;
    struct Case {
        const char* what;
        sky::SkyTint tint;
        float amount, target;
    };
    for (const Case& c : {Case{"deep north, no snow", deep, 0.55f, 0.1f}, Case{"deep north, full snow", deep, 1.0f, 1.0f},
                          Case{"the south", south, 1.0f, 0.0f}, Case{"a tunnel", tunnel, 1.0f, 0.0f}}) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(snow::frost_target(c.tint, c.amount), c.target, 1e-6f);
    }
    struct Ease {
        const char* what;
        float from, target, secs, expect;
    };
    for (const Ease& c : {Ease{"grows at 0.12 a second", 0.0f, 1.0f, 1.0f, 0.12f},
                          Ease{"full from nothing in 8.3 s", 0.0f, 1.0f, 8.34f, 1.0f},
                          Ease{"not quite at 8.3 s", 0.0f, 1.0f, 8.3f, 0.996f},
                          Ease{"melts at 0.3 a second", 1.0f, 0.0f, 1.0f, 0.7f},
                          Ease{"gone in 3.3 s", 1.0f, 0.0f, 3.34f, 0.0f},
                          Ease{"settles on its target", 0.0f, 0.1f, 5.0f, 0.1f}}) {
        SCOPED_TRACE(c.what);
        float s = c.from;
        const int frames = int(std::lround(c.secs / 0.01f));
        for (int i = 0; i < frames; ++i) s = snow::ease_frost(s, c.target, 0.01f);
        EXPECT_NEAR(s, c.expect, 1e-4f);
    }
}

// The overlay in a playing app, the weights set by the test.
struct FrostApp : test::HeadlessApp {
    eng::Entity frost;
    FrostApp() {
        in_state(common::AppState::Playing);
        init_resource<sky::SkyTint>().init_resource<snow::Snowfall>();
        frost = world().spawn(snow::Frost{}, eng::ui::ImageNode{1, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f)},
                              eng::Visibility{});
        add_systems(eng::Update, eng::systems<snow::update_frost>());
    }
    float alpha() { return world().get<eng::ui::ImageNode>(frost)->color.a; }
    eng::Visibility::Mode mode() { return world().get<eng::Visibility>(frost)->mode; }
};

TEST(SnowFrost, TheOverlaySettlesAndIsRetintedOnlyForVisibleChanges) {
    FrostApp app;
    app.frames(1);
    EXPECT_EQ(app.mode(), eng::Visibility::Hidden) << "no frost in the first frames";
    app.world().resource_mut<sky::SkyTint>()->north = 1.0f;  // deep north, no snow
    app.frames(120);
    // The tint trails the strength by up to 0.004: smaller steps are not written.
    EXPECT_NEAR(app.alpha(), 0.08f, 0.004f);
    EXPECT_LT(app.alpha(), 0.08f);
    EXPECT_EQ(app.mode(), eng::Visibility::Inherited);
    // A tint that differs by no more than 0.004 from what it should be stays as it is.
    app.world().get_mut<eng::ui::ImageNode>(app.frost)->color.a = 0.083f;
    app.frames(1);
    EXPECT_FLOAT_EQ(app.alpha(), 0.083f);
    app.world().get_mut<eng::ui::ImageNode>(app.frost)->color.a = 0.085f;
    app.frames(1);
    EXPECT_NEAR(app.alpha(), 0.08f, 1e-6f);
    app.world().resource_mut<snow::Snowfall>()->amount = 1.0f;
    app.frames(600);
    EXPECT_NEAR(app.alpha(), 0.8f, 0.004f);
    app.world().resource_mut<sky::SkyTint>()->tunnel = 1.0f;
    app.frames(220);  // 3.5 s
    EXPECT_EQ(app.mode(), eng::Visibility::Hidden);
}

}  // namespace
