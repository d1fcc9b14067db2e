// Out of the game and back in the whole game: eleven punches at one spot of the ground dig
// through to the developer room, the portal there brings the player back where he dug, and
// each level below shows from its arrival with its hum and its light. With QUILL_SHOT_DIR set
// the pictures are kept there: realities_room.png and realities_level_1.png to _4.png.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "camera/camera.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "player_state/player_state.h"
#include "realities/realities.h"
#include "support/game.h"
#include "support/hud_game.h"

namespace {

using test::heard;

void teleport(eng::World& w, glm::vec3 to) {
    const eng::Entity body = *w.resource<player::PlayerState>()->body;
    w.get_mut<eng::Transform>(body)->translation = to;
    if (eng::Position* p = w.get_mut<eng::Position>(body)) p->value = to;
    if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
    // The camera jumps with him rather than gliding the whole way.
    w.resource_mut<camera::CamRig>()->snapped = false;
}

float camera_light(eng::World& w) {
    float light = -1.0f;
    w.query<const eng::GeneratedEnvironmentMapLight&, eng::With<common::MainCamera>>().each(
        [&](const eng::GeneratedEnvironmentMapLight& l) { light = l.intensity; });
    return light;
}

// The share of a picture's pixels that are not near black: a level drawn, not the void.
float lit_share(const eng::Screenshot& shot) {
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 3 < shot.rgba.size(); i += 4)
        lit += shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2] > 60;
    return float(lit) / float(shot.rgba.size() / 4);
}

struct Trip {
    explicit Trip(eng::World& w) : w(w) {
        glitches::feature_toggles(*w.resource_mut<economy::Stats>()) &= ~(1u << glitches::kOutOfBoundsFeature);
    }
    ~Trip() {
        glitches::feature_toggles(*w.resource_mut<economy::Stats>()) |= 1u << glitches::kOutOfBoundsFeature;
        w.resource_mut<camera::CamRig>()->override_pose.reset();
    }
    eng::World& w;
};

TEST_F(HudGameGl, ElevenPunchesDigOutToTheRoomAndItsPortalBringsThePlayerBack) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    Trip trip(w);
    // No trip made yet, whatever the suite's tests before made: a first dig goes to the room.
    glitches::Glitches& g = *w.resource_mut<glitches::Glitches>();
    g.dev_room_trips = 0;
    g.last_destination = 255;
    test::Heard<common::Notify> notices;
    game.each_frame = [&] { notices.take(w); };
    game.draw_world(false);
    const glm::vec3 me = game.player_position();
    const glm::vec3 spot(me.x, game.ground(me.x, me.z - 1.4f), me.z - 1.4f);
    game.look(me + glm::vec3(0.0f, 1.6f, 1.2f), spot);
    game.frames(3);
    for (int i = 0; i < 11 && !heard(notices, "YOU DUG STRAIGHT DOWN"); ++i) {
        game.click(eng::MouseButton::Left);
        game.seconds(0.35f);
    }
    EXPECT_TRUE(heard(notices, "THE GROUND FEELS THIN HERE"));
    EXPECT_TRUE(heard(notices, "NEVER DIG STRAIGHT DOWN"));
    ASSERT_TRUE(heard(notices, "YOU DUG STRAIGHT DOWN"));
    w.resource_mut<camera::CamRig>()->override_pose.reset();
    game.frames(2);
    EXPECT_TRUE(heard(notices, "YOU HAVE LEFT THE GAME"));
    const glm::vec3 down = game.player_position();
    EXPECT_EQ(realities::room_index_at(down), 0u);
    game.seconds(3.0f);
    EXPECT_NEAR(game.player_position().y, -419.17f, 0.6f) << "fallen to the room's floor";
    EXPECT_EQ(w.resource<realities::Ambience>()->room, 0u);

    game.draw_world(true);
    const std::optional<eng::Screenshot> room = game.shot("realities_room");
    ASSERT_TRUE(room);
    EXPECT_GT(lit_share(*room), 0.3f) << "the grey hall is lit";
    game.draw_world(false);

    // A few steps into the ring.
    teleport(w, {0.0f, -419.0f, -35.5f});
    game.frames(2);
    w.resource_mut<camera::CamRig>()->yaw = 0.0f;
    game.key(eng::KeyCode::KeyW, true);
    for (int i = 0; i < 40 && !heard(notices, "WELCOME BACK TO THE GAME"); ++i) game.seconds(0.25f);
    game.key(eng::KeyCode::KeyW, false);
    ASSERT_TRUE(heard(notices, "WELCOME BACK TO THE GAME"));
    game.frames(2);
    const glm::vec3 home = game.player_position();
    EXPECT_NEAR(home.x, spot.x, 1.7f);
    EXPECT_NEAR(home.z, spot.z, 1.7f);
    EXPECT_GT(home.y, game.ground(home.x, home.z) - 0.5f) << "back on the island";
}

TEST_F(HudGameGl, EachLevelShowsFromItsArrivalWithItsHumAndItsLight) {
    test::Game& game = shared_game();
    eng::World& w = game.world();
    test::quiet_progress(w);
    Trip trip(w);
    struct Level {
        std::uint8_t d;
        float hum;
        float light;
        float lit;  // the Void is mostly black by design
    };
    for (const Level l : {Level{1, 0.32f, 260.0f, 0.05f}, Level{2, 0.07f, 650.0f, 0.05f},
                          Level{3, 0.22f, 52.0f, 0.002f}, Level{4, 0.0f, 195.00002f, 0.05f}}) {
        game.draw_world(false);
        game.send(glitches::EnterDevRoom{game.player_position(), l.d});
        game.seconds(1.5f);
        EXPECT_EQ(realities::room_index_at(game.player_position()), l.d);
        EXPECT_EQ(w.resource<realities::Ambience>()->room, l.d);
        EXPECT_FLOAT_EQ(w.resource<realities::Ambience>()->volume, l.hum);
        EXPECT_FLOAT_EQ(camera_light(w), l.light);
        game.draw_world(true);
        const std::optional<eng::Screenshot> shot = game.shot("realities_level_" + std::to_string(l.d));
        ASSERT_TRUE(shot);
        EXPECT_GT(lit_share(*shot), l.lit) << "level " << int(l.d) << " is drawn";
    }
    game.draw_world(false);
    // Home the way the suite's reset would have it: the light follows the camera out.
    teleport(w, w.resource<glitches::Glitches>()->return_point);
    game.frames(3);
    EXPECT_EQ(w.resource<realities::Ambience>()->room, realities::kNoRoom);
    EXPECT_FLOAT_EQ(camera_light(w), 1300.0f);
}

}  // namespace
