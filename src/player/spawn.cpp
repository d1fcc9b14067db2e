#include "player/spawn.h"

#include <cmath>
#include <source_location>

#include "player/boarding.h"
#include "vehicles/spawn.h"

namespace player {
namespace {

constexpr float kBodyAboveSpawn = 1.33f;  // the capsule's centre, to settle onto the ground
constexpr float kTruckAhead = 3.0f, kTruckRight = 2.6f, kTruckAboveGround = 1.4f;
// The same truck, in the same paint, in every new game.
constexpr std::uint64_t kTruckSeed = 7;

}  // namespace

void spawn_player(eng::Res<worldgen::IslandLayout> layout, eng::Res<characters::CharacterAssets> assets,
                  eng::Res<vehicles::VehicleModelCache> cache, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<PlayerState> state,
                  eng::ResMut<camera::CamRig> rig, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices) {
    PlayerState& s = *state;
    // What an earlier play left would otherwise make the driver check take the fresh body away.
    s.vehicle.reset();
    s.held.reset();
    s.aim.reset();

    const glm::vec3 spawn = layout->spawn_point;
    const float yaw = layout->spawn_yaw;
    const eng::Entity body = spawn_body(commands, *assets, spawn + glm::vec3(0.0f, kBodyAboveSpawn, 0.0f), yaw,
                                        glm::vec3(0.0f), std::source_location::current());
    s.body = body;

    const glm::vec3 forward(-std::sin(yaw), 0.0f, -std::cos(yaw));
    const glm::vec3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    glm::vec3 truck = spawn + kTruckRight * right + kTruckAhead * forward;
    truck.y = worldgen::height_at(*layout, truck.x, truck.z) + kTruckAboveGround;
    s.last_vehicle = vehicles::spawn_vehicle(commands, *cache, *meshes, *materials, vehicles::VehicleKind::PickupTruck,
                                             truck, yaw, std::nullopt, vehicles::kNobody, kTruckSeed);

    camera::CamRig& r = *rig;
    r.mode = camera::OnFoot{body};
    const bool capital = !layout->towns.empty() && layout->towns.front().kind == worldgen::TownKind::Capital;
    r.yaw = capital ? yaw - 0.45f : yaw;
    r.pitch = 0.2f;
    r.snapped = false;

    notices.write({"OBJECTIVE: DO SOMETHING USEFUL.", 0});
    notices.write({"Welcome to a completely dorvel world. WASD to walk, mouse to look, F to enter the truck.", 2});
    notices.write({"LMB punch/mine  RMB place  E grab  1-9 hotbar (again: put away)  TAB garage  ESC menu", 2});
}

}  // namespace player
