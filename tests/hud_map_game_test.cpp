// The map in the whole game, by real keys and mouse: M opens it on the player, a click drops
// the waypoint's pin and a right click clears it; with a route written in, the minimap lines
// it with purple dots; F2 hides the HUD and F1 opens the help. With QUILL_SHOT_DIR set the
// pictures are kept there: hud_map_pin.png and hud_minimap_route.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/dots.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "route/route.h"
#include "support/game.h"
#include "support/hud_game.h"
#include "support/gl.h"
#include "waypoint/waypoint.h"

namespace {

namespace ui = eng::ui;
using eng::KeyCode;

struct FrameOnScreen {
    glm::vec2 centre;  // physical px
    glm::vec2 size;
};

std::optional<FrameOnScreen> map_frame(test::Game& game) {
    std::optional<FrameOnScreen> found;
    game.world().query<const ui::ComputedNode&, const ui::UiGlobalTransform&, eng::With<hud::MinimapFrame>>().each(
        [&](const ui::ComputedNode& node, const ui::UiGlobalTransform& placed) {
            found = FrameOnScreen{placed.transform_point(glm::vec2(0.0f)), node.size()};
        });
    return found;
}

float scale_factor(test::Game& game) {
    float factor = 1.0f;
    game.world().query<const eng::Window&>().each([&](const eng::Window& w) {
        if (w.scale_factor > 0.0f) factor = w.scale_factor;
    });
    return factor;
}

// Pixels near `colour` (sRGB bytes) within `reach` px of `at`.
int pixels_like(const eng::Screenshot& shot, glm::vec2 at, int reach, glm::ivec3 colour) {
    int n = 0;
    for (int y = std::max(int(at.y) - reach, 0); y < std::min(int(at.y) + reach, int(shot.height)); ++y)
        for (int x = std::max(int(at.x) - reach, 0); x < std::min(int(at.x) + reach, int(shot.width)); ++x) {
            const std::uint8_t* p = &shot.rgba[(std::size_t(y) * shot.width + std::size_t(x)) * 4];
            n += std::abs(p[0] - colour.r) < 40 && std::abs(p[1] - colour.g) < 40 && std::abs(p[2] - colour.b) < 40;
        }
    return n;
}

bool root_hidden(test::Game& game) {
    bool hidden = false;
    game.world().query<const eng::Visibility&, eng::With<hud::HudRoot>>().each(
        [&](const eng::Visibility& v) { hidden = v.mode == eng::Visibility::Hidden; });
    return hidden;
}

bool help_shown(test::Game& game) {
    bool shown = false;
    game.world().query<const ui::Node&, eng::With<hud::HelpPanel>>().each(
        [&](const ui::Node& n) { shown = n.display != ui::Display::None; });
    return shown;
}

eng::CursorGrabMode grab(test::Game& game) {
    eng::CursorGrabMode mode = eng::CursorGrabMode::None;
    game.world().query<const eng::Window&, eng::With<eng::PrimaryWindow>>().each(
        [&](const eng::Window& w) { mode = w.cursor_options.grab_mode; });
    return mode;
}

TEST_F(HudGameGl, TheOpenMapFreesTheCursorAndClosingTakesItBack) {
    test::Game& game = shared_game();
    game.draw_world(false);
    glm::vec2 middle(0.0f);
    game.world().query<const eng::Window&, eng::With<eng::PrimaryWindow>>().each(
        [&](const eng::Window& w) { middle = glm::vec2(w.physical_size) * 0.5f; });
    game.point(middle / scale_factor(game));  // off the HUD's buttons
    game.frames(1);
    game.click(eng::MouseButton::Left);
    ASSERT_EQ(grab(game), eng::CursorGrabMode::Locked) << "a click on the world captures the cursor";
    game.tap(KeyCode::KeyM);
    game.frames(1);
    ASSERT_TRUE(game.world().resource<hud::HudState>()->map_open);
    EXPECT_EQ(grab(game), eng::CursorGrabMode::None) << "the mouse is the map's while it is open";
    EXPECT_FALSE(game.world().resource<common::UiFocus>()->mouse_look);
    game.tap(KeyCode::KeyM);
    game.frames(1);
    EXPECT_EQ(grab(game), eng::CursorGrabMode::Locked) << "closing the map gives the camera the mouse back";
    EXPECT_TRUE(game.world().resource<common::UiFocus>()->mouse_look);
    game.tap(KeyCode::AltLeft);
    EXPECT_EQ(grab(game), eng::CursorGrabMode::None);
}

TEST_F(HudGameGl, TheMapTakesAPinAndTheMinimapShowsTheRoute) {
    test::Game& game = shared_game();
    game.draw_world(false);
    game.seconds(1.0f);
    const glm::vec3 start = game.player_position();

    game.tap(KeyCode::KeyM);
    game.frames(2);
    const hud::HudState* state = game.world().resource<hud::HudState>();
    ASSERT_TRUE(state->map_open);
    EXPECT_FLOAT_EQ(state->map_zoom, 2.0f);
    const glm::vec2 on_player = hud::map_uv(start.x, start.z, hud::MAP_REGION.load());
    EXPECT_NEAR(state->map_center.x, std::clamp(on_player.x, 0.25f, 0.75f), 0.01f);
    EXPECT_NEAR(state->map_center.y, std::clamp(on_player.y, 0.25f, 0.75f), 0.01f);

    // A click 100 px right of the frame's middle: at zoom 2 that is 100 / 720 of half the region east.
    const std::optional<FrameOnScreen> frame = map_frame(game);
    ASSERT_TRUE(frame);
    ASSERT_GT(frame->size.x, 400.0f);
    const float factor = scale_factor(game);
    const glm::vec2 spot = frame->centre + glm::vec2(100.0f, 0.0f) * factor;
    game.point(spot / factor);
    game.frames(1);
    game.click(eng::MouseButton::Left);
    const activities::Waypoint* waypoint = game.world().resource<activities::Waypoint>();
    ASSERT_TRUE(waypoint->target) << "the click set the pin";
    EXPECT_EQ(waypoint->name, "the pin on the map");
    const glm::vec2 centre = game.world().resource<hud::HudState>()->map_center;
    const float east = (centre.x - 0.5f) * 2048.0f + 100.0f * factor / frame->size.x / 2.0f * 2048.0f;
    EXPECT_NEAR(waypoint->target->x, east + 2048.0f * float(hud::MAP_REGION.load()), 2.0f);
    EXPECT_NEAR(waypoint->target->z, (centre.y - 0.5f) * 2048.0f, 2.0f);
    const glm::vec3 pin = *waypoint->target;

    game.frames(2);
    const std::optional<eng::Screenshot> open = game.shot("hud_map_pin");
    ASSERT_TRUE(open);
    // The lavender dot with its white rim, where the click was.
    EXPECT_GT(pixels_like(*open, spot, 8, {178, 122, 255}), 20) << "the pin on the open map";

    game.tap(KeyCode::KeyM);
    game.frames(1);
    EXPECT_FALSE(game.world().resource<hud::HudState>()->map_open);

    // A route from the player to the pin; the planner is not here, so it is written in.
    nav::Route route;
    const glm::vec3 from = game.player_position();
    for (int i = 0; i <= 10; ++i) route.points.push_back(glm::mix(from, pin, float(i) / 10.0f));
    route.remaining = glm::length(pin - from);
    route.destination = pin;
    game.app.insert_resource(route);
    game.frames(3);
    const std::optional<FrameOnScreen> corner = map_frame(game);
    ASSERT_TRUE(corner);
    std::size_t dots = 0;
    game.world().query<const ui::DotMesh&, eng::With<hud::RouteDot>>().each([&](const ui::DotMesh& mesh) {
        dots += mesh.points.size();
        EXPECT_EQ(mesh.color, glm::vec4(0.8f, 0.6f, 1.0f, 1.0f));
    });
    EXPECT_GT(dots, 15u);
    const std::optional<eng::Screenshot> mini = game.shot("hud_minimap_route");
    ASSERT_TRUE(mini);
    // Purple dots run from the arrow in the frame's middle towards the east.
    const glm::vec2 along = corner->centre + glm::vec2(30.0f, 0.0f) * factor;
    EXPECT_GT(pixels_like(*mini, along, 24, {204, 153, 255}), 6) << "purple dots on the minimap";

    // M again, a right click inside the map clears the pin.
    game.tap(KeyCode::KeyM);
    game.frames(2);
    ASSERT_TRUE(game.world().resource<hud::HudState>()->map_open);
    const std::optional<FrameOnScreen> reopened = map_frame(game);
    ASSERT_TRUE(reopened);
    game.point(reopened->centre / factor);
    game.frames(1);
    game.click(eng::MouseButton::Right);
    EXPECT_FALSE(game.world().resource<activities::Waypoint>()->target) << "the right click cleared it";
    game.tap(KeyCode::KeyM);

    game.tap(KeyCode::F2);
    game.frames(1);
    EXPECT_TRUE(root_hidden(game));
    game.tap(KeyCode::F2);
    game.frames(1);
    EXPECT_FALSE(root_hidden(game));
    game.tap(KeyCode::F1);
    game.frames(1);
    EXPECT_TRUE(help_shown(game));
    // F1 again: the help left up would hold the next test's clicks.
    game.tap(KeyCode::F1);
    game.frames(1);
    EXPECT_FALSE(help_shown(game));
}

}  // namespace
