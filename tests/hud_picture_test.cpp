// The whole HUD tree on a 1600 × 900 window, as a player sees it when play starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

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
#include "support/picture.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

// A tenth of a second a frame; the kit's animations take at most a twentieth of it, so the
// tree's entrance has settled after twenty frames.
struct HudScene {
    test::HeadlessApp app{100ms};
    eng::Handle<eng::Image> map, arrow;

    HudScene() {
        eng::Window win;
        win.resolution = {1600, 900};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                        ui::UiRenderPlugin{}, glass::GlassPlugin{}, ui_kit::UiKitPlugin{});
        eng::World& w = app.world();
        eng::Camera cam;
        cam.clear_color.kind = eng::ClearKind::Custom;
        cam.clear_color.color = eng::srgb_to_linear(glm::vec4(0.35f, 0.55f, 0.75f, 1.0f));
        w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{});

        auto& images = *w.resource_mut<eng::Assets<eng::Image>>();
        map = images.add(eng::Image::filled(8, 8, glm::u8vec4(60, 200, 90, 255)));
        arrow = images.add(eng::Image::filled(8, 8, glm::u8vec4(255, 255, 255, 255)));

        worldgen::IslandLayout layout;
        worldgen::Town town;
        town.name = "Dorvelton";
        layout.towns = {town};

        ui::Node full;
        full.position_type = ui::PositionType::Absolute;
        full.width = ui::Val::percent(100.0f);
        full.height = ui::Val::percent(100.0f);
        const eng::Entity root = w.spawn(full, hud::HudRoot{}, ui::Pickable::ignore(), eng::Visibility{});
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        hud::build_hud_tree(commands, root, {map.id(), arrow.id()}, layout);
        queue.apply(w);
        face_north();
    }

    // What the compass system does while the camera looks north: two px per degree
    // either side of the middle.
    void face_north() {
        eng::World& w = app.world();
        auto q = w.query<const hud::CompassHeading&, ui::Node&>();
        q.each([](const hud::CompassHeading& h, ui::Node& n) {
            float d = float(h.index) * 45.0f;
            if (d >= 180.0f) d -= 360.0f;
            n.left = ui::Val::px(280.0f + 2.0f * d);
        });
    }

    template <typename T>
    eng::Entity one() {
        auto q = app.world().query<eng::Entity, eng::With<T>>();
        return *q.single();
    }
    // A node's centre on screen, in window pixels.
    glm::vec2 centre_of(eng::Entity e) {
        return app.world().get<ui::UiGlobalTransform>(e)->transform_point(glm::vec2(0.0f));
    }
    ui::Rect rect_of(eng::Entity e) { return app.world().get<ui::ComputedNode>(e)->layout.rect(); }
};

bool reddish(glm::vec3 c) { return c.r > 0.8f && c.g < 0.6f && c.b < 0.5f; }

}  // namespace

TEST(HudGl, TheWholeTreeAtTheStartOfPlay) {
    ASSERT_TRUE(test::has_gl());
    HudScene scene;
    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(scene.app, 24, 34);
    ASSERT_TRUE(got);
    const test::Picture pic{got->shot};
    ASSERT_EQ(got->shot.width, 1600u);
    ASSERT_EQ(got->shot.height, 900u);

    // The crosshair: white on the screen's centre, its dark rim 5 px out.
    EXPECT_GT(pic.at(800, 450).r, 0.9f);
    EXPECT_GT(pic.at(800, 450).b, 0.9f);
    EXPECT_LT(pic.at(804, 450).r, 0.5f);
    EXPECT_GT(pic.at(812, 450).b, 0.6f);  // beyond it the world

    // The red "N" in the compass's middle, and no red anywhere else along its letters.
    const ui::Rect compass = scene.rect_of(scene.one<hud::Compass>());
    int red_n = 0, red_elsewhere = 0;
    for (int y = int(compass.min.y) + 10; y < int(compass.max.y) - 4; ++y)
        for (int x = int(compass.min.x) + 20; x < int(compass.max.x) - 20; ++x) {
            if (!reddish(pic.at(x, y))) continue;
            (std::abs(x - 800) < 10 ? red_n : red_elsewhere) += 1;
        }
    EXPECT_GT(red_n, 12);
    EXPECT_EQ(red_elsewhere, 0);

    // The gold coin beside the money, left of its "$".
    eng::World& w = scene.app.world();
    const eng::Entity coin = w.get<eng::Children>(scene.one<hud::MoneyPanel>())->list.at(0);
    const glm::vec2 c = scene.centre_of(coin);
    EXPECT_NEAR(c.x, 16.0f + 1.5f + 8.0f + 17.0f, 1.5f);  // the column has slid into place
    const glm::vec3 gold = pic.at(int(c.x) - 10, int(c.y));
    EXPECT_GT(gold.r, 0.75f);
    EXPECT_GT(gold.g, 0.55f);
    EXPECT_LT(gold.b, 0.45f);
    EXPECT_GT(gold.r, gold.b + 0.4f);

    // The combo panel waits out of sight for the first combo: the world shows where it is.
    const glm::vec2 combo = scene.centre_of(scene.one<hud::ComboPanel>());
    EXPECT_GT(pic.at(int(combo.x), int(combo.y)).b, 0.7f);

    // The map shows its picture inside the frame; the hint is not up yet.
    const ui::Rect frame = scene.rect_of(scene.one<hud::MinimapFrame>());
    const glm::ivec2 spot(int(frame.min.x) + 40, int(frame.min.y) + 8);
    const glm::vec3 map = pic.at(spot.x, spot.y);
    EXPECT_GT(map.g, 0.6f);
    EXPECT_GT(map.g, map.r + 0.3f);

    // Opened with the map, the hint darkens the map's top though it comes before the map.
    w.get_mut<ui::Node>(scene.one<hud::MapHint>())->display = ui::Display::Flex;
    scene.app.update();  // the first picture's message leaves the queue
    scene.app.update();
    const std::optional<eng::ScreenshotCaptured> again = test::capture_window(scene.app, 2, 10);
    ASSERT_TRUE(again);
    const test::Picture shown{again->shot};
    const ui::Rect hint_now = scene.rect_of(scene.one<hud::MapHint>());
    EXPECT_TRUE(hint_now.contains(glm::vec2(spot) + 0.5f));
    const glm::vec3 dimmed = shown.at(spot.x, spot.y);
    EXPECT_LT(dimmed.g, map.g * 0.65f);
    EXPECT_GT(dimmed.g, 0.1f);  // the map still shows through
}
