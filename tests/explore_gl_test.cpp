// The explored map on screen: the HUD's own set-up on a small grass island with the explore
// plugin, the map opened whole. It is dark but for the patch around where play started, and a
// drive east uncovers a trail. With QUILL_SHOT_DIR set the pictures are kept there:
// explore_map_start.png and explore_map_trail.png.
#include <gtest/gtest.h>

#include <chrono>

#include "economy/economy.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "explore/explore.h"
#include "feedback/feedback.h"
#include "glass/glass.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/layout.h"
#include "support/picture.h"
#include "support/saves.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

// Where the island's map picture shows world point (x, z) on screen.
glm::vec2 on_screen(eng::World& w, float x, float z) {
    glm::vec2 at{0.0f};
    w.query<const ui::ComputedNode&, const ui::UiGlobalTransform&, eng::With<hud::Minimap>,
            eng::Without<hud::MinimapFrame>>()
        .each([&](const ui::ComputedNode& node, const ui::UiGlobalTransform& placed) {
            const glm::vec2 min = placed.transform_point(glm::vec2(0.0f)) - node.size() * 0.5f;
            at = min + hud::map_uv(x, z, 0) * node.size();
        });
    return at;
}

bool grass(glm::vec3 c) { return c.g > c.r + 0.15f && c.g > c.b + 0.15f; }
// The fog's shade of grass: dim, and no longer green before all.
bool fog(glm::vec3 c) { return c.r < 0.3f && c.g < 0.35f && c.b < 0.35f && c.g < c.b + 0.1f; }

// Pixels of a box 2 `half` px wide around `at`, of the fog and of the grass.
std::pair<int, int> fog_and_grass(const test::Picture& pic, glm::vec2 at, float half_side) {
    const glm::vec2 half(half_side);
    return {test::pixels_where(pic, at - half, at + half, fog), test::pixels_where(pic, at - half, at + half, grass)};
}

}  // namespace

TEST(ExploreGl, TheOpenMapIsDarkButForThePatchAroundTheStartAndTheTrailDriven) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    test::HeadlessApp app{100ms};
    eng::Window win;
    win.resolution = {1600, 900};
    app.in_state(common::AppState::Loading).with_shared_messages();
    app.add_message<economy::Earn>().add_message<feedback::Stamp>().init_resource<economy::Stats>();
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    ui::UiRenderPlugin{}, glass::GlassPlugin{}, ui_kit::UiKitPlugin{}, hud::HudPlugin{},
                    explore::ExplorePlugin{});
    eng::World& w = app.world();
    eng::Camera cam;
    cam.clear_color.kind = eng::ClearKind::Custom;
    cam.clear_color.color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{});
    w.insert_resource(test::flat_layout(2, 2, 4.0f));
    const glm::vec3 start{-400.0f, 4.0f, 200.0f};
    const eng::Entity body = w.spawn(eng::Transform::from_translation(start));
    player::PlayerState state;
    state.body = body;
    w.insert_resource(state);
    app.frames(2);
    app.set_state(common::AppState::Playing);
    app.frames(4);
    hud::HudState& hud = *w.resource_mut<hud::HudState>();
    hud.map_open = true;
    hud.map_zoom = 1.0f;
    hud.map_center = glm::vec2(0.5f);

    const std::optional<eng::ScreenshotCaptured> first = test::capture_window(app, 4, 30);
    ASSERT_TRUE(first);
    test::keep_picture(first->shot, "explore_map_start");
    const test::Picture dark{first->shot};
    // Beside the player's arrow, 45 m off (the boxes reach from 28 m to 62 m): grass; 300 m
    // away and more: the fog.
    for (const glm::vec2 off : {glm::vec2(45.0f, 0.0f), glm::vec2(-45.0f, 0.0f), glm::vec2(0.0f, 45.0f)}) {
        const auto [fogged, green] = fog_and_grass(dark, on_screen(w, start.x + off.x, start.z + off.y), 6.0f);
        EXPECT_GT(green, 100) << off.x << " " << off.y;
        EXPECT_EQ(fogged, 0) << off.x << " " << off.y;
    }
    for (const glm::vec2 far : {glm::vec2(0.0f, 0.0f), glm::vec2(600.0f, -700.0f), glm::vec2(-900.0f, 800.0f)}) {
        const auto [fogged, green] = fog_and_grass(dark, on_screen(w, far.x, far.y), 12.0f);
        EXPECT_GT(fogged, 500) << far.x << " " << far.y;
        EXPECT_EQ(green, 0) << far.x << " " << far.y;
    }

    // A drive 600 m east, a check every 0.4 s.
    for (int step = 1; step <= 20; ++step) {
        w.get_mut<eng::Transform>(body)->translation = start + glm::vec3(30.0f * float(step), 0.0f, 0.0f);
        app.frames(4);
    }
    const std::optional<eng::ScreenshotCaptured> second = test::capture_window(app, 4, 30);
    ASSERT_TRUE(second);
    test::keep_picture(second->shot, "explore_map_trail");
    const test::Picture trail{second->shot};
    for (const float along : {150.0f, 300.0f, 450.0f}) {
        const auto [fogged, green] = fog_and_grass(trail, on_screen(w, start.x + along, start.z + 40.0f), 6.0f);
        EXPECT_GT(green, 100) << along;
        EXPECT_EQ(fogged, 0) << along;
        // Beside the road taken, out of sight: still dark.
        const auto [aside, seen] = fog_and_grass(trail, on_screen(w, start.x + along, start.z + 300.0f), 12.0f);
        EXPECT_GT(aside, 500) << along;
        EXPECT_EQ(seen, 0) << along;
    }
}
