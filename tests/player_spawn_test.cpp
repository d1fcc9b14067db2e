// The player's start: body, starter truck, camera and notices on entering play, and entering
// play again over an earlier play's leftovers.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "characters/assets.h"
#include "economy/economy.h"
#include "engine/render.h"
#include "player/player.h"
#include "support/app.h"
#include "support/layout.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;

// A sloping island, so the truck's height is the ground's under the truck, not at the spawn.
worldgen::IslandLayout slope(float yaw, std::optional<worldgen::TownKind> first_town) {
    worldgen::IslandLayout layout =
        test::grid_layout(1025, 1025, [](std::size_t c, std::size_t r) { return 0.3f * float(c) + 0.1f * float(r); });
    const glm::vec2 ground = test::cell_position(300, 400);
    layout.spawn_point = {ground.x, worldgen::height_at(layout, ground.x, ground.y), ground.y};
    layout.spawn_yaw = yaw;
    if (first_town) {
        worldgen::Town town;
        town.kind = *first_town;
        layout.towns.push_back(town);
    }
    return layout;
}

// The whole player plugin in a game that loads and then plays.
struct SpawnWorld : test::HeadlessApp {
    explicit SpawnWorld(worldgen::IslandLayout layout) {
        in_state(common::AppState::Loading);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<common::UiFocus>();
        init_resource<camera::CamRig>();
        init_resource<economy::Stats>();
        insert_resource(std::move(layout));
        add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        add_plugins(vehicles::VehiclePlugin{}, player::PlayerPlugin{});
        collect<common::Notify>();
        update();
    }
    void play() {
        set_state(common::AppState::Playing);
        update();
    }
    player::PlayerState& state() { return *world().resource_mut<player::PlayerState>(); }
    camera::CamRig& rig() { return *world().resource_mut<camera::CamRig>(); }
    const worldgen::IslandLayout& layout() { return *world().resource<worldgen::IslandLayout>(); }
    template <typename T>
    const T* of(Entity e) {
        return world().get<T>(e);
    }
    std::vector<Entity> bodies() {
        std::vector<Entity> found;
        for (Entity e : world().query<Entity, eng::With<player::Player>>()) found.push_back(e);
        return found;
    }
};

}  // namespace

TEST(PlayerSpawn, TheBodyStandsAtTheSpawnAndTheTruckAheadToItsRight) {
    struct Case {
        float yaw;
        glm::vec2 truck_offset;  // (x, z) from the spawn point
    };
    // Facing -z the truck is 3 m ahead (-z) and 2.6 m right (+x); a quarter turn left faces -x.
    for (const Case& c : {Case{0.0f, {2.6f, -3.0f}}, Case{glm::half_pi<float>(), {-3.0f, -2.6f}}}) {
        SpawnWorld app(slope(c.yaw, std::nullopt));
        app.play();
        const glm::vec3 spawn = app.layout().spawn_point;
        ASSERT_TRUE(app.state().body);
        const Entity body = *app.state().body;
        EXPECT_NEAR(glm::distance(app.of<eng::Transform>(body)->translation, spawn + glm::vec3(0.0f, 1.33f, 0.0f)),
                    0.0f, 1e-4f);
        EXPECT_NEAR(app.of<characters::Character>(body)->yaw, c.yaw, 1e-6f);
        EXPECT_EQ(app.of<eng::Name>(body)->text, "Player");

        ASSERT_TRUE(app.state().last_vehicle);
        const Entity truck = *app.state().last_vehicle;
        const vehicles::Vehicle* car = app.of<vehicles::Vehicle>(truck);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->kind, vehicles::VehicleKind::PickupTruck);
        EXPECT_EQ(car->controller, vehicles::kNobody);
        const eng::Transform& at = *app.of<eng::Transform>(truck);
        const glm::vec2 q(spawn.x + c.truck_offset.x, spawn.z + c.truck_offset.y);
        EXPECT_NEAR(at.translation.x, q.x, 1e-3f);
        EXPECT_NEAR(at.translation.z, q.y, 1e-3f);
        EXPECT_NEAR(at.translation.y, worldgen::height_at(app.layout(), q.x, q.y) + 1.4f, 1e-3f);
        // Facing the player's way.
        const glm::vec3 ahead = at.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        EXPECT_NEAR(glm::distance(ahead, glm::vec3(-std::sin(c.yaw), 0.0f, -std::cos(c.yaw))), 0.0f, 1e-4f);
        EXPECT_EQ(app.state().vehicle, std::nullopt);
        EXPECT_EQ(app.bodies().size(), 1u);
    }
}

TEST(PlayerSpawn, TheTruckWearsTheSamePaintInEveryNewGame) {
    std::vector<glm::vec4> paints;
    for (int game = 0; game < 2; ++game) {
        SpawnWorld app(slope(0.0f, std::nullopt));
        app.play();
        paints.push_back(app.of<vehicles::Vehicle>(*app.state().last_vehicle)->paint);
    }
    EXPECT_EQ(paints[0], paints[1]);
}

TEST(PlayerSpawn, TheCameraStartsBehindThePlayerTurnedTowardTheCapital) {
    struct Case {
        std::optional<worldgen::TownKind> first_town;
        float yaw;
    };
    const float spawn_yaw = 1.0f;
    for (const Case& c : {Case{worldgen::TownKind::Capital, spawn_yaw - 0.45f},
                          Case{worldgen::TownKind::Village, spawn_yaw}, Case{std::nullopt, spawn_yaw}}) {
        SpawnWorld app(slope(spawn_yaw, c.first_town));
        app.rig().snapped = true;
        app.play();
        const camera::CamRig& rig = app.rig();
        EXPECT_FLOAT_EQ(rig.yaw, c.yaw);
        EXPECT_FLOAT_EQ(rig.pitch, 0.2f);
        EXPECT_FALSE(rig.snapped);
        const auto* foot = std::get_if<camera::OnFoot>(&rig.mode);
        ASSERT_NE(foot, nullptr);
        EXPECT_EQ(foot->target, app.state().body);
    }
}

TEST(PlayerSpawn, ThreeNoticesOpenTheGameInOrder) {
    SpawnWorld app(slope(0.0f, std::nullopt));
    app.play();
    const std::vector<common::Notify>& said = app.collected<common::Notify>();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0].text, "OBJECTIVE: DO SOMETHING USEFUL.");
    EXPECT_EQ(said[0].kind, 0);
    EXPECT_EQ(said[1].text, "Welcome to a completely dorvel world. WASD to walk, mouse to look, F to enter the truck.");
    EXPECT_EQ(said[1].kind, 2);
    EXPECT_EQ(said[2].text, "LMB punch/mine  RMB place  E grab  1-9 hotbar (again: put away)  TAB garage  ESC menu");
    EXPECT_EQ(said[2].kind, 2);
}

TEST(PlayerSpawn, PlayingAgainLeavesOneBodyAndReleasesTheOldCar) {
    for (bool driving : {true, false}) {
        SpawnWorld app(slope(0.0f, std::nullopt));
        app.play();
        const Entity old_body = *app.state().body;
        const Entity truck = *app.state().last_vehicle;
        if (driving) {
            eng::CommandQueue queue;
            eng::Commands commands(app.world(), queue);
            player::enter_vehicle(commands, app.state(), app.rig(), truck,
                                  *app.world().get_mut<vehicles::Vehicle>(truck));
            queue.apply(app.world());
            app.update();
            ASSERT_EQ(app.of<vehicles::Vehicle>(truck)->controller, vehicles::kPlayer);
        }
        // A world switch: loading again, then playing; the old truck and body stay behind.
        app.set_state(common::AppState::Loading);
        app.update();
        app.play();
        ASSERT_TRUE(app.state().body) << driving;
        EXPECT_NE(*app.state().body, old_body);
        EXPECT_EQ(app.state().vehicle, std::nullopt);
        EXPECT_EQ(app.bodies(), std::vector<Entity>{*app.state().body}) << driving;
        EXPECT_FALSE(app.world().alive(old_body)) << driving;
        EXPECT_EQ(app.of<vehicles::Vehicle>(truck)->controller, vehicles::kNobody) << driving;
        EXPECT_EQ(app.of<eng::SweptCcd>(truck), nullptr) << driving;
        // The fresh body outlives the next frames: nothing is left for the driver check to take.
        app.frames(3);
        EXPECT_EQ(app.bodies(), std::vector<Entity>{*app.state().body}) << driving;
    }
}
