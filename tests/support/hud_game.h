#pragma once
// The suite of the HUD in the whole game, whose tests live in more than one file: one game for
// all of them, the HUD's screens closed, the pin cleared and the player back where play began,
// on foot, between tests.
#include <optional>

#include "camera/camera.h"
#include "engine/physics.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "route/route.h"
#include "support/game.h"
#include "waypoint/waypoint.h"

namespace test {

class HudGame : public GameSuite {
protected:
    void SetUp() override {
        GameSuite::SetUp();
        if (HasFatalFailure()) return;
        eng::World& w = shared_game().world();
        hud::HudState& hud = *w.resource_mut<hud::HudState>();
        hud.hidden = hud.map_open = hud.help_open = false;
        *w.resource_mut<activities::Waypoint>() = activities::Waypoint{};
        *w.resource_mut<nav::Route>() = nav::Route{};
        back_to_the_start(w);
        // Passers-by wander into the frame and stop to talk: their bubbles are panels too.
        empty_streets(w);
        shared_game().frames(2);
    }

private:
    // Where the body stood and the camera looked as the first test began.
    struct Start {
        glm::vec3 at;
        float yaw, pitch;
    };
    static void back_to_the_start(eng::World& w) {
        static std::optional<Start> start;
        const player::PlayerState& p = *w.resource<player::PlayerState>();
        camera::CamRig& rig = *w.resource_mut<camera::CamRig>();
        if (!p.body || p.vehicle) return;
        const eng::Entity body = *p.body;
        if (!start) {
            start = Start{w.get<eng::Transform>(body)->translation, rig.yaw, rig.pitch};
            return;
        }
        w.get_mut<eng::Transform>(body)->translation = start->at;
        if (eng::Position* pos = w.get_mut<eng::Position>(body)) pos->value = start->at;
        if (eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
        rig.yaw = start->yaw;
        rig.pitch = start->pitch;
    }
};

}  // namespace test

using HudGameGl = test::HudGame;
