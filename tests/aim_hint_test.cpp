#include "aim_hint/aim_hint.h"

#include <gtest/gtest.h>

#include <string>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "talk/talk.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace {

const eng::Entity kSomeone = eng::Entity::from_bits(0x2A);

}  // namespace

TEST(AimHint, WhatTheCrosshairIsOnAndHowFar) {
    vehicles::Vehicle car;
    car.kind = vehicles::VehicleKind::BeigeSedan;
    vehicles::Vehicle wreck;
    wreck.wrecked = true;
    props::Tree tree;
    props::Tree log;
    log.fallen = true;
    voxel::VoxelBody shop;
    shop.name = "Bakery";
    voxel::VoxelBody rock;
    rock.kind = 2;
    props::Placed ramp{props::ItemKind::Ramp}, block{props::ItemKind::Block}, unknown{props::ItemKind{9}};
    common::Grabbable crate{"Crate"};
    common::Hint snacks{"G: buy a snack ($5)"};
    const std::string far = "\n(too far)";
    const std::string sedan = "F: drive " + std::string(vehicles::vehicle_spec(vehicles::VehicleKind::BeigeSedan).name);

    struct Case {
        const char* what;
        aim_hint::Aimed aimed;
        float distance;
        std::string hint;
    };
    const Case cases[] = {
        {"a vehicle far off", {.vehicle = &car}, 20.0f, sedan},
        {"a wreck", {.vehicle = &wreck}, 2.0f, "A former vehicle"},
        {"a tree at 4 m", {.tree = &tree}, 4.0f, "Tree (punch for Wood)" + far},
        {"a tree at 3.5 m", {.tree = &tree}, 3.5f, "Tree (punch for Wood)"},
        {"a tree at 3.6 m", {.tree = &tree}, 3.6f, "Tree (punch for Wood)" + far},
        {"a log", {.tree = &log}, 1.0f, "Log (punch for Wood)"},
        {"a building", {.body = &shop}, 1.0f, "Bakery (punch to demolish)"},
        {"ore", {.body = &rock}, 1.0f, "Ore deposit (punch to mine)"},
        {"a cow with a hint", {.cow = true, .hint = &snacks}, 1.0f, "Cow (punch to launch, E to carry)"},
        {"a stand's hint", {.hint = &snacks}, 1.0f, "G: buy a snack ($5)"},
        {"a person with a hint", {.hint = &snacks, .pedestrian = true}, 1.0f, "G: buy a snack ($5)"},
        {"a person", {.entity = kSomeone, .pedestrian = true}, 1.0f, talk::npc_name(0x2A) + " (G: talk)"},
        {"a placed ramp", {.placed = &ramp, .grabbable = &crate}, 1.0f, "E: grab Ramp   C: pick up"},
        {"a placed block", {.placed = &block}, 1.0f, "Block  C: pick it up again"},
        {"an unknown placed kind", {.placed = &unknown, .grabbable = &crate}, 1.0f, "E: grab Crate"},
        {"a crate", {.grabbable = &crate}, 5.0f, "E: grab Crate" + far},
        {"the ground", {.ground = true}, 1.0f, "Ground (punch to dig, RMB to place)"},
        {"nothing known", {}, 9.0f, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(aim_hint::aimed_hint(c.aimed, c.distance), c.hint) << c.what;

    common::Grabbable cone{"Cone"};
    EXPECT_EQ(aim_hint::holding_hint(&cone), "Holding: Cone\nLMB throw  E drop");
    EXPECT_EQ(aim_hint::holding_hint(nullptr), "Holding: thing\nLMB throw  E drop");
}

namespace {

struct AimApp {
    test::HeadlessApp app;
    eng::Entity body, crosshair, panel, text, tree;

    AimApp() {
        app.in_state(common::AppState::Playing);
        app.add_plugins(aim_hint::AimHintPlugin{});
        auto& w = app.world();
        body = w.spawn(player::Player{}, eng::GlobalTransform{});
        crosshair = w.spawn(hud::Crosshair{}, eng::Visibility{});
        panel = w.spawn(hud::AimHint{}, eng::Visibility{eng::Visibility::Hidden});
        text = w.spawn(hud::AimHintText{}, eng::ui::Text{});
        tree = w.spawn(props::Tree{});
        player::PlayerState p;
        p.body = body;
        p.aim = player::Aim{tree, {0.0f, 0.0f, 4.0f}};
        app.insert_resource(std::move(p));
    }
    player::PlayerState& player() { return *app.world().resource_mut<player::PlayerState>(); }
    eng::Visibility::Mode shown(eng::Entity e) { return app.world().get<eng::Visibility>(e)->mode; }
    const std::string& hint() { return app.world().get<eng::ui::Text>(text)->text; }
};

}  // namespace

TEST(AimHint, TheNodesFollowThePlayer) {
    AimApp a;
    a.app.update();
    EXPECT_EQ(a.hint(), "Tree (punch for Wood)\n(too far)");
    EXPECT_EQ(a.shown(a.crosshair), eng::Visibility::Inherited);
    EXPECT_EQ(a.shown(a.panel), eng::Visibility::Inherited);

    // Holding something while aiming at the tree: the holding line, never "(too
    // far)".
    const eng::Entity ball = a.app.world().spawn(common::Grabbable{"Beach Ball"});
    a.player().held = ball;
    a.app.update();
    EXPECT_EQ(a.hint(), "Holding: Beach Ball\nLMB throw  E drop");

    // At the wheel everything goes, whatever is aimed at.
    a.player().vehicle = a.app.world().spawn(eng::Transform{});
    a.app.update();
    EXPECT_EQ(a.hint(), "");
    EXPECT_EQ(a.shown(a.crosshair), eng::Visibility::Hidden);
    EXPECT_EQ(a.shown(a.panel), eng::Visibility::Hidden);

    // A scripted camera shot hides it on foot too.
    a.player().vehicle.reset();
    camera::CamRig rig;
    rig.override_pose = std::pair{glm::vec3(0.0f), glm::vec3(1.0f)};
    a.app.insert_resource(std::move(rig));
    a.app.update();
    EXPECT_EQ(a.shown(a.crosshair), eng::Visibility::Hidden);
    EXPECT_EQ(a.hint(), "");
}
