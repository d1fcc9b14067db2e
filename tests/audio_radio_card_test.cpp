// The radio's card on a 1600 × 900 window, as a player sees it on tuning in.
#include <gtest/gtest.h>

#include <chrono>

#include "audio/radio.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "glass/glass.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/picture.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

struct CardScene {
    test::HeadlessApp app{50ms};
    eng::Entity card;

    CardScene() {
        eng::Window win;
        win.resolution = {1600, 900};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                        ui::UiRenderPlugin{}, glass::GlassPlugin{}, ui_kit::UiKitPlugin{});
        app.add_systems(eng::Update, eng::systems<audio::animate_radio_toasts>());
        eng::World& w = app.world();
        eng::Camera cam;
        cam.clear_color.kind = eng::ClearKind::Custom;
        cam.clear_color.color = eng::srgb_to_linear(glm::vec4(0.2f, 0.45f, 0.3f, 1.0f));
        w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{});
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        card = audio::build_radio_card(commands, "RADIO", "SMOOTH MOO JAZZ",
                                       "All cows. All the time. Mostly saxophone, sometimes bossa nova.",
                                       audio::kRadioAccent);
        queue.apply(w);
    }

    eng::Entity child(eng::Entity e, std::size_t i) { return app.world().get<eng::Children>(e)->list.at(i); }
    ui::Rect rect_of(eng::Entity e) { return app.world().get<ui::ComputedNode>(e)->layout.rect(); }
};

}  // namespace

TEST(AudioRadioCardGl, TheCardAtFullSize) {
    ASSERT_TRUE(test::has_gl());
    CardScene scene;
    // Twenty 50 ms frames: 1 s into the card, past its pop and inside its hold.
    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(scene.app, 20, 30);
    ASSERT_TRUE(got);
    const test::Picture pic{got->shot};
    ASSERT_EQ(got->shot.width, 1600u);
    ASSERT_EQ(got->shot.height, 900u);
    EXPECT_EQ(scene.app.world().get<ui::UiTransform>(scene.card)->scale, glm::vec2(1.0f));

    // At the right, 28 px in and 290 px above the bottom, right of the popups' lane (74 %).
    const ui::Rect strip = scene.rect_of(scene.card);
    EXPECT_NEAR(strip.max.x, 1600.0f - 28.0f, 0.5f);
    EXPECT_GE(strip.min.x, 0.74f * 1600.0f + 8.0f);
    EXPECT_NEAR(strip.max.y, 900.0f - 290.0f, 0.5f);
    const eng::Entity panel = scene.child(scene.card, 0);
    const ui::Rect box = scene.rect_of(panel);
    EXPECT_NEAR(box.max.x, 1600.0f - 28.0f, 0.5f);
    EXPECT_NEAR(box.max.y, 900.0f - 290.0f, 0.5f);

    // Left to right inside the panel's 1.5 px border and 16 px margin: the pill, the title,
    // the subtitle, 10 px apart.
    const ui::Rect pill = scene.rect_of(scene.child(panel, 0));
    const ui::Rect title = scene.rect_of(scene.child(panel, 1));
    const ui::Rect subtitle = scene.rect_of(scene.child(panel, 2));
    EXPECT_NEAR(pill.min.x - box.min.x, 1.5f + 16.0f, 0.5f);
    EXPECT_NEAR(title.min.x - pill.max.x, 10.0f, 0.5f);
    EXPECT_NEAR(subtitle.min.x - title.max.x, 10.0f, 0.5f);
    EXPECT_NEAR(box.max.x - subtitle.max.x, 1.5f + 16.0f, 0.5f);

    // The pill is the bright violet accent, its label a dark shade of it.
    int violet = 0, ink = 0;
    for (int y = int(pill.min.y) + 2; y < int(pill.max.y) - 2; ++y)
        for (int x = int(pill.min.x) + 4; x < int(pill.max.x) - 4; ++x) {
            const glm::vec3 c = pic.at(x, y);
            violet += c.b > 0.7f && c.r > 0.45f && c.g < 0.72f && c.b > c.g + 0.2f;
            ink += c.r < 0.25f && c.g < 0.2f && c.b < 0.3f && c.b > c.g;
        }
    EXPECT_GT(violet, int(pill.size().x * pill.size().y) / 3);
    EXPECT_GT(ink, 20);

    // The title in warm yellow; the subtitle pale, with no yellow in it.
    const auto count = [&](const ui::Rect& r, auto is) {
        int n = 0;
        for (int y = int(r.min.y); y < int(r.max.y); ++y)
            for (int x = int(r.min.x); x < int(r.max.x); ++x) n += is(pic.at(x, y));
        return n;
    };
    const auto yellow = [](glm::vec3 c) { return c.r > 0.85f && c.g > 0.65f && c.b < 0.45f; };
    const auto pale = [](glm::vec3 c) { return c.r > 0.6f && c.g > 0.65f && c.b > 0.72f; };
    EXPECT_GT(count(title, yellow), 60);
    EXPECT_EQ(count(subtitle, yellow), 0);
    EXPECT_GT(count(subtitle, pale), 60);

    // Beyond the panel the scene shows through: the strip itself draws nothing.
    const glm::vec3 beside = pic.at(int(box.min.x) - 40, int((box.min.y + box.max.y) / 2.0f));
    EXPECT_NEAR(beside.g, 0.45f, 0.05f);
}
