// The live panels on the whole tree at 1600 × 900: the money, the clock, a popup and a
// coin on its way to the counter, as the player sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "glass/glass.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/picture.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

struct PanelScene {
    test::HeadlessApp app{100ms};

    PanelScene() {
        eng::Window win;
        win.resolution = {1600, 900};
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<common::Shake>();
        app.add_message<economy::Earn>();
        app.init_resource<common::UiFocus>();
        app.insert_resource(economy::Stats{});
        app.insert_resource(sky::TimeOfDay{0.5f, 1200.0f, 1.0f, 2});
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                        ui::UiRenderPlugin{}, glass::GlassPlugin{}, ui_kit::UiKitPlugin{}, hud::HudPlugin{},
                        juice::JuicePlugin{});
        eng::World& w = app.world();
        w.resource_mut<economy::Stats>()->money = 0;
        eng::Camera cam;
        cam.clear_color.kind = eng::ClearKind::Custom;
        cam.clear_color.color = eng::srgb_to_linear(glm::vec4(0.35f, 0.55f, 0.75f, 1.0f));
        w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{});

        auto& images = *w.resource_mut<eng::Assets<eng::Image>>();
        const eng::Handle<eng::Image> map = images.add(eng::Image::filled(8, 8, glm::u8vec4(60, 200, 90, 255)));
        const eng::Handle<eng::Image> arrow = images.add(eng::Image::filled(8, 8, glm::u8vec4(255, 255, 255, 255)));
        ui::Node full;
        full.position_type = ui::PositionType::Absolute;
        full.width = ui::Val::percent(100.0f);
        full.height = ui::Val::percent(100.0f);
        const eng::Entity root = w.spawn(full, hud::HudRoot{}, ui::Pickable::ignore(), eng::Visibility{});
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        hud::build_hud_tree(commands, root, {map.id(), arrow.id()}, worldgen::IslandLayout{});
        queue.apply(w);
        // Keep the handles alive with the scene.
        map_ = map;
        arrow_ = arrow;
    }

    template <typename T>
    eng::Entity one() {
        return *app.world().query<eng::Entity, eng::With<T>>().single();
    }
    ui::Rect rect_of(eng::Entity e) { return app.world().get<ui::ComputedNode>(e)->layout.rect(); }
    // Where a node that flies by its transform is drawn: its laid-out box about its drawn centre.
    ui::Rect drawn_rect_of(eng::Entity e) {
        const glm::vec2 centre{app.world().get<ui::UiGlobalTransform>(e)->matrix[2]};
        const glm::vec2 half = app.world().get<ui::ComputedNode>(e)->layout.size * 0.5f;
        return {centre - half, centre + half};
    }

    eng::Handle<eng::Image> map_, arrow_;
};

// Pixels of `pic` inside `r` for which `match` holds.
template <typename F>
int count_in(const test::Picture& pic, ui::Rect r, F match) {
    int n = 0;
    for (int y = int(r.min.y); y < int(r.max.y); ++y)
        for (int x = int(r.min.x); x < int(r.max.x); ++x)
            if (pic.inside({float(x), float(y)}) && match(pic.at(x, y))) ++n;
    return n;
}

}  // namespace

TEST(HudGl, MoneyClockAPopupAndACoinInFlight) {
    ASSERT_TRUE(test::has_gl());
    PanelScene scene;
    eng::World& w = scene.app.world();
    scene.app.frames(32);  // past the coins' quiet start, the tree slid into place

    // $15 earned: one coin leaves, and the counter holds it back.
    w.resource_mut<economy::Stats>()->money = 15;
    scene.app.update();
    std::optional<eng::Entity> coin = w.query<eng::Entity, eng::With<juice::Coin>>().single();
    ASSERT_TRUE(coin);
    // Held half way along its path.
    juice::Coin& c = *w.get_mut<juice::Coin>(*coin);
    c.t = 0.5f;
    c.duration = 1e9f;

    w.write_message(common::Notify{"+$40 Wheel off", 1});
    scene.app.frames(3);
    w.resource_mut<eng::VirtualTime>()->pause();  // the popup holds still, fully in

    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(scene.app, 10, 20);
    ASSERT_TRUE(got);
    const test::Picture pic{got->shot};

    EXPECT_EQ(w.get<ui::Text>(scene.one<hud::TopLeftMoney>())->text, "0");
    const auto mint = [](glm::vec3 p) { return p.g > 0.8f && p.r < 0.8f && p.b < 0.8f && p.g > p.b + 0.15f; };
    EXPECT_GT(count_in(pic, scene.rect_of(scene.one<hud::TopLeftMoney>()), mint), 15);

    EXPECT_EQ(w.get<ui::Text>(scene.one<hud::TopLeftClock>())->text, "WED 12:00  day");
    // Small dim letters over the glass: clearly lighter than the panel behind them.
    const auto light = [](glm::vec3 p) { return p.r > 0.45f && p.g > 0.5f && p.b > 0.6f; };
    EXPECT_GT(count_in(pic, scene.rect_of(scene.one<hud::TopLeftClock>()), light), 30);

    // The popup: green letters a little above 60 % of the screen, left of the middle.
    const eng::Entity popup = scene.one<hud::Popup>();
    const ui::Rect pr = scene.rect_of(popup);
    EXPECT_NEAR(pr.min.x, 0.49f * 1600.0f, 2.0f);
    EXPECT_LT(pr.min.y, 0.6f * 900.0f);
    EXPECT_GT(pr.min.y, 0.55f * 900.0f);
    EXPECT_GT(count_in(pic, pr, mint), 40);

    // The coin: a gold disc between where it started and the counter.
    const ui::Rect cr = scene.drawn_rect_of(*coin);
    const glm::vec2 centre = (cr.min + cr.max) * 0.5f;
    EXPECT_LT(centre.x, c.start.x);
    EXPECT_LT(centre.y, c.start.y);
    const auto gold = [](glm::vec3 p) { return p.r > 0.85f && p.g > 0.55f && p.b < 0.45f; };
    EXPECT_GT(count_in(pic, cr, gold), 100);
}
