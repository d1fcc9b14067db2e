#pragma once
// The suite of the HUD in the whole game, whose tests live in more than one file: one game for
// all of them, the HUD's screens closed and the pin cleared between tests.
#include "hud/hud.h"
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
        // Passers-by wander into the frame and stop to talk: their bubbles are panels too.
        empty_streets(w);
        shared_game().frames(2);
    }
};

}  // namespace test

using HudGameGl = test::HudGame;
