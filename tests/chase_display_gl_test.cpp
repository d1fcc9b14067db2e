// The police chip and the minimap's chase marks as the HUD draws them: three gold stars and
// the timer in the column, dimmed while the police search; three dots and the round search
// circle on the minimap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "chase/display.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "glass/glass.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/layout.h"
#include "support/picture.h"
#include "ui_kit/ui_kit.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;

struct ChaseHud {
    test::HeadlessApp app{100ms};

    ChaseHud() {
        eng::Window win;
        win.resolution = {1600, 900};
        app.in_state(common::AppState::Loading).with_shared_messages();
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                        ui::UiRenderPlugin{}, glass::GlassPlugin{}, ui_kit::UiKitPlugin{}, hud::HudPlugin{});
        app.init_resource<chase::Wanted>();
        app.add_systems(eng::Update, eng::systems<chase::build_wanted_hud, chase::update_wanted_hud,
                                                  chase::update_map_search_zone>()
                                         .chain()
                                         .run_if(eng::in_state(common::AppState::Playing)));
        eng::World& w = app.world();
        eng::Camera cam;
        cam.clear_color.kind = eng::ClearKind::Custom;
        cam.clear_color.color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{});
        w.insert_resource(test::flat_layout(2, 2, 4.0f));
        app.frames(2);
        app.set_state(common::AppState::Playing);
    }
    chase::Wanted& wanted() { return *app.world().resource_mut<chase::Wanted>(); }
    // Where a node is drawn: its laid-out size about its centre after its transform moved it.
    ui::Rect drawn(eng::Entity e) {
        const glm::vec2 size = app.world().get<ui::ComputedNode>(e)->layout.size;
        const glm::vec2 centre = app.world().get<ui::UiGlobalTransform>(e)->transform_point(glm::vec2(0.0f));
        return {centre - size * 0.5f, centre + size * 0.5f};
    }
    template <typename T>
    ui::Rect rect_of(const T& pick) {
        eng::Entity found{};
        app.world().query<eng::Entity, const T&>().each([&](eng::Entity e, const T& t) {
            if (t.index == pick.index) found = e;
        });
        return drawn(found);
    }
    template <typename Marker>
    eng::Entity one() {
        eng::Entity found{};
        app.world().query<eng::Entity, eng::With<Marker>>().each([&](eng::Entity e) { found = e; });
        return found;
    }
    // From now on every frame falls where sin(4t) = −1: the searching stars' dim phase.
    void hold_in_dim_phase() {
        const double quarter = std::numbers::pi / 2.0;  // the period of sin(4t)
        const double t = app.world().resource<eng::Time>()->elapsed_secs_f64();
        double step = 3.0 * quarter / 4.0 - std::fmod(t, quarter);
        if (step < 0.05) step += quarter;
        step_by(std::chrono::duration<double>(step));
        app.frames(1);
        step_by(std::chrono::duration<double>(quarter));
    }
    void step_by(std::chrono::duration<double> d) {
        const auto frame = std::chrono::duration_cast<eng::Duration>(d);
        app.world().insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = frame;
    }
};

glm::vec2 middle(ui::Rect r) { return (r.min + r.max) * 0.5f; }

// Gold: red well above blue.
float goldness(glm::vec3 c) { return c.r - c.b; }

float brightest_gold(const test::Picture& pic, ui::Rect r) {
    float best = -1.0f;
    for (int y = int(r.min.y) + 3; y < int(r.max.y) - 3; ++y)
        for (int x = int(r.min.x) + 3; x < int(r.max.x) - 3; ++x) best = std::max(best, goldness(pic.at(x, y)));
    return best;
}

}  // namespace

TEST(ChaseDisplayGl, TheChipShowsThreeStarsAndTheTimerThenDimsWhileSearching) {
    ASSERT_TRUE(test::has_gl());
    ChaseHud hud;
    eng::World& w = hud.app.world();
    hud.wanted().stars = 3.5f;
    hud.wanted().chase_time = 65.4f;
    // Three police cars round the middle of the island, which the minimap centres with no player.
    for (const glm::vec3 at : {glm::vec3(0.0f, 0.0f, -150.0f), glm::vec3(150.0f, 0.0f, 0.0f),
                               glm::vec3(-150.0f, 0.0f, 150.0f)})
        w.spawn(chase::Chaser::police_car(), eng::Transform::from_translation(at));

    std::optional<eng::ScreenshotCaptured> got = test::capture_window(hud.app, 24, 34);
    ASSERT_TRUE(got);
    std::vector<float> lit;
    {
        test::keep_picture(got->shot, "chase_chip_in_sight");
        const test::Picture pic{got->shot};
        const ui::Rect chip = hud.drawn(hud.one<chase::WantedChip>());
        ASSERT_GT(chip.size().x, 100.0f);
        EXPECT_LT(chip.max.x, 800.0f);  // in the column on the left
        for (std::uint8_t i = 0; i < 5; ++i) lit.push_back(brightest_gold(pic, hud.rect_of(chase::WantedStar{i})));
        for (int i = 0; i < 3; ++i) EXPECT_GT(lit[i], 0.5f) << i;
        for (int i = 3; i < 5; ++i) EXPECT_LT(lit[i], 0.25f) << i;
        // The timer in pale letters.
        const eng::Entity note = hud.one<chase::WantedNote>();
        EXPECT_EQ(w.get<ui::Text>(note)->text, "1:05  HOLD I: GIVE UP");
        const ui::Rect text = hud.drawn(note);
        EXPECT_GT(text.size().x, 100.0f);
        EXPECT_GT(test::pixels_where(pic, text.min, text.max, [](glm::vec3 c) { return c.r > 0.45f && c.b > 0.45f; }),
                  60);
        // The three dots in their blue, and no search circle while the police see the player.
        for (std::uint32_t i = 0; i < 3; ++i) {
            const glm::vec2 mid = middle(hud.rect_of(chase::PoliceDot{i}));
            const glm::vec3 c = pic.at(int(mid.x), int(mid.y));
            EXPECT_GT(c.b, 0.8f) << i;
            EXPECT_GT(c.g, 0.6f) << i;
            EXPECT_LT(c.r, 0.55f) << i;
        }
        EXPECT_EQ(w.get<ui::Node>(hud.one<chase::SearchZone>())->display, ui::Display::None);
    }

    // Out of sight: the circle round where they last saw the player, the stars dimmed.
    hud.wanted().unseen = 1.0f;
    hud.wanted().last_seen = {0.0f, 0.0f, 60.0f};
    hud.hold_in_dim_phase();
    got = test::capture_window(hud.app, 2, 12);
    ASSERT_TRUE(got);
    test::keep_picture(got->shot, "chase_chip_searching");
    const test::Picture pic{got->shot};
    for (std::uint8_t i = 0; i < 3; ++i)
        EXPECT_LT(brightest_gold(pic, hud.rect_of(chase::WantedStar{i})), lit[i] - 0.2f) << int(i);
    const ui::Rect zone = hud.drawn(hud.one<chase::SearchZone>());
    // 170 m of the 546 px picture's 2048 m.
    EXPECT_NEAR(zone.size().x, 170.0f * 546.0f / 2048.0f, 2.0f);
    const glm::vec2 top{middle(zone).x, zone.min.y + 1.0f};
    const glm::vec3 rim = pic.at(int(top.x), int(top.y));
    EXPECT_GT(rim.b, rim.r + 0.2f) << "the circle's blue rim";
    // Round: its bounding box's corner shows the map as it is just outside the box.
    const glm::vec3 corner = pic.at(int(zone.min.x) + 2, int(zone.min.y) + 2);
    const glm::vec3 outside = pic.at(int(zone.min.x) - 3, int(zone.min.y) - 3);
    EXPECT_LT(glm::length(corner - outside), 0.08f);
    EXPECT_EQ(w.get<ui::Text>(hud.one<chase::WantedNote>())->text, "SEARCHING...  1:05");
}
