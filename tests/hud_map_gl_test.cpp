// The HUD as play starts, spawned by the HUD's own set-up on a small island: the minimap
// shows the island's painted picture with its road and town name, and the player's arrow.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "glass/glass.h"
#include "hud/hud.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/layout.h"
#include "support/picture.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

worldgen::Road straight_road(glm::vec3 from, glm::vec3 to) {
    worldgen::Road r;
    r.points = {from, to};
    r.lengths = {0.0f, glm::length(to - from)};
    r.half_width = 8.0f;
    return r;
}

template <typename T>
eng::Entity one(eng::World& w) {
    auto q = w.query<eng::Entity, eng::With<T>>();
    return *q.single();
}

}  // namespace

TEST(HudGl, TheMinimapShowsTheIslandPictureAtTheStartOfPlay) {
    ASSERT_TRUE(test::has_gl());
    test::HeadlessApp app{100ms};
    eng::Window win;
    win.resolution = {1600, 900};
    app.in_state(common::AppState::Loading).with_shared_messages();
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    ui::UiRenderPlugin{}, glass::GlassPlugin{}, ui_kit::UiKitPlugin{}, hud::HudPlugin{});
    eng::World& w = app.world();
    eng::Camera cam;
    cam.clear_color.kind = eng::ClearKind::Custom;
    cam.clear_color.color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{});

    // Grass everywhere, a road across the middle of the island that the minimap shows with
    // no player about, and a town beside the road.
    worldgen::IslandLayout layout = test::flat_layout(2, 2, 4.0f);
    layout.roads = {straight_road({-600.0f, 4.0f, -200.0f}, {600.0f, 4.0f, -200.0f})};
    worldgen::Town town;
    town.name = "Dorvelton";
    town.centre = {-150.0f, 100.0f};
    layout.towns = {town};
    w.insert_resource(std::move(layout));
    app.frames(2);
    app.set_state(common::AppState::Playing);

    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 24, 34);
    ASSERT_TRUE(got);
    const test::Picture pic{got->shot};

    const ui::Rect frame = w.get<ui::ComputedNode>(one<hud::MinimapFrame>(w))->layout.rect();
    EXPECT_NEAR(frame.max.x, 1600.0f - 14.0f, 1.0f);
    EXPECT_NEAR(frame.max.y, 900.0f - 14.0f, 1.0f);

    // The picture's grass, over the frame's blue: green above red and blue.
    const glm::vec3 grass = pic.at(int(frame.min.x) + 150, int(frame.min.y) + 150);
    EXPECT_GT(grass.g, grass.r + 0.15f);
    EXPECT_GT(grass.g, grass.b + 0.15f);

    // The road, 200 m north of the middle the minimap centres: pale across the picture at
    // 546 / 2048 px a metre, inside the frame's 3 px rim.
    const float scale = 546.0f / 2048.0f;
    const int road_y = int(frame.min.y + 3.0f + 105.0f - 200.0f * scale);
    int pale = 0;
    for (int x = int(frame.min.x) + 40; x < int(frame.max.x) - 10; ++x) {
        const glm::vec3 c = pic.at(x, road_y);
        pale += c.r > 0.8f && c.g > 0.8f && c.b > 0.75f;
    }
    EXPECT_GT(pale, 100);

    // The town's name in white over the grass, away from the road.
    eng::Entity label{};
    w.query<eng::Entity, const ui::Text&, eng::With<hud::MapPin>>().each([&](eng::Entity e, const ui::Text& t) {
        if (t.text == "Dorvelton") label = e;
    });
    ASSERT_TRUE(w.alive(label));
    const ui::Rect name = w.get<ui::ComputedNode>(label)->layout.rect();
    const glm::vec2 at = w.get<ui::UiGlobalTransform>(label)->transform_point(glm::vec2(0.0f));
    ASSERT_TRUE(frame.contains(at));
    int white = 0;
    for (int y = int(at.y - name.size().y / 2); y < int(at.y + name.size().y / 2); ++y)
        for (int x = int(at.x - name.size().x / 2); x < int(at.x + name.size().x / 2); ++x) {
            const glm::vec3 c = pic.at(x, y);
            white += c.r > 0.7f && c.b > 0.7f;
        }
    // 9 px letters over the HUD's close shadow: only their strokes' cores stay this white.
    EXPECT_GT(white, 5);

    // The player's arrow, red with its white rim, in the frame's middle where the minimap puts it.
    const ui::Rect arrow = w.get<ui::ComputedNode>(one<hud::MapPlayer>(w))->layout.rect();
    const glm::vec2 middle = (arrow.min + arrow.max) * 0.5f;
    EXPECT_NEAR(middle.x, frame.min.x + 3.0f + 105.0f, 2.0f);
    EXPECT_NEAR(middle.y, frame.min.y + 3.0f + 105.0f, 2.0f);
    const glm::vec3 body = pic.at(int(middle.x), int(middle.y) + 2);
    EXPECT_GT(body.r, 0.75f);
    EXPECT_GT(body.r, body.g + 0.2f) << body.g;
    EXPECT_GT(body.r, body.b + 0.2f) << body.b;
}
