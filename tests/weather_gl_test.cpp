#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "storms/storms.h"
#include "support/gl.h"
#include "support/layout.h"
#include "support/picture.h"

namespace {

using namespace std::chrono_literals;

// The snow's and the storms' plugins in a small window over flat ground, the weights and the
// clock set by each test. One window for the suite.
class WeatherAppGl : public ::testing::Test {
protected:
    static inline std::unique_ptr<eng::App> app;
    static inline eng::Entity camera;

    static void SetUpTestSuite() {
        if (!test::has_gl()) return;
        app = std::make_unique<eng::App>();
        eng::Window win;
        win.title = "weather test";
        win.resolution = {320, 180};
        app->add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                         eng::ui::UiPlugin{}, eng::ui::UiRenderPlugin{});
        app->insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(50)));
        app->init_state(common::AppState::Playing);
        common::add_shared_messages(*app);
        app->add_message<feedback::Stamp>().add_message<common::Shake>().add_message<economy::Earn>();
        app->init_resource<sky::TimeOfDay>().init_resource<sky::Weather>().init_resource<sky::SkyTint>();
        app->init_resource<economy::Stats>().init_resource<fires::Fires>();
        app->insert_resource(test::flat_layout(8, 8, 0.0f));
        app->add_plugins(snow::SnowPlugin{}, storms::StormsPlugin{});
        eng::World& w = app->world();
        props::PropAssets shared;
        shared.prop_material = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add({});
        app->insert_resource(std::move(shared));
        const eng::Entity body = w.spawn(eng::Transform{}, eng::GlobalTransform{});
        player::PlayerState state;
        state.body = body;
        app->insert_resource(state);
        eng::Camera cam;
        cam.clear_color = {eng::ClearKind::Custom, glm::vec4(0.02f, 0.02f, 0.03f, 1.0f)};
        eng::Perspective lens;
        lens.fov_y = 1.0f;
        lens.far = 6000.0f;
        camera = w.spawn(cam, eng::Camera3d{}, lens, eng::Tonemapping::None, common::MainCamera{},
                         eng::Transform::from_xyz(0, 2, 0).looking_at(glm::vec3(0, 2, -10)));
        // Always night-dark and quiet unless a test says otherwise.
        w.resource_mut<sky::TimeOfDay>()->speed = 0.0f;
        app->update();
    }
    static void TearDownTestSuite() { app.reset(); }

    void SetUp() override {
        ASSERT_TRUE(test::has_gl());
        ASSERT_TRUE(app) << "no window";
        ASSERT_FALSE(app->exit_requested()) << "no display: run the tests under xvfb-run";
    }
    eng::World& w() { return app->world(); }
    void look(glm::vec3 from, glm::vec3 at) {
        *w().get_mut<eng::Transform>(camera) = eng::Transform::from_translation(from).looking_at(at);
    }
    void set_sky(float time, float north, float intensity) {
        w().resource_mut<sky::TimeOfDay>()->time = time;
        w().resource_mut<sky::SkyTint>()->north = north;
        snow::Snowfall& s = *w().resource_mut<snow::Snowfall>();
        s.intensity = s.snow_target = intensity;
        s.snow_timer = 1e9f;
        s.sand_timer = 1e9f;
    }
    std::optional<eng::Screenshot> shot(const char* name) {
        std::optional<eng::ScreenshotCaptured> got = test::capture_window(*app, 0, 10);
        if (!got) return std::nullopt;
        test::keep_picture(got->shot, name);
        return got->shot;
    }
    static float brightness(glm::vec3 c) { return c.r + c.g + c.b; }
};

TEST_F(WeatherAppGl, ABlizzardShowsFlakesAndFrostsTheEdges) {
    set_sky(0.5f, 1.0f, 1.0f);
    look({0, 2, 0}, {0, 2, -10});
    for (int i = 0; i < 200; ++i) app->update();  // the frost takes 8.3 s to grow full
    const std::optional<eng::Screenshot> s = shot("weather_blizzard");
    ASSERT_TRUE(s);
    const test::Picture pic{*s};
    const float W = float(s->width), H = float(s->height);
    // Flakes: bright specks in the clear middle of the picture.
    const int flakes = test::pixels_where(pic, {W * 0.3f, H * 0.3f}, {W * 0.7f, H * 0.7f},
                                          [](glm::vec3 c) { return brightness(c) > 0.6f; });
    EXPECT_GT(flakes, 20) << "snow falls in front of the camera";
    // Frost: the corners are iced over, brighter than the middle on average.
    auto mean = [&](glm::vec2 a, glm::vec2 b) {
        float sum = 0.0f;
        int n = 0;
        for (int y = int(a.y); y < int(b.y); ++y)
            for (int x = int(a.x); x < int(b.x); ++x, ++n) sum += brightness(pic.at(x, y));
        return sum / float(std::max(n, 1));
    };
    EXPECT_GT(mean({0, 0}, {W * 0.08f, H * 0.1f}), mean({W * 0.45f, H * 0.45f}, {W * 0.55f, H * 0.55f}) + 0.5f);
}

TEST_F(WeatherAppGl, MidnightInTheNorthHangsGreenCurtainsRoundTheHorizon) {
    set_sky(0.0f, 1.0f, 0.0f);  // no snow: the frost melts back to a rim
    // The first curtain stands round -z, 1.9 km off, 380 to 800 m up.
    look({0, 2, 0}, {0, 500, -1900});
    for (int i = 0; i < 100; ++i) app->update();
    EXPECT_GT(w().resource<snow::Snowfall>()->aurora, 0.9f);
    const std::optional<eng::Screenshot> s = shot("weather_aurora");
    ASSERT_TRUE(s);
    const test::Picture pic{*s};
    const int green = test::pixels_where(pic, {0, 0}, {float(s->width), float(s->height)},
                                         [](glm::vec3 c) { return c.g > 0.25f && c.g > c.r + 0.05f; });
    EXPECT_GT(green, 200) << "the curtains glow green";
}

TEST_F(WeatherAppGl, ABoltFlashesTheScreen) {
    set_sky(0.0f, 0.0f, 0.0f);
    look({0, 2, 0}, {0, 60, -100});
    for (int i = 0; i < 100; ++i) app->update();  // no frost, no snow
    const std::optional<eng::Screenshot> before = shot("weather_before_bolt");
    ASSERT_TRUE(before);
    storms::Storm& storm = *w().resource_mut<storms::Storm>();
    storm.active = 100.0f;
    storm.next_bolt_in = 0.0f;
    app->update();  // the strike
    ASSERT_EQ(w().query<const storms::FlashScreen&>().count(), 1u);
    const std::optional<eng::Screenshot> s = shot("weather_bolt");
    ASSERT_TRUE(s);
    EXPECT_EQ(w().query<const storms::Scorch&>().count(), 1u);
    const test::Picture a{*before}, b{*s};
    const glm::vec2 mid(float(s->width) / 2.0f, float(s->height) / 2.0f);
    EXPECT_GT(brightness(b.at(int(mid.x), 4)), brightness(a.at(int(mid.x), 4)) + 0.5f)
        << "the flash whitens the whole screen";
}

TEST_F(WeatherAppGl, AtNoonARainbowStandsAwayFromTheSun) {
    set_sky(0.5f, 0.0f, 0.0f);
    w().resource_mut<storms::Storm>()->rainbow = storms::RainbowState{};
    look({0, 2, 0}, {0, 120, -420});
    for (int i = 0; i < 220; ++i) app->update();  // faded in to half
    ASSERT_TRUE(w().resource<storms::Storm>()->rainbow_entity);
    const std::optional<eng::Screenshot> s = shot("weather_rainbow");
    ASSERT_TRUE(s);
    const test::Picture pic{*s};
    const int coloured = test::pixels_where(pic, {0, 0}, {float(s->width), float(s->height)}, [](glm::vec3 c) {
        return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 0.2f;
    });
    EXPECT_GT(coloured, 300) << "the bands show";
}

}  // namespace
