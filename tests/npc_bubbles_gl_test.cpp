// Speech bubbles drawn over their speakers on a 1600 x 900 window.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/render.h"
#include "engine/window.h"
#include "npc/npc.h"
#include "support/app.h"
#include "support/gl.h"
#include "support/picture.h"

namespace {

namespace ui = eng::ui;
using namespace std::chrono_literals;
using chatter::code;

struct Sender {
    std::vector<npc::Say> says;
};

void send_pending(eng::ResMut<Sender> pending, eng::MessageWriter<npc::Say> out) {
    for (npc::Say& s : pending->says) out.write(std::move(s));
    pending->says.clear();
}

}  // namespace

TEST(NpcBubblesGl, TintedBubblesWithTheirLinesOverTheSpeakers) {
    ASSERT_TRUE(test::has_gl());
    test::HeadlessApp app{50ms};
    eng::Window win;
    win.resolution = {1600, 900};
    app.with_shared_messages().in_state(common::AppState::Playing);
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    ui::UiRenderPlugin{});
    app.insert_resource(chatter::build_chatter_state(
        {chatter::LineRow{{"Lovely weather for a {walk|wander}."}, code(chatter::Topic::Idle),
                          code(chatter::SpeakerKind::Local), 255, 0},
         chatter::LineRow{{"Freeze! Hands where I can see them!"}, code(chatter::Topic::Freeze),
                          code(chatter::SpeakerKind::Cop), 255, 0}},
        3));
    app.init_resource<chatter::Overheard>().init_resource<economy::Stats>().init_resource<Sender>();
    app.add_plugins(npc::NpcPlugin{});
    app.add_systems(eng::First, eng::systems<send_pending>());

    eng::World& w = app.world();
    eng::Camera cam;
    cam.clear_color = {eng::ClearKind::Custom, eng::srgb_to_linear(glm::vec4(0.35f, 0.55f, 0.75f, 1.0f))};
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None, eng::Transform{}, eng::GlobalTransform{},
            common::MainCamera{});
    const eng::Entity local = w.spawn(eng::Transform::from_xyz(-4.0f, -1.6f, -12.0f), eng::GlobalTransform{});
    const eng::Entity cop = w.spawn(eng::Transform::from_xyz(5.0f, -1.6f, -18.0f), eng::GlobalTransform{});
    app.frames(2);
    w.resource_mut<Sender>()->says = {chatter::say_line_ref(local, code(chatter::SpeakerKind::Local),
                                                            code(chatter::Topic::Idle), 2.2f),
                                      chatter::say_line_ref(cop, code(chatter::SpeakerKind::Cop),
                                                            code(chatter::Topic::Freeze), 2.2f)};
    const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 16, 30);
    ASSERT_TRUE(got);
    const test::Picture pic{got->shot};

    struct Shown {
        eng::Entity speaker;
        ui::Rect rect;
    };
    std::vector<Shown> shown;
    w.query<const npc::Bubble&, const ui::ComputedNode&, const eng::Visibility&>().each(
        [&](const npc::Bubble& b, const ui::ComputedNode& c, const eng::Visibility& v) {
            if (v.mode == eng::Visibility::Inherited) shown.push_back({b.speaker, c.layout.rect()});
        });
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        const bool is_cop = s.speaker == cop;
        // The local stands left of the middle, the officer right; both bubbles above the horizon.
        EXPECT_EQ((s.rect.min.x + s.rect.max.x) * 0.5f > 800.0f, is_cop);
        EXPECT_LT(s.rect.max.y, 450.0f);
        int light = 0, dark = 0, inside = 0;
        for (int y = int(s.rect.min.y) + 3; y < int(s.rect.max.y) - 3; ++y)
            for (int x = int(s.rect.min.x) + 3; x < int(s.rect.max.x) - 3; ++x) {
                const glm::vec3 c = pic.at(x, y);
                ++inside;
                light += c.r > 0.8f && c.g > 0.8f && c.b > 0.8f;
                dark += c.r < 0.35f && c.g < 0.35f && c.b < 0.35f;
            }
        ASSERT_GT(inside, 200);
        EXPECT_GT(light, inside / 2) << "the box";
        EXPECT_GT(dark, 20) << "the letters";
        // The officer's box is pale blue: less red than blue, unlike the local's white.
        const glm::vec3 corner = pic.at(int(s.rect.min.x) + 4, int(s.rect.min.y) + 4);
        if (is_cop) {
            EXPECT_LT(corner.r, corner.b - 0.05f);
        } else {
            EXPECT_NEAR(corner.r, corner.b, 0.06f);
        }
    }
    // Away from the bubbles the sky shows.
    const glm::vec3 sky = pic.at(800, 800);
    EXPECT_GT(sky.b, sky.r + 0.2f);
}
